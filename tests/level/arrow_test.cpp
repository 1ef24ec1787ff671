// The arrow in flight: rope cuts, sticking, splinters, the stop values and the nose.
#include <cmath>
#include <limits>

#include "level/level_effects.h"
#include "level_fixture.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/hinge_joint2d.h"

namespace tav::test {
namespace {

// A rope counts as holding while its hinge joint is enabled. The rope object must exist and carry
// a HingeJoint2D, since neither pointer is checked.
bool JointHolds(eng::GameObject* rope) { return rope->GetComponent<eng::HingeJoint2D>()->enabled(); }

class ArrowTest : public LevelFixture {};

// The arrow flies level at y 0.75, where it crosses both ropes. The level asks for 2 rescues, so
// one captive leaves 1 to go; counting each rope as a rescue would leave 0.
TEST_F(ArrowTest, OneArrowThroughBothRopesOfOneCaptiveFreesHerOnceAndSheFalls) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [0, 0]})", 3, 2});
  Shoot({-3, 0.75f}, 0);
  h.Seconds(0.4);
  EXPECT_EQ(game()->saveCountLeft(), 1) << "one rescue for two ropes of one captive";
  EXPECT_TRUE(victim("StageData/Captive_1")->rescued());
  EXPECT_FALSE(JointHolds(h.Find("StageData/Captive_1/Rope_1")));
  EXPECT_FALSE(JointHolds(h.Find("StageData/Captive_1/Rope_2")));
  h.Seconds(0.5);
  EXPECT_LT(h.Find("StageData/Captive_1")->transform().position().y, -0.5f) << "a freed captive falls";
}

// Two captives stand 2.5 apart in the arrow's path and the level asks for 2 rescues, so a single
// shot brings the count to 0 and wins.
TEST_F(ArrowTest, OneArrowThroughRopesOfTwoCaptivesFreesBothAndWins) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [0, 0]},
           {"template": "Captive", "name": "Captive_2", "position": [2.5, 0]})",
        3, 2});
  Shoot({-3, 0.75f}, 0);
  h.Seconds(0.6);
  EXPECT_TRUE(victim("StageData/Captive_1")->rescued());
  EXPECT_TRUE(victim("StageData/Captive_2")->rescued());
  EXPECT_EQ(game()->saveCountLeft(), 0);
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
}

// Rope_2 is checked although the arrow never meets it: the rescue itself must release it, and the
// count must drop from 2 to 1 only.
TEST_F(ArrowTest, CuttingOneRopeOfACaptiveCountsTheRescueAndTheOtherRopeLetsGo) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [0, 0]})", 3, 2});
  // Straight down through the left rope only.
  Shoot({-0.4f, 2.5f}, -90, 600);
  h.Seconds(0.3);
  EXPECT_EQ(game()->saveCountLeft(), 1);
  EXPECT_FALSE(JointHolds(h.Find("StageData/Captive_1/Rope_1")));
  EXPECT_FALSE(JointHolds(h.Find("StageData/Captive_1/Rope_2")));
}

// Only one rescue is asked for, so freeing the dead captive by mistake would show at once as a
// count of 0 and a Success state.
TEST_F(ArrowTest, ADeadCaptiveIsNotFreedAndHerRopesHoldUntilOneMoreTry) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [0, 0]})", 3, 1});
  Victim* captive = victim("StageData/Captive_1");
  // Leaves so little health that a single arrow's damage kills her; the assertion below confirms
  // it before the shot.
  captive->HP(0.1f);
  captive->OnMsgDamageByArrow();
  ASSERT_FALSE(captive->alive());
  Shoot({-3, 0.75f}, 0);  // within the second before the continue panel
  h.Seconds(0.4);
  EXPECT_FALSE(captive->rescued());
  EXPECT_EQ(game()->saveCountLeft(), 1);
  EXPECT_NE(game()->STATUS(), LevelGame::GameState::Success);
  EXPECT_TRUE(JointHolds(h.Find("StageData/Captive_1/Rope_1")));
  EXPECT_TRUE(JointHolds(h.Find("StageData/Captive_1/Rope_2")));

  // Revived, she hangs where she was and the next arrow frees her.
  captive->Revival();
  // The same shot as before, so the only difference is that she is alive again.
  Shoot({-3, 0.75f}, 0);
  h.Seconds(0.4);
  EXPECT_TRUE(captive->rescued());
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Success);
}

