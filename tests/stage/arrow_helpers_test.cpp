// Helper bowmen and the teleport: one shot per helper, its aim when it turns, the two-way
// helper's two arrows, the administrator's switch, the bow moved by a teleport.
#include <cmath>

#include "frame/global.h"
#include "stage/arrow_helpers.h"
#include "stage_fixture.h"

namespace tav::test {
namespace {

// Fires arrows into helper bowmen and a teleport and examines the arrows that result. New arrows
// are not handed to the test, so FlyingArrows collects them from the scene and AngleOf, velocities
// or heights tell them apart. Helpers vanish when they have shot, which the tests use as the
// signal to start counting. The last test goes on to a shot by the player, made with a real drag.
class ArrowHelpersTest : public StageFixture {
 protected:
  // Arrows that have stopped stay out of the result even if their objects still exist, so call it
  // before the new arrows land.
  [[nodiscard]] static std::vector<Arrow*> FlyingArrows() {
    std::vector<Arrow*> out;
    for (Arrow* a : eng::FindObjectsOfType<Arrow>())
      if (a->IS_FLYING()) out.push_back(a);
    return out;
  }
  // Direction of travel in degrees, from -180 to 180, taken from the velocity and not from the
  // drawn rotation: (0, 5) gives 90.
  static float AngleOf(const Arrow& a) {
    const eng::Vec2 v = a.GetComponent<eng::Rigidbody2D>()->velocity();
    return std::atan2(v.y, v.x) * 180.0f / 3.14159265f;
  }
};

TEST_F(ArrowHelpersTest, ATurningHelperShootsOnceTheWayItFaces50msAfterTheTouch) {
  Open({R"({"template": "ArrowHelper1", "name": "Helper_1", "position": [0, 0],
            "set": {"": {"ArrowHelper1": {"rotate": true, "speedRotate": 50}}}})"});
  auto* helper = Get<ArrowHelper1>("StageData/Helper_1");
  const float start = helper->transform().rotation();
  // 1.8 s at 50 degrees a second is 90 degrees, a quarter turn that sends the helper's shot away
  // from the path of the player's level arrows.
  h.Seconds(1.8);
  EXPECT_NEAR(helper->transform().rotation() - start, 90, 1.0f) << "50 degrees a second";
  // Two arrows through it in the same step: one shot.
  Shoot({-2, 0.12f}, 0);
  Shoot({-2, -0.12f}, 0);
  ASSERT_TRUE(h.RunUntil([&] { return helper->triggered(); }, 1.0));
  const float touchedAt = static_cast<float>(eng::Time::timeAsDouble());
  const float facing = helper->transform().rotation();
  ASSERT_TRUE(h.RunUntil([&] { return Gone("StageData/Helper_1"); }, 1.0));
  // The touch and the disappearance are only noticed between frames, so the 0.05 s wait gets half
  // its length as tolerance.
  EXPECT_NEAR(static_cast<float>(eng::Time::timeAsDouble()) - touchedAt, 0.05f, 0.025f);
  h.Frames(3);
  std::vector<Arrow*> shot;
  // The player's two arrows fly level at 0.12 above and below zero, so height alone picks out the
  // helper's shot.
  for (Arrow* a : FlyingArrows())
    if (a->transform().position().y > 0.3f) shot.push_back(a);
  ASSERT_EQ(shot.size(), 1u) << "one helper shot, however many arrows touched it";
  EXPECT_NEAR(AngleOf(*shot[0]), facing + 50 * 0.05f, 2.0f) << "it kept turning through the wait";
}

TEST_F(ArrowHelpersTest, TheTwoWayHelperShootsBothWaysAndEachArrowReportsItsStop) {
  Open({R"({"template": "ArrowHelper2", "name": "Helper_1", "position": [0, 0]})"});
  Shoot({-3, 0}, 0);
  ASSERT_TRUE(h.RunUntil([&] { return Gone("StageData/Helper_1"); }, 1.0));
  h.Frames(2);
  const auto flying = FlyingArrows();
  ASSERT_EQ(flying.size(), 3u) << "the player's arrow flies on through it, with two new ones";
  int left = 0, right = 0;
  // The player's arrow flies right, so two on the right and one on the left means the helper added
  // one each way.
  for (Arrow* a : flying) (a->GetComponent<eng::Rigidbody2D>()->velocity().x < 0 ? left : right) += 1;
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
  ASSERT_TRUE(h.RunUntil([&] { return stops.size() == 3; }, 3.0));
  // Extra time in which a second report from one of the arrows would show up.
  h.Seconds(0.5);
  EXPECT_EQ(stops.size(), 3u);
}

TEST_F(ArrowHelpersTest, TheAdminSwitchStopsAndRestartsTheTurningHelpers) {
  Open(
      {R"({"template": "ArrowHelper1", "name": "Helper_1", "position": [0, 0], "set": {"": {"ArrowHelper1": {"rotate": true}}}},
           {"template": "ArrowHelper2", "name": "Helper_2", "position": [2, 0], "set": {"": {"ArrowHelper2": {"rotate": true}}}},
           {"template": "ArrowHelper2", "name": "Helper_3", "position": [4, 0]})"});
  auto* h1 = Get<ArrowHelper1>("StageData/Helper_1");
  auto* h2 = Get<ArrowHelper2>("StageData/Helper_2");
  auto* h3 = Get<ArrowHelper2>("StageData/Helper_3");
  // The flag is global and outlives the stage, so the test clears it again at the end.
  Global::IS_ADMIN_VIEW(true);
  game()->OnClickAdminToggleArrowHelper();
  EXPECT_FALSE(h1->rotate);
  EXPECT_FALSE(h2->rotate);
  EXPECT_FALSE(h3->rotate) << "a still helper is not collected";
  const float r = h1->transform().rotation();
  h.Seconds(0.5);
  EXPECT_FLOAT_EQ(h1->transform().rotation(), r);
  game()->OnClickAdminToggleArrowHelper();
  EXPECT_TRUE(h1->rotate);
  EXPECT_TRUE(h2->rotate);
  // The second press restarts only what the first one stopped; a helper that was still beforehand
  // stays still.
  EXPECT_FALSE(h3->rotate);
  Global::IS_ADMIN_VIEW(false);
}

TEST_F(ArrowHelpersTest, ATeleportMovesTheBowAndTheNextArrowLeavesFromThere) {
  Open({R"({"template": "Teleport", "name": "Teleport_1", "position": [2, 1.5]})", 3, 1});
  // Taken while the teleport is active, so the later check need not find a hidden object by its
  // path.
  const eng::ObjectRef teleport(h.Find("StageData/Teleport_1"));
  Shoot({-1, 1.5f}, 0);
  ASSERT_TRUE(h.RunUntil([&] { return !stops.empty(); }, 1.0));
  EXPECT_EQ(Pos("Bow"), (eng::Vec2{2, 1.5f}));
  EXPECT_EQ(FlyingArrows().size(), 0u) << "the arrow ends in the teleport";
  h.Seconds(1.1);
  EXPECT_FALSE(teleport->activeSelf()) << "it goes out a second later";
  // The player's next shot, through the real drag.
  ASSERT_TRUE(h.RunUntil([this] { return h.Find("Bow/Body/ArrowPoint/EquipArrow")->activeSelf(); }, 3.0));
  // Pulls 100 pixels to the left and lets go, with frames between the steps so that press, drag
  // and release are each seen.
  h.Press(700, 360);
  h.Frames(2);
  h.Move(600, 360);
  h.Frames(2);
  h.Release();
  h.Frames(2);
  const auto flying = FlyingArrows();
  ASSERT_EQ(flying.size(), 1u);
  EXPECT_LT(eng::Vec2::Distance(flying[0]->transform().position(), {2, 1.5f}), 1.6f);
}

}  // namespace
}  // namespace tav::test
