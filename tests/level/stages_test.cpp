// The stage designer's check: every stage "Lv 2" … "Lv 10" is played headless with the first
// bow through the real drag input, with one known winning sequence of drags per stage, and must
// be won within its arrows. A change to a layout that blocks a shot, or to the bow or the arrow
// that changes the flight, fails here with the stage and the shot named.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "frame/global.h"
#include "level/arrow.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/physics/wind_zone.h"
#include "support/harness.h"

namespace tav::test {
namespace {

// A drag in the bow's own terms: the aim in degrees (counter-clockwise from the right) and the
// draw (0 … 0.6, fired with at most 0.5).
struct Shot {
  float angle;
  float draw;
  int frees;  // captives this arrow cuts loose
};

struct StageCase {
  int no;
  std::vector<Shot> shots;
};

std::string CaseName(const ::testing::TestParamInfo<StageCase>& i) { return "Lv" + std::to_string(i.param.no); }

// Reference pixels of the press; every drag stays on the screen and off the top bar.
constexpr float kPressX = 700, kPressY = 360;
constexpr float kRefW = 1280, kRefH = 720;

class StageTest : public ::testing::TestWithParam<StageCase> {
 protected:
  void SetUp() override { m_savedStage = GameSettings::STAGE_NO(); }
  void TearDown() override { GameSettings::STAGE_NO(m_savedStage); }

  [[nodiscard]] static LevelGame* game() { return eng::FindObjectOfType<LevelGame>(); }
  [[nodiscard]] static BowControl* bow() { return eng::FindObjectOfType<BowControl>(); }
  [[nodiscard]] bool nocked() const {
    eng::GameObject* arrow = h.Find("Bow/Body/ArrowPoint/EquipArrow");
    return arrow && arrow->activeSelf();
  }

  /// Press, pull back to the drag that gives `shot`, release; then wait until the arrow is gone
  /// or stuck.
  void Play(const Shot& shot) {
    const float r = shot.draw / bow()->mulDistaceDrag;  // normalised drag length
    const float a = shot.angle * eng::kDeg2Rad;
    const float dx = -r * std::cos(a) * kRefW, dy = r * std::sin(a) * kRefH;  // screen y runs down
    h.Press(kPressX, kPressY);
    h.Frames(2);
    h.Move(kPressX + dx, kPressY + dy);
    h.Frames(2);
    h.Release();
    h.Frames(2);
    h.RunUntil([] { return FlyingArrows() == 0; }, 4.0);
  }

  static int FlyingArrows() {
    int n = 0;
    for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Arrow"))
      if (auto* arrow = go->GetComponent<Arrow>(); arrow && arrow->IS_FLYING()) ++n;
    return n;
  }

  Harness h;

 private:
  int m_savedStage = 1;
};

TEST_P(StageTest, IsWonWithTheFirstBowWithinItsArrows) {
  const StageCase& c = GetParam();
  // The start-up resets the stage to 1 once; run it first so the choice below stands.
  Global::instance()->CheckInitSetting();
  GameSettings::STAGE_NO(c.no);
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  ASSERT_TRUE(h.RunUntil([] { return game() && game()->IS_PLAYING(); }, 3.0)) << "stage " << c.no << " did not start";

  const LevelStage* stage = game()->stageData();
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->nStageNo, c.no);
  EXPECT_TRUE(stage->transBowPos.IsValid());
  EXPECT_EQ(stage->windZone.IsValid(), stage->fWindForce != 0) << "wind needs both a zone and a strength";
  int captives = 0;
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Victim"))
    if (go->GetComponent<Victim>()) ++captives;
  EXPECT_EQ(stage->nSaveCnt, captives) << "every captive of the stage must be needed to win";
  ASSERT_LE(static_cast<int>(c.shots.size()), stage->nArrowCnt);
  EXPECT_FLOAT_EQ(bow()->arrowForce(), 1800) << "the sequences are for the first bow";

  for (size_t i = 0; i < c.shots.size(); ++i) {
    ASSERT_TRUE(h.RunUntil([this] { return nocked(); }, 3.0));
    const int before = game()->saveCountLeft();
    Play(c.shots[i]);
    EXPECT_EQ(before - game()->saveCountLeft(), c.shots[i].frees)
        << "stage " << c.no << ", shot " << i + 1 << " (" << c.shots[i].angle << " deg, draw " << c.shots[i].draw
        << ")";
  }
  EXPECT_TRUE(h.RunUntil([] { return game()->STATUS() == LevelGame::GameState::Success; }, 3.0))
      << "stage " << c.no << " not won; captives left " << game()->saveCountLeft();
}

// Found by a search over angle and draw and taken from the middle of each winning patch. A draw
// of 0.55 is a full draw (the force stops growing at 0.5), so those shots do not hang on the
// exact drag length. Where a freed captive still swings on its other rope in the way of the
// next shot, the farther captive goes first (stage 10).
INSTANTIATE_TEST_SUITE_P(Stages, StageTest,
                         ::testing::Values(StageCase{2, {{11.0f, 0.55f, 1}, {44.0f, 0.31f, 1}}},
                                           StageCase{3, {{24.0f, 0.55f, 1}}}, StageCase{4, {{26.0f, 0.37f, 1}}},
                                           StageCase{5, {{23.5f, 0.55f, 1}}}, StageCase{6, {{12.0f, 0.55f, 1}}},
                                           StageCase{7, {{13.0f, 0.55f, 1}, {35.0f, 0.39f, 1}}},
                                           StageCase{8, {{30.0f, 0.33f, 1}}},
                                           StageCase{9, {{8.0f, 0.55f, 1}, {41.0f, 0.35f, 1}, {37.0f, 0.31f, 1}}},
                                           StageCase{10, {{34.0f, 0.39f, 1}, {42.0f, 0.29f, 1}, {20.0f, 0.41f, 1}}}),
                         CaseName);

}  // namespace
}  // namespace tav::test