TEST_F(ArrowTest, ACutRopeFallsAwayAndItsPiecesRestAboveTheGroundLine) {
  Open({R"({"template": "Ground", "name": "Ground", "position": [0, -3.3]},
           {"template": "Captive", "name": "Captive_1", "position": [0, 0]})",
        3, 1});
  Shoot({-3, 0.75f}, 0);
  h.Seconds(0.4);
  ASSERT_TRUE(victim("StageData/Captive_1")->rescued());
  // The segment must no longer be found under its old rope, which shows that the pieces were taken
  // out of the captive's hierarchy.
  EXPECT_FALSE(h.Find("StageData/Captive_1/Rope_1/Seg_1")) << "the rope left her hands";
  // Gives the pieces time to drop and settle before they are measured.
  h.Seconds(2.5);
  const auto falls = eng::FindObjectsOfType<LevelRopeFall>();
  // Stops the test on a wrong count; with no heaps at all the loop below would pass without
  // checking anything.
  ASSERT_EQ(falls.size(), 2u) << "one heap per rope";
  for (const LevelRopeFall* fall : falls) {
    EXPECT_TRUE(fall->resting());
    // Each piece must lie in the band from -3.3 up to -3.0: one at -3.1 passes, one at -2.9 still
    // hangs in the air.
    for (const eng::Transform* piece : fall->transform().children()) {
      EXPECT_GE(piece->position().y, -3.3f) << "above the ground line";
      EXPECT_LT(piece->position().y, -3.0f) << "on the ground, not hanging in the air";
    }
  }
}

// One shot and the value its stop must report. In these cases that is -1 for an arrow that met
// nothing or struck the target too far to the side, the height above the target's centre for a
// good hit, and otherwise the arrow's x.
struct StopCase {
  const char* name;
  const char* content;
  eng::Vec2 from;
  float rotation;
  float expected;  // NaN: the arrow's own x, read after the stop
};

class ArrowStopTest : public LevelFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ArrowStopTest, ReportsItsStopOnce) {
  const StopCase& c = GetParam();
  Open({c.content});
  Arrow* arrow = Shoot(c.from, c.rotation);
  // Taken while the arrow still exists, because some cases may destroy it and the raw pointer
  // could not tell.
  const eng::ObjectRef ref(arrow->gameObject());
  h.Seconds(1.5);
  // Exactly one report: none would leave the level waiting, and the index below needs an entry.
  ASSERT_EQ(stops.size(), 1u);
  // NaN compares unequal even to itself, so the marker has to be found with isnan and not with ==.
  if (std::isnan(c.expected)) {
    ASSERT_TRUE(ref.IsValid()) << "a stuck arrow stays";
    EXPECT_NEAR(stops[0], ref->transform().position().x, 1e-4f);
  } else {
    // The tolerance takes in the slight drop under gravity on the way to the target.
    EXPECT_NEAR(stops[0], c.expected, 0.03f);
  }
}

const float kOwnX = std::numeric_limits<float>::quiet_NaN();
// Both target cases hit 0.3 above the centre at y 0. In the first the collider's near face is at 5
// - 0.1 = 4.9, close to the object's x, and 0.3 is reported. In the second the offset moves that
// face to 5 - 1.5 - 0.1 = 3.4, which is 1.6 to the side, and the result is -1.
INSTANTIATE_TEST_SUITE_P(
    Stops, ArrowStopTest,
    ::testing::Values(
        StopCase{"LeftUntouched", "", {-7.5f, 0}, 180, -1}, StopCase{"RightUntouched", "", {7.5f, 0}, 0, -1},
        StopCase{"FallsBelowFloorUntouched", "", {0, -4.5f}, -90, -1},
        StopCase{"StuckInWood", R"({"template": "WallWood", "name": "Wall", "position": [3, 0]})", {1, 0}, 0, kOwnX},
        StopCase{"TargetHitAboveCentre",
                 R"({"name": "TargetCollider", "position": [5, 0], "static": true,
                     "components": [{"type": "BoxCollider2D", "size": [0.2, 3]}]})",
                 {4, 0.3f},
                 0,
                 0.3f},
        StopCase{"TargetHitTooFarToTheSide",
                 R"({"name": "TargetCollider", "position": [5, 0], "static": true,
                     "components": [{"type": "BoxCollider2D", "size": [0.2, 3], "offset": [-1.5, 0]}]})",
                 {2.5f, 0.3f},
                 0,
                 -1}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return std::string(i.param.name); });

// Unlike the untouched arrows above, which report -1, one that has cut a rope reports where it
// ended. The captive hangs at x 6, so a value past 8 shows that it flew on beyond her.
TEST_F(ArrowTest, AnArrowThatCutARopeAndFlewOffReportsItsX) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [6, 0]})", 3, 2});
  Shoot({4, 0.75f}, 0);
  h.Seconds(1.0);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_GT(stops[0], 8.0f);
}

// The portal is 0.4 wide around x 2, so its near edge is at 1.8; the tolerance leaves room for the
// distance covered in a step. The arrow must then be destroyed, not stuck.
TEST_F(ArrowTest, TeleportEndsTheArrowWithItsX) {
  Open({R"({"name": "Portal", "tag": "Teleport", "position": [2, 0],
            "components": [{"type": "BoxCollider2D", "isTrigger": true, "size": [0.4, 2]}]})"});
  const eng::ObjectRef ref(Shoot({0, 0}, 0)->gameObject());
  h.Seconds(0.5);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NEAR(stops[0], 1.8f, 0.4f);
  EXPECT_FALSE(ref.IsValid());
}

