// The bow in the real level scene: drags into draws and angles, shots, reloads, arrows left,
// the aim-helper marker, wind, and the presses it must not take.
#include <cmath>
#include <limits>

#include "data/data_manager.h"
#include "level_fixture.h"
#include "platform/core/math.h"
#include "platform/physics/constant_force2d.h"
#include "platform/physics/wind_zone.h"
#include "platform/render/sprite_renderer.h"

namespace tav::test {
namespace {

// Where each drag starts. Pulls are measured from here in reference pixels on a screen 1280 wide
// and 720 high: 64 across or 36 down is 0.05 of it.
constexpr float kPressX = 700, kPressY = 300;

// Runs the bow in the full level scene, with pointer input sent through the harness. DragTo leaves
// the pointer pressed so that a test can look at the draw; the test must then release it, as Shoot
// does.
class BowTest : public LevelFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.LoadScene("LevelGame"));
    // The tests need a level in play; if it isn't within 3 seconds, the set-up fails and the test
    // body doesn't run.
    ASSERT_TRUE(h.RunUntil([this] { return game() && game()->IS_PLAYING(); }, 3.0));
    m_cntSub = eng::EventSubscription(BowControl::ActionUpdateArrowCnt,
                                      BowControl::ActionUpdateArrowCnt.Subscribe([this] { ++countEvents; }));
  }
  [[nodiscard]] eng::Transform& body() const { return h.Find("Bow/Body")->transform(); }
  [[nodiscard]] bool nocked() const {
    return h.Find("Bow/Body/ArrowPoint")->transform().Find("EquipArrow")->gameObject()->activeSelf();
  }
  // Goes by the tag and not by movement, so an arrow that has stopped but still exists is counted
  // too.
  [[nodiscard]] size_t flying() const { return eng::GameObject::FindGameObjectsWithTag("Arrow").size(); }
  // The frames between the steps let the bow see the press and the move as separate events.
  void DragTo(float dx, float dy) {
    h.Press(kPressX, kPressY);
    h.Frames(2);
    h.Move(kPressX + dx, kPressY + dy);
    h.Frames(2);
  }
  // The default pull is 0.0625 of the width and 0.0556 of the height, a draw of about 0.376, well
  // above the 0.1 that must be passed to fire.
  void Shoot(float dx = -80, float dy = 40) {
    DragTo(dx, dy);
    h.Release();
    h.Frames(2);
  }

  int countEvents = 0;

 private:
  eng::EventSubscription m_cntSub;
};

TEST_F(BowTest, TakesTheEquippedBowFromTheTable) {
  EXPECT_FLOAT_EQ(bow()->arrowForce(), 1800);  // bow 1: the wooden bow
  EXPECT_FLOAT_EQ(bow()->coolTime(), 1.2f);
  EXPECT_EQ(bow()->ARROW_CNT(), 3);
  EXPECT_EQ(h.Label("UI/ArrowCounter/Count"), "3");
}

struct DragCase {
  const char* name;
  float dx, dy;  // reference pixels, y down
  float draw;
  float angle;  // NaN: the angle before the drag stays
  bool fires;
};

class BowDragTest : public BowTest, public ::testing::WithParamInterface<DragCase> {};

// Draw is 4.5 times the pull's length in screen fractions, capped at 0.6, and the bow aims
// opposite to the pull. LeftDown pulls 0.05 each way: the length is 0.0707, the draw 0.3182 and
// the angle 45.
TEST_P(BowDragTest, DragGivesDrawAngleAndShot) {
  const DragCase& c = GetParam();
  // No case expects 33 degrees, so an angle that was kept can't be mistaken for one that was set.
  constexpr float kBefore = 33;
  body().rotation(kBefore);
  DragTo(c.dx, c.dy);
  EXPECT_NEAR(bow()->draw(), c.draw, 1e-3f);
  const float expected = std::isnan(c.angle) ? kBefore : c.angle;
  // Wrapping the difference makes equal directions compare equal: -135 and 225 differ by a full
  // turn, which wraps to 0.
  EXPECT_NEAR(eng::mathf::WrapAngle(body().rotation() - expected), 0, 0.05f);
  // The string follows the draw: the nock point sits at -0.14 - draw, never past -0.74.
  EXPECT_NEAR(h.Find("Bow/Body/ArrowPoint")->transform().localPosition().x,
              eng::mathf::Clamp(-0.14f - c.draw, -0.74f, -0.14f), 1e-4f);
  h.Release();
  h.Frames(2);
  EXPECT_EQ(bow()->ARROW_CNT(), c.fires ? 2 : 3);
  EXPECT_EQ(flying(), c.fires ? 1u : 0u);
  // A shot empties the draw to 0, while a release that doesn't fire leaves it at 0.1.
  EXPECT_NEAR(bow()->draw(), c.fires ? 0.0f : 0.1f, 1e-6f);
}

