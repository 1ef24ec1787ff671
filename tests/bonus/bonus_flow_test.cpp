// The roads into and out of the bonus game through the real scenes: the level game's NEXT after
// a fifth stage, the result panel's NEXT (a flip button) back to the level game.
#include "bonus_fixture.h"
#include "data/prefs_manager.h"
#include "level/level_game.h"

namespace tav::test {
namespace {

class BonusFlowTest : public BonusFixture {
 protected:
  [[nodiscard]] static LevelGame* level() { return eng::FindObjectOfType<LevelGame>(); }
  bool PlayingStage(int no) {
    return h.RunUntil(
        [no] {
          return level() && level()->IS_PLAYING() && level()->stageData() && level()->stageData()->nStageNo == no;
        },
        5.0);
  }
};

TEST_F(BonusFlowTest, NextAfterStageFiveVisitsTheBonusStageOnceThenGoesOnToStageSix) {
  GameSettings::STAGE_NO(5);
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  ASSERT_TRUE(PlayingStage(5));
  level()->OnClickNextStage();
  ASSERT_TRUE(h.RunUntil([this] { return game() != nullptr; }, 2.0)) << "the bonus game did not open";
  EXPECT_EQ(GameSettings::BONUS_STAGE_NO(), 1);
  ASSERT_TRUE(PlayToResult(120));
  EXPECT_GT(game()->paidGold(), 0);
  EXPECT_TRUE(PrefsManager::IsBonusStageCompleted(1));

  // The result panel's NEXT, pressed on the screen: the button flips, then the level game opens.
  h.Seconds(0.5);
  h.Press(730, 572);
  h.Frames(2);
  h.Release();
  h.Seconds(0.3);
  EXPECT_NE(h.Find("UI/ResultPanel/Frame/NextBtn/Face_2"), nullptr) << "the flip shows the other face first";
  ASSERT_TRUE(PlayingStage(6)) << "the level stage after bonus stage 1";
  EXPECT_EQ(GameSettings::STAGE_NO(), 6);

  // Bonus stage 1 is done: NEXT after stage 5 now goes straight to stage 6.
  GameSettings::STAGE_NO(5);
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  ASSERT_TRUE(PlayingStage(5));
  level()->OnClickNextStage();
  ASSERT_TRUE(PlayingStage(6));
  EXPECT_EQ(game(), nullptr);
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "LevelGame");
}

}  // namespace
}  // namespace tav::test