// A tag for the wall and the one splinter child of the arrow that it must switch on.
struct SurfaceCase {
  const char* tag;
  const char* fx;  // "" for none
};

class ArrowSurfaceTest : public LevelFixture, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(ArrowSurfaceTest, SticksIntoTheSurfaceWithItsSplinters) {
  const SurfaceCase& c = GetParam();
  Open({std::string(R"({"name": "Wall", "static": true, "tag": ")") + c.tag + R"(", "position": [3, 0],
          "components": [{"type": "BoxCollider2D", "size": [1, 2]}]})"});
  Arrow* arrow = Shoot({1, 0}, 0);
  h.Seconds(0.3);
  eng::GameObject* go = arrow->gameObject();
  EXPECT_FALSE(arrow->IS_FLYING());
  // Becoming a child of the wall is what lets the arrow follow it if it moves.
  EXPECT_EQ(go->transform().parent(), &h.Find("StageData/Wall")->transform());
  EXPECT_FALSE(go->transform().Find("Head")->gameObject()->activeSelf());
  // With its collider off and its body static, the stuck arrow neither blocks later arrows nor
  // falls.
  EXPECT_FALSE(go->GetComponent<eng::BoxCollider2D>()->enabled());
  EXPECT_EQ(go->GetComponent<eng::Rigidbody2D>()->bodyType(), eng::RigidbodyType2D::Static);
  // All four effects are checked, so an extra one is caught as well as a missing one. An empty
  // name matches none of them, and then all four must be off.
  for (const char* fx : {"FxWood", "FxStone", "FxGround", "FxCreature"})
    EXPECT_EQ(go->transform().Find(fx)->gameObject()->activeSelf(), std::string(fx) == c.fx) << fx;
  // The wall is 1 wide around x 3, so its face is at 2.5. The arrow's own position is therefore
  // its tip.
  EXPECT_NEAR(go->transform().position().x, 2.5f, 0.05f) << "the tip rests on the face it hit";
}

INSTANTIATE_TEST_SUITE_P(Surfaces, ArrowSurfaceTest,
                         ::testing::Values(SurfaceCase{"Wood", "FxWood"}, SurfaceCase{"Stone", "FxStone"},
                                           SurfaceCase{"Ground", "FxGround"}, SurfaceCase{"Untagged", ""}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& i) { return std::string(i.param.tag); });

TEST_F(ArrowTest, NoseFollowsTheVelocity) {
  Open({});
  Arrow* arrow = Shoot({-6, -2}, 45);
  h.Seconds(0.6);
  const eng::Vec2 v = arrow->GetComponent<eng::Rigidbody2D>()->velocity();
  EXPECT_NEAR(arrow->transform().rotation(), v.AngleDeg(), 1.5f);
  // Needed beside the check above: an arrow that flew straight on at 45 degrees would pass that
  // one too.
  EXPECT_LT(arrow->transform().rotation(), 40.0f) << "gravity has turned the nose down";
}

// The lift is kinematic and rises at 1 unit per second, so the stuck arrow must gain 0.5 in half a
// second.
TEST_F(ArrowTest, ArrowStuckInAMovingBodyMovesWithIt) {
  Open({R"({"name": "Lift", "tag": "Wood", "position": [3, 0], "components": [
            {"type": "Rigidbody2D", "bodyType": "Kinematic", "velocity": [0, 1]},
            {"type": "BoxCollider2D", "size": [1, 2]}]})"});
  Arrow* arrow = Shoot({1, 0}, 0);
  h.Seconds(0.2);
  ASSERT_FALSE(arrow->IS_FLYING());
  // Read only after the arrow has stuck, so that its drop in flight is not counted.
  const float y0 = arrow->transform().position().y;
  h.Seconds(0.5);
  EXPECT_NEAR(arrow->transform().position().y - y0, 0.5f, 0.05f);
  // Being carried along must not report a second stop.
  EXPECT_EQ(stops.size(), 1u);
}

// The shot passes at y -1.4, well below the 0.75 at which the other tests cut the ropes, so it
// meets her body instead.
TEST_F(ArrowTest, ArrowInACaptivesBodyHurtsHerAndSticks) {
  Open({R"({"template": "Captive", "name": "Captive_1", "position": [3, 0]})", 3, 1});
  Victim* v = victim("StageData/Captive_1");
  const float before = v->HP();
  Arrow* arrow = Shoot({1.5f, -1.4f}, 0, 600);
  h.Seconds(0.3);
  EXPECT_FALSE(arrow->IS_FLYING());
  EXPECT_NEAR(before - v->HP(), Victim::kArrowDamage, 0.02f);
  // The parent is the body part and not the captive's root, so the arrow swings with the part it
  // hit.
  EXPECT_EQ(arrow->transform().parent(), &h.Find("StageData/Captive_1/Person/Body")->transform());
  EXPECT_TRUE(arrow->transform().Find("FxCreature")->gameObject()->activeSelf());
}

}  // namespace
}  // namespace tav::test
