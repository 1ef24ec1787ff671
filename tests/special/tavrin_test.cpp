#include "special/tavrin.h"

#include <cmath>

#include "platform/physics/constant_force2d.h"
#include "platform/physics/wind_zone.h"
#include "special_fixture.h"

namespace tav::test {
namespace {

class TavrinTest : public SpecialFixture {
 protected:
  [[nodiscard]] static float ArrowSpeed() {
    const Arrow* arrow = player()->lastArrow();
    const auto* body = arrow ? arrow->GetComponent<eng::Rigidbody2D>() : nullptr;
    return body ? body->velocity().Length() : -1;
  }
};

// How long the string is held decides the gauge shot: the force rises to 780 at 2 s and falls
// ten times as steeply past it; the perfect marker shows only in the band around 1.0.
TEST_F(TavrinTest, GaugeForceFollowsTheTimeHeld) {
  Open();
  stage()->IsGauge = true;
  stage()->IsCameraMove = false;
  eng::GameObject* perfect = eng::GameObject::Create("PerfectMarker");
  player()->objPerfect = eng::ObjectRef(perfect);
  struct Case {
    double held;
    float control, force;
    bool perfect;
  };
  const Case cases[] = {
      {0, 0.008f, 6.5f, false}, {1, 0.5f, 390, false},  {2, 1.0f, 780, true},
      {2.1, 1.05f, 390, false}, {3, 1.05f, 390, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ASSERT_TRUE(UntilReady());
    Hold(c.held);
    EXPECT_NEAR(player()->CONTROL(), c.control, 0.01f);
    const auto [factor, force] = player()->ShotFactorAndForce();
    EXPECT_NEAR(factor * force, c.force, 8.0f);
    EXPECT_EQ(perfect->activeSelf(), c.perfect);
    // The arrow flies with that force over one physics step (mass 1, step 0.02 s).
    h.Frames(2);
    EXPECT_NEAR(ArrowSpeed(), c.force * 0.02f, 0.5f);
  }
}

TEST_F(TavrinTest, WithoutGaugeAQuickReleaseShootsWithHalfTheBowsForce) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  const int before = player()->ARROW_CNT();
  Hold(0.1);
  h.Frames(2);
  EXPECT_EQ(player()->ARROW_CNT(), before - 1);
  EXPECT_FLOAT_EQ(player()->arrowForce(), 1800);  // the wooden bow of a new player
  EXPECT_NEAR(ArrowSpeed(), 0.5f * 1800 * 0.02f, 0.5f);
  EXPECT_EQ(player()->STATE(), Tavrin::PlayerState::Flying);
}

TEST_F(TavrinTest, DraggingDownHalfTheScreenFromTenDegreesTurnsTheBowTo355) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  player()->UpdateBowAngle(10);
  h.Press(kPadX, 200);
  h.Frames(1);
  h.Move(kPadX, 560);
  h.Frames(2);
  EXPECT_NEAR(player()->BOW_ANGLE(), 355, 0.01f);
  EXPECT_NEAR(std::fmod(player()->transHead.Get()->transform().rotation() + 360, 360), 0, 0.01f)
      << "the head does not tilt below the horizontal";
  h.Move(kPadX, 20);  // up: 30° per screen height, the head follows up to 25°
  h.Frames(2);
  EXPECT_NEAR(player()->BOW_ANGLE(), 10 + 7.5f, 0.01f);
  EXPECT_NEAR(player()->transHead.Get()->transform().rotation(), 17.5f, 0.01f);
}

TEST_F(TavrinTest, PressesAreIgnoredUnlessReadyAndNoArrowMeansNoShot) {
  Open();
  // During the start sequence the bow is lowered: press and release do nothing.
  h.Frames(30);
  ASSERT_FALSE(player()->READY());
  Hold(0.4);
  EXPECT_EQ(ArrowsInScene(), 0);
  EXPECT_FALSE(player()->IS_PRESS_KEY());

  ASSERT_TRUE(UntilPlaying());
  Hold(0.2);
  EXPECT_EQ(ArrowsInScene(), 1);
  // Lowering and raising again: a press now is ignored, its release too.
  h.Frames(10);
  Hold(0.2);
  EXPECT_EQ(ArrowsInScene(), 1);

  ASSERT_TRUE(UntilReady());
  player()->ARROW_CNT(0);
  Hold(0.2);
  EXPECT_EQ(ArrowsInScene(), 1);
  EXPECT_EQ(player()->ARROW_CNT(), 0);
}

TEST_F(TavrinTest, ArrowsCarryTheWindThatHoldsWhenFired) {
  for (const char* scene : {"SpecialGame1_1", "SpecialGame1_2"}) {
    SCOPED_TRACE(scene);
    Open(scene);
    ASSERT_TRUE(UntilPlaying());
    const eng::WindZone* wind = stage()->windZone.Get();
    const float blowing = wind ? wind->windMain() : 0.0f;
    EXPECT_LE(std::fabs(blowing), 0.8f);
    Hold(0.1);
    const auto* push = player()->lastArrow()->GetComponent<eng::ConstantForce2D>();
    ASSERT_NE(push, nullptr);
    EXPECT_FLOAT_EQ(push->force().x, blowing);
    EXPECT_FLOAT_EQ(push->force().y, 0);
  }
}

TEST_F(TavrinTest, CameraPansToTheTargetAndIsHomeBeforeTheNextArrow) {
  Open();
  ASSERT_TRUE(UntilPlaying());
  Hold(0.1);
  ASSERT_TRUE(h.RunUntil([] { return CameraX() >= Tavrin::kCameraTargetX; }, 3.5));
  EXPECT_NEAR(stage()->transBgCamera.Get()->transform().localPosition().x, CameraX() / 20, 1e-4f);
  ASSERT_TRUE(UntilReady());
  EXPECT_LE(std::fabs(CameraX()), 0.0001f);
}

TEST_F(TavrinTest, GaugeCameraFollowsTheArrowOnlyOnTheRightAndStopsWhereItLands) {
  Open();
  stage()->IsGauge = true;
  ASSERT_TRUE(UntilPlaying());
  float lowest = 0;
  Hold(1.6);
  Arrow* arrow = player()->lastArrow();
  ASSERT_NE(arrow, nullptr);
  while (arrow->IS_FLYING()) {
    h.Frames(1);
    lowest = std::min(lowest, CameraX());
    if (arrow->transform().position().x > 0.5f && arrow->IS_FLYING()) {
      EXPECT_NEAR(CameraX(), arrow->transform().position().x, 0.4f);
    }
  }
  EXPECT_EQ(lowest, 0) << "the camera never goes left of home";
  const float landed = CameraX();
  EXPECT_GT(landed, 1);
  h.Seconds(0.5);
  EXPECT_FLOAT_EQ(CameraX(), landed) << "the camera stays where the arrow landed";
  ASSERT_TRUE(UntilReady());
  EXPECT_LE(std::fabs(CameraX()), 0.0001f);
}

// 0° and 360° are one angle: a shot along the horizon raises the bow back to it after the drop,
// and a turn that ends exactly on 360 (300.5 + 59.5) has arrived.
TEST_F(TavrinTest, TheBowRisesBackToAShotAlongTheHorizon) {
  Open();
  stage()->IsCameraMove = false;
  ASSERT_TRUE(UntilPlaying());
  player()->UpdateBowAngle(0);
  Hold(0.1);
  EXPECT_FLOAT_EQ(player()->lastAngle(), 0);
  ASSERT_TRUE(h.RunUntil([] { return player()->STATE() == Tavrin::PlayerState::Down; }, 2));
  player()->UpdateBowAngle(300.5f);
  player()->BowReady();
  ASSERT_TRUE(UntilReady(0.5)) << "the raise takes 0.3 s";
  EXPECT_NEAR(std::fmod(player()->BOW_ANGLE(), 360.0f), 0, 0.01f);
}

}  // namespace
}  // namespace tav::test
