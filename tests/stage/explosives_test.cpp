// Bombs, dynamite, the two blast kinds, the breakable box and the launchers.
#include <cmath>

#include "platform/physics/collider2d.h"
#include "stage/explosives.h"
#include "stage/scenery.h"
#include "stage_fixture.h"

namespace tav::test {
namespace {

// Covers things that explode, get blown about or fire, in stages where gravity is mostly switched
// off so that speeds and distances can be worked out in advance. Blasts are set off by a knock, by
// an arrow, or by placing a blast template directly. The outcome is then read from the stage:
// which objects are gone, how many blasts or pieces hang under it, and what velocity a body was
// given. Blasts clear themselves away after a while, so counts are taken soon after the event.
class ExplosivesTest : public StageFixture {
 protected:
  /// Counts blasts placed under the stage record.
  [[nodiscard]] int Blasts() const { return CountUnderStage("Explosion"); }
};

// The two values used sit just either side of the limit: 4.9 must leave the bomb whole and exactly
// 5.0 must set it off. The slab is static, so the bomb's own speed is the relative speed.
struct KnockCase {
  const char* name;
  float speed;
  bool explodes;
};

class BombKnockTest : public ExplosivesTest, public ::testing::WithParamInterface<KnockCase> {};

// The bomb drifts without gravity straight onto a slab, so its speed at the contact is exact.
TEST_P(BombKnockTest, ExplodesFromRelativeSpeedFive) {
  const KnockCase& c = GetParam();
  Open(
      {R"({"name": "Slab", "static": true, "position": [0, -1], "components": [{"type": "BoxCollider2D", "size": [4, 0.4]}]},
           {"template": "Bomb", "name": "Bomb_1", "position": [0, 0.5], "set": {"": {"Rigidbody2D": {"gravityScale": 0}}}})"});
  Get<eng::Rigidbody2D>("StageData/Bomb_1")->velocity({0, -c.speed});
  // The bomb's centre starts 1.5 units above the slab's, which even at 4.9 takes about 0.31 s, so
  // both cases have made contact by now.
  h.Seconds(0.6);
  EXPECT_EQ(Gone("StageData/Bomb_1"), c.explodes);
  EXPECT_EQ(Blasts(), c.explodes ? 1 : 0);
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Knocks, BombKnockTest,
                         ::testing::Values(KnockCase{"Slow", 4.9f, false}, KnockCase{"AtFive", 5.0f, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A template, a start just inside one edge and a velocity pointing out over it.
struct LeaveCase {
  const char* name;
  const char* tpl;
  eng::Vec2 at, velocity;
};

class LeaveAreaTest : public ExplosivesTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveAreaTest, AThrownThingPastTheEdgeVanishesQuietly) {
  const LeaveCase& c = GetParam();
  // With gravity off, only the velocity set below moves the thing, so each case leaves by the edge
  // it is meant to.
  Open({std::string(R"({"template": ")") + c.tpl + R"(", "name": "Thing", "position": [)" + std::to_string(c.at.x) +
        ", " + std::to_string(c.at.y) + R"(], "set": {"": {"Rigidbody2D": {"gravityScale": 0}}}})"});
  int hits = 0;
  // The handler writes to the local counter by reference. The subscription is declared after it
  // and is therefore destroyed first.
  eng::EventSubscription sub(Fruit::ActionHit, Fruit::ActionHit.Subscribe([&](int, eng::Vec2) { ++hits; }));
  h.Frames(1);
  Get<eng::Rigidbody2D>("StageData/Thing")->velocity(c.velocity);
  // At 3 units a second this carries the thing 0.9 units: from 6.8 to 7.7 at the sides, from -3.8
  // to -4.7 below.
  h.Seconds(0.3);
  EXPECT_TRUE(Gone("StageData/Thing"));
  EXPECT_EQ(Blasts(), 0);
  EXPECT_EQ(hits, 0);
}

INSTANTIATE_TEST_SUITE_P(Edges, LeaveAreaTest,
                         ::testing::Values(LeaveCase{"BombRight", "Bomb", {6.8f, 0}, {3, 0}},
                                           LeaveCase{"BombLeft", "Bomb", {-6.8f, 0}, {-3, 0}},
                                           LeaveCase{"BombBelow", "Bomb", {0, -3.8f}, {0, -3}},
                                           LeaveCase{"FruitRight", "Fruit", {6.8f, 1}, {3, 0}},
                                           LeaveCase{"FruitBelow", "Fruit", {0, -3.8f}, {0, -3}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ExplosivesTest, ABombMeetingAnArrowExplodesAndTheArrowIsRemoved) {
  Open(
      {R"({"template": "Bomb", "name": "Bomb_1", "position": [0, 0], "set": {"": {"Rigidbody2D": {"gravityScale": 0}}}})"});
  Arrow* arrow = Shoot({-3, 0}, 0);
  // Needed because the arrow is destroyed during the wait, after which the plain pointer must not
  // be used.
  const eng::ObjectRef ref(arrow->gameObject());
  h.Seconds(0.5);
  EXPECT_TRUE(Gone("StageData/Bomb_1"));
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(Blasts(), 1);
  EXPECT_EQ(stops.size(), 1u) << "the arrow reported its stop before it went";
}

// A plain blast one unit left of a sheep, a crate and a bat.
TEST_F(ExplosivesTest, APlainBlastBurstsABatWithoutPushAndPushesTheRestByDistance) {
  Open({R"({"template": "Bat", "name": "Bat_1", "position": [0, 1]},
           {"template": "Sheep", "name": "Sheep_1", "position": [1.2, -0.45], "set": {"Body": {"Rigidbody2D": {"gravityScale": 0}}}},
           {"template": "Crate", "name": "Crate_1", "position": [0, -1], "set": {"": {"Rigidbody2D": {"gravityScale": 0}}}})"});
  h.Frames(1);
  const float sheepMass = Get<eng::Rigidbody2D>("StageData/Sheep_1/Body")->mass();
  // The blast is placed at the origin, so the sheep's position is also its offset from the blast,
  // the d in the formula below.
  const eng::Vec2 sheepAt = Get<eng::Rigidbody2D>("StageData/Sheep_1/Body")->position();
  ASSERT_NE(eng::Instantiate(eng::TemplateRef("ExplosionFX"), {0, 0}, 0, &h.Find("StageData")->transform()), nullptr);
  // Still inside the blast's 0.1 s wait; together with the next 0.15 s the total is 0.21 s, well
  // past it.
  h.Seconds(0.06);
  EXPECT_EQ(Velocity("StageData/Sheep_1/Body"), (eng::Vec2{}));
  EXPECT_TRUE(Shown("StageData/Bat_1/Body/Figure")) << "the blast waits 0.1 s";
  h.Seconds(0.15);
  EXPECT_FALSE(Shown("StageData/Bat_1/Body/Figure"));
  EXPECT_EQ(Velocity("StageData/Bat_1/Body"), (eng::Vec2{})) << "a bat bursts and is not pushed";
  // One step of force: Δv = d × 700 × (2, 2) × 0.02 s ÷ mass.
  const eng::Vec2 v = Velocity("StageData/Sheep_1/Body");
  // 700 × 2 × 0.02 is 28, so a sheep 1.2 to the right gains 33.6 divided by its mass. The push
  // grows with the offset, so a body farther out is thrown harder.
  EXPECT_NEAR(v.x, sheepAt.x * 700 * 2 * 0.02f / sheepMass, 0.05f);
  EXPECT_NEAR(v.y, sheepAt.y * 700 * 2 * 0.02f / sheepMass, 0.05f);
  EXPECT_FALSE(Gone("StageData/Crate_1")) << "a plain blast only pushes a crate";
  EXPECT_LT(Velocity("StageData/Crate_1").y, -1.0f);
}

TEST_F(ExplosivesTest, ADamagingBlastBreaksACrateIntoItsPieces) {
  Open(
      {R"({"template": "Crate", "name": "Crate_1", "position": [1, 0], "set": {"": {"Rigidbody2D": {"gravityScale": 0}}}})"});
  ASSERT_NE(eng::Instantiate(eng::TemplateRef("ExplosionFXDamage"), {0, 0}, 0, &h.Find("StageData")->transform()),
            nullptr);
  // Shorter than the time the plain blast needs, and enough here for the crate to break.
  h.Seconds(0.1);
  EXPECT_TRUE(Gone("StageData/Crate_1"));
  EXPECT_EQ(CountUnderStage("CratePieces"), 1);
  h.Seconds(2.0);
  EXPECT_EQ(CountUnderStage("CratePieces"), 0) << "the pieces clear away";
  EXPECT_EQ(Blasts(), 0) << "and so does the blast";
}

// Steps frame by frame and notes the radius whenever it changes.
TEST_F(ExplosivesTest, TheBlastGrowsByItsRateToItsSizeThenPushesNoMore) {
  Open({});
  eng::GameObject* fx =
      eng::Instantiate(eng::TemplateRef("ExplosionFXDamage"), {0, 0}, 0, &h.Find("StageData")->transform());
  auto* area = fx->GetComponent<Explosion2D_Damage>();
  std::vector<float> radii;
  for (int i = 0; i < 8; ++i) {
    h.Frames(1);
    // Several frames can pass without a physics step, so repeated values are skipped, as is the
    // zero before growth starts. What is left is one entry per step of growth.
    if (area->circle()->radius() > 0 && (radii.empty() || radii.back() != area->circle()->radius()))
      radii.push_back(area->circle()->radius());
  }
  EXPECT_EQ(radii, (std::vector<float>{1, 2})) << "one rate per physics step, up to the size";
  // Once full size is reached the force is zeroed, so a body that comes near later is not pushed.
  EXPECT_EQ(area->explosionForce, 0.0f);
}

TEST_F(ExplosivesTest, AnArrowSetsOffDynamiteWhoseBlastBreaksACrateBeside) {
  Open({Floor() + R"(, {"template": "TNT", "name": "TNT_1", "position": [0, -2.9]},
                       {"template": "Crate", "name": "Crate_1", "position": [1.2, -2.8]})"});
  // Lets dynamite and crate settle on the floor first, so that the arrow alone is left as the
  // cause of the explosion.
  h.Seconds(0.5);
  EXPECT_FALSE(Gone("StageData/TNT_1")) << "resting on the ground does not set it off";
  Shoot({-3, -2.9f}, 0);
  h.Seconds(0.4);
  EXPECT_TRUE(Gone("StageData/TNT_1"));
  EXPECT_TRUE(Gone("StageData/Crate_1"));
}

TEST_F(ExplosivesTest, AnArrowOnTheCannonFiresOneShotFromItsMuzzle) {
  Open(
      {R"({"template": "Cannon", "name": "Cannon_1", "position": [0, 0], "set": {"": {"LauncherTrigger": {"templateShot": "Fruit"}}}})"});
  auto* cannon = Get<CannonControl>("StageData/Cannon_1");
  h.Frames(1);
  EXPECT_FLOAT_EQ(cannon->m_fAngle, 20);
  // Both messages arrive with no frame in between, so the cannon has to remember at once that it
  // has fired.
  h.Find("StageData/Cannon_1")->SendMessage("OnMsgDamageByArrow");
  h.Find("StageData/Cannon_1")->SendMessage("OnMsgDamageByArrow");
  ASSERT_EQ(CountUnderStage("Fruit"), 1) << "it fires once";
  const float barrel = h.Find("StageData/Cannon_1/Barrel")->transform().localRotation();
  // The barrel angle varies by up to 5 degrees about the 20 read above: 15 is possible, 25 is not.
  EXPECT_GE(barrel, 15);
  EXPECT_LT(barrel, 25);
  Fruit* fruit = nullptr;
  // The launcher does not hand over its shot, so it is looked up by name among the direct children
  // of the stage.
  for (eng::Transform* t : h.Find("StageData")->transform().children())
    if (t->gameObject()->name() == "Fruit") fruit = t->gameObject()->GetComponent<Fruit>();
  ASSERT_NE(fruit, nullptr);
  EXPECT_GE(fruit->s_fFireForce, 400);
  EXPECT_LT(fruit->s_fFireForce, 600);
  EXPECT_NEAR(fruit->transform().rotation(), barrel, 1e-3f);
  h.Frames(3);
  const eng::Vec2 v = fruit->GetComponent<eng::Rigidbody2D>()->velocity();
  // The slack of 4 degrees allows for the path bending during the three frames since the shot.
  EXPECT_NEAR(std::atan2(v.y, v.x) * 180 / 3.14159265f, barrel, 4.0f) << "thrown along the barrel";
}

}  // namespace
}  // namespace tav::test