const float kKeep = std::numeric_limits<float>::quiet_NaN();
// The short cases lie on two sides of a limit: 10 pixels give 0.0352 and leave the angle alone, 28
// give 0.0984 and turn the bow but still don't fire. 400 pixels would give 1.41 and are capped at
// 0.6.
INSTANTIATE_TEST_SUITE_P(Drags, BowDragTest,
                         ::testing::Values(DragCase{"Left", -64, 0, 0.225f, 0, true},  // 0.05 of the width
                                           DragCase{"Down", 0, 36, 0.225f, 90, true},  // 0.05 of the height
                                           // Normalised by width and height apart: 45 degrees, not the pixels' 29.
                                           DragCase{"LeftDown", -64, 36, 0.3182f, 45, true},
                                           DragCase{"RightUp", 64, -36, 0.3182f, -135, true},
                                           DragCase{"PastFullDraw", -400, 0, 0.6f, 0, true},
                                           DragCase{"ShortKeepsAngle", -10, 0, 0.0352f, kKeep, false},
                                           DragCase{"AtMostPointOneFiresNothing", -28, 0, 0.0984f, 0, false}),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST_F(BowTest, FullAndHalfDrawFireWithTheSameForce) {
  body().rotation(0);
  // Enough arrows that no shot in the loop is the last one.
  bow()->ARROW_CNT(100);
  const float mass = 1;  // the arrow template's
  for (float draw : {0.3f, 0.5f, 0.6f}) {
    bow()->InitSetBow(nullptr, game()->stageData());  // clears the last arrow out of the way
    bow()->Fire(draw);
    const eng::ObjectRef arrow = eng::GameObject::FindGameObjectsWithTag("Arrow").back();
    h.Frames(3);
    ASSERT_TRUE(arrow.IsValid());
    EXPECT_EQ(arrow->GetComponent<eng::Rigidbody2D>()->mass(), mass);
    // Force counts draw only up to 0.5: 0.3 gives 0.3 * 1800 * 0.02 = 10.8, while 0.5 and 0.6 both
    // give 18.
    EXPECT_NEAR(arrow->GetComponent<eng::Rigidbody2D>()->velocity().x, std::min(draw, 0.5f) * 1800 * 0.02f / mass,
                1e-2f)
        << "draw " << draw;
  }
}

TEST_F(BowTest, ADragThatAimsBackwardsTurnsTheAimRed) {
  ASSERT_NE(bow()->m_Aim.renderAim.Get(), nullptr);
  // The colour before any drag, against which each case is compared.
  const eng::Color rest = bow()->m_Aim.renderAim->color();
  struct Case {
    float dx;
    // A forward pull follows the backward one to show that the red goes away again.
    bool backwards;
  };
  // The bow stands left of the middle: pulling right shoots left, away from the stage.
  for (const Case c : {Case{-80, false}, Case{120, true}, Case{-60, false}}) {
    DragTo(c.dx, 30);
    EXPECT_EQ(bow()->AIM_BACKWARDS(), c.backwards) << c.dx;
    const eng::Color now = bow()->m_Aim.renderAim->color();
    // Comparing two bools checks both directions: green must fall below 60% of its resting value
    // when aiming backwards, and must not otherwise.
    EXPECT_EQ(now.g < rest.g * 0.6f, c.backwards) << c.dx;
    EXPECT_FLOAT_EQ(now.a, rest.a);
    h.Move(kPressX, kPressY);  // back to no draw, so the release fires nothing
    h.Frames(2);
    h.Release();
    h.Frames(2);
  }
}

TEST_F(BowTest, AShotCountsDownReloadsAndIgnoresReleasesWhileReloading) {
  Shoot();
  EXPECT_EQ(bow()->ARROW_CNT(), 2);
  EXPECT_GE(countEvents, 1);
  EXPECT_EQ(h.Label("UI/ArrowCounter/Count"), "2");
  EXPECT_FALSE(nocked());
  Shoot();  // during the 1.2 s reload
  EXPECT_EQ(bow()->ARROW_CNT(), 2);
  EXPECT_NEAR(bow()->draw(), 0.1f, 1e-6f);
  // The second Shoot has already used some frames, so this wait carries the reload past its 1.2
  // seconds.
  h.Seconds(1.2);
  EXPECT_TRUE(nocked());
  Shoot();
  EXPECT_EQ(bow()->ARROW_CNT(), 1);
}

TEST_F(BowTest, TheLastArrowLeavesNothingNockedUntilRevival) {
  bow()->Revival();
  EXPECT_EQ(bow()->ARROW_CNT(), 3) << "revival with arrows left changes nothing";
  // Makes the next shot the last one.
  bow()->ARROW_CNT(1);
  Shoot();
  EXPECT_EQ(bow()->ARROW_CNT(), 0);
  // Longer than the 1.2 second reload, so an empty bow here means no arrow is left and not that
  // one is still on its way.
  h.Seconds(2);
  EXPECT_FALSE(nocked());
  // With an arrow nocked this pull would reach the full draw of 0.6.
  DragTo(-200, 0);
  EXPECT_FLOAT_EQ(bow()->draw(), 0) << "with no arrow the pointer is ignored";
  h.Release();
  h.Frames(2);
  bow()->Revival();
  EXPECT_EQ(bow()->ARROW_CNT(), 1);
  EXPECT_TRUE(nocked()) << "nocked at once, no reload";
}

TEST_F(BowTest, AimHelperMarkerShowsFreelyBelowLevelFiveOnly) {
  eng::GameObject* marker = h.Find("Bow")->transform().Find("AimHelper")->gameObject();
  DataManager::instance()->LEVEL(4);
  Shoot();
  EXPECT_TRUE(marker->activeSelf());
  EXPECT_NEAR(marker->transform().rotation(), h.Find("Bow/Body/Aim")->transform().rotation(), 1e-3f);
  // Outlasts the reload; otherwise the second Shoot would be ignored and couldn't hide the marker.
  h.Seconds(1.3);
  DataManager::instance()->LEVEL(5);
  // Asks for the marker first, so that finding it off afterwards is the work of the shot.
  bow()->ShowAimHelper();
  Shoot();
  EXPECT_FALSE(marker->activeSelf()) << "from level 5 on every shot hides it, even a paid one";
}

TEST_F(BowTest, PressOnAButtonDoesNotDrawTheBow) {
  eng::SceneLoader::DefineTemplate("LevelTestButton", R"({"name": "Button", "layer": "UI", "components": [
      {"type": "UISprite", "sprite": "ui/button_primary", "size": [300, 200]},
      {"type": "UITouchArea"}, {"type": "UIButton"}]})");
  ASSERT_NE(eng::Instantiate(eng::TemplateRef("LevelTestButton"), {60, 60}, 0, &h.Find("UI")->transform()), nullptr);
  Shoot();  // pressed at (700, 300): on the button
  // The same default pull fires in the other tests, so only the place of the press can have
  // stopped it.
  EXPECT_EQ(bow()->ARROW_CNT(), 3);
  EXPECT_EQ(flying(), 0u);
}

TEST_F(BowTest, APauseMidDragKeepsTheDrawButTheReleaseFiresNothing) {
  // A draw of about 0.42, which would fire if it were released without the pause.
  DragTo(-120, 0);
  const float drawn = bow()->draw();
  bow()->Pause();
  game()->STATUS(LevelGame::GameState::Pause);
  h.Frames(2);
  EXPECT_FLOAT_EQ(bow()->draw(), drawn);
  // Play resumes before the release, so the shot is withheld because the pause cancelled the drag,
  // not because the game is still paused.
  game()->STATUS(LevelGame::GameState::Playing);
  h.Release();
  h.Frames(2);
  EXPECT_EQ(bow()->ARROW_CNT(), 3);
  EXPECT_EQ(flying(), 0u);
}

TEST_F(BowTest, WindOfTheStageZonePushesEveryArrow) {
  LevelStage* stage = game()->stageData();
  eng::Transform* bowPos = &stage->transBowPos->transform();
  body().rotation(0);
  bow()->Fire(0.3f);
  // The newest arrow is taken from the back of the list, and its constant force must be zero.
  EXPECT_EQ(eng::GameObject::FindGameObjectsWithTag("Arrow").back()->GetComponent<eng::ConstantForce2D>()->force(),
            eng::Vec2{})
      << "no wind zone, no push";

  stage->windZone = eng::Ref<eng::WindZone>(stage->gameObject()->AddComponent<eng::WindZone>());
  stage->fWindForce = -3;
  // The zone and its force must be set before this call, which passes the stage's force on to the
  // zone; the check below sees -3 there.
  bow()->InitSetBow(bowPos, stage);
  EXPECT_EQ(flying(), 0u) << "old arrows are cleared";
  EXPECT_FLOAT_EQ(stage->windZone->windMain(), -3);
  bow()->Fire(0.3f);
  // The wind of -3 must arrive as a force along x alone, pushing left against an arrow shot to the
  // right.
  EXPECT_EQ(eng::GameObject::FindGameObjectsWithTag("Arrow").back()->GetComponent<eng::ConstantForce2D>()->force(),
            (eng::Vec2{-3, 0}));
}

}  // namespace
}  // namespace tav::test
