/*
 * Checks the stage panel in two ways: its rules as plain functions of stage, bonus and level
 * numbers, and the panel itself in the lobby scene. There, stored progress decides which slots are
 * open and how they look, and the stage played last decides the page. The pages lie side by side
 * on one strip that moves 1200 units a page, so the strip's position tells which page is shown.
 * Starting a stage sets its number, the return flag and the next scene.
 */
#include "lobby/stage_select.h"

#include <gtest/gtest.h>

#include "base/game_settings.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_manager.h"
#include "platform/core/game_object.h"
#include "platform/ui/label.h"

namespace tav::test {
namespace {

// Interface positions of slots on the page shown: level slot columns, bonus column, rows.
constexpr float kColumnX[5] = {-440, -275, -110, 55, 220};
constexpr float kBonusX = 420;
// Rows from top to bottom, used by both level and bonus slots.
constexpr float kRowY[3] = {150, -10, -170};

class StageSelectTest : public LobbyFixture {
 protected:
  void OpenPanel() {
    OpenLobby();
    LobbyManager::existing()->OnClickPlayChallenge();
    h.Frames(2);
    panel = eng::FindObjectOfType<StageSelect>();
    ASSERT_NE(panel, nullptr);
  }
  // Positions repeat on each page, so the page of n must be the one shown. Stage 4 has index 3 and
  // is tapped at (55, 150); stage 17 has index 1 and would be at (-275, 150).
  void TapLevel(int n) {
    const int idx = (n - 1) % StageSelect::STAGE_PER_PAGE;
    Tap(kColumnX[idx % 5], kRowY[idx / 5]);
  }
  // Three bonus slots fill one column of a page: bonus 2 is in the middle row, and bonus 4 is back
  // in the top row of the next page.
  void TapBonus(int b) { Tap(kBonusX, kRowY[(b - 1) % 3]); }
  [[nodiscard]] StageSlot* Slot(const std::string& name) const {
    eng::GameObject* go = h.Find("UI/StagePanel/Clip/Strip/" + name);
    return go ? go->GetComponent<StageSlot>() : nullptr;
  }

  StageSelect* panel = nullptr;
};

TEST(StageSelectRules, PageOfTheLastStage) {
  struct Case {
    int last, page;
  };
  // Fifteen stages fill a page, so 15 is still on page 0 and 16 on page 1. A last stage of 0 gives
  // the first page, and 500 is held at the last one, 5.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{15, 0}, Case{16, 1}, Case{31, 2}, Case{90, 5}, Case{500, 5}})
    EXPECT_EQ(StageSelect::PageOfLastStage(c.last), c.page) << "last stage " << c.last;
}

TEST(StageSelectRules, WhenSlotsOpenAndWhatTheyRead) {
  struct Case {
    bool bonus;
    int number, level;
    bool open;
  };
  // A stage opens when the level reaches its number. Bonus b opens at level 5b + 1, once stage 5b
  // is cleared: bonus 1 is closed at 5 and open at 6, and bonus 18 opens at 91.
  for (const Case& c :
       {Case{false, 11, 11, true}, Case{false, 12, 11, false}, Case{true, 2, 11, true}, Case{true, 3, 11, false},
        Case{true, 1, 5, false}, Case{true, 1, 6, true}, Case{true, 18, 91, true}, Case{false, 90, 91, true}})
    EXPECT_EQ(StageSlot::IsOpen(c.bonus, c.number, c.level), c.open)
        << (c.bonus ? "bonus " : "stage ") << c.number << " at level " << c.level;
  // Bonus 3 is named after the stage it follows, 3 * 5 = 15.
  EXPECT_EQ(StageSlot::LabelText(true, 3), "15-1");
  EXPECT_EQ(StageSlot::LabelText(false, 42), "42");
}

TEST_F(StageSelectTest, OpensOnThePageOfTheLastStageWithItsButtons) {
  struct Case {
    int last;
    float x;
    bool prev, next;
  };
  // The first page, an inner one and the last one: stage 90 is on page 5, so the strip stands at 5
  // * -1200 = -6000 and there is no next button.
  for (const Case& c : {Case{15, 0, false, true}, Case{16, -1200, true, true}, Case{90, -6000, true, false}}) {
    PrefsManager::LAST_STAGE(c.last);
    OpenPanel();  // a fresh lobby each time
    EXPECT_EQ(panel->m_nCurPage, StageSelect::PageOfLastStage(c.last));
    EXPECT_FLOAT_EQ(panel->contentX(), c.x) << "last stage " << c.last;
    EXPECT_EQ(Active("UI/StagePanel/PrevBtn"), c.prev) << "last stage " << c.last;
    EXPECT_EQ(Active("UI/StagePanel/NextBtn"), c.next) << "last stage " << c.last;
  }
}

TEST_F(StageSelectTest, SlotsShowProgress) {
  PrefsManager::USER_LEVEL(11);  // stage 10 cleared
  Cleared(1, 3, 1200);
  Cleared(2, 2, 900);
  Cleared(3, 1, 400);
  PrefsManager::SetBonusStageComplete(1);
  // Picks page 0, where the checked slots are, and makes stage 3 the one marked red.
  PrefsManager::LAST_STAGE(3);
  OpenPanel();

  for (int n = 1; n <= 15; ++n)
    EXPECT_EQ(Active(("UI/StagePanel/Clip/Strip/Level_" + std::to_string(n) + "/Open").c_str()), n <= 11)
        << "stage " << n;
  EXPECT_TRUE(Active("UI/StagePanel/Clip/Strip/Bonus_1/Open"));
  // Being open and being done are separate marks: bonus 2 is open at level 11 but has not been
  // completed.
  EXPECT_TRUE(Active("UI/StagePanel/Clip/Strip/Bonus_2/Open"));
  EXPECT_FALSE(Active("UI/StagePanel/Clip/Strip/Bonus_3/Open"));
  EXPECT_TRUE(Active("UI/StagePanel/Clip/Strip/Bonus_1/Done"));
  EXPECT_FALSE(Active("UI/StagePanel/Clip/Strip/Bonus_2/Done"));
  EXPECT_EQ(h.Label("UI/StagePanel/Clip/Strip/Bonus_3/Label"), "15-1");

  // Exactly the picture of the stored star count, none for a stage without stars.
  struct Case {
    int stage, stars;
  };
  for (const Case& c : {Case{1, 3}, Case{2, 2}, Case{3, 1}, Case{4, 0}}) {
    const std::string base = "UI/StagePanel/Clip/Strip/Level_" + std::to_string(c.stage) + "/Stars_";
    // The pictures exclude each other: two stars show Stars_2 alone, not Stars_1 and Stars_2
    // together.
    for (int k = 1; k <= 3; ++k)
      EXPECT_EQ(Active((base + std::to_string(k)).c_str()), k == c.stars) << "stage " << c.stage << ", picture " << k;
  }
  const auto color = [this](int n) {
    eng::GameObject* go = h.Find("UI/StagePanel/Clip/Strip/Level_" + std::to_string(n) + "/Label");
    return go->GetComponent<eng::UILabel>()->color();
  };
  EXPECT_EQ(color(3), eng::Color::RGBA8(0xF0, 0x46, 0x3C)) << "the stage played last reads red";
  EXPECT_EQ(color(2), eng::Color::white);
  // The sum of the three stored best scores: 1200 + 900 + 400.
  EXPECT_EQ(h.Label("UI/StagePanel/Frame/ScoreBack/Value"), "2,500");
}

TEST_F(StageSelectTest, PagingButtonsAndDragSettleOnAPage) {
  PrefsManager::USER_LEVEL(91);  // every slot open, so drags may begin on press targets
  OpenPanel();
  panel->OnClickPrevPage();  // on the first page: nothing
  h.Seconds(1);
  EXPECT_FLOAT_EQ(panel->contentX(), 0);
  Tap(560, -10);  // next
  h.Seconds(1);
  EXPECT_FLOAT_EQ(panel->contentX(), -1200);
  // Four presses go from page 1 to page 5; the other two must change nothing.
  for (int i = 0; i < 6; ++i) panel->OnClickNextPage(), h.Seconds(1);
  EXPECT_FLOAT_EQ(panel->contentX(), -6000) << "the last page is as far as it goes";
  EXPECT_FALSE(Active("UI/StagePanel/NextBtn"));
  Tap(-560, -10);  // previous
  h.Seconds(1);
  EXPECT_FLOAT_EQ(panel->contentX(), -4800);

  // A slow drag of less than half a page springs back; more than half turns the page.
  struct Case {
    float dx, x;
  };
  // The cases build on each other, so their order matters. Half a page is 600: from -4800 a drag
  // of 300 springs back, -700 turns to -6000, and 800 returns to -4800.
  for (const Case& c : {Case{300, -4800}, Case{-700, -6000}, Case{800, -4800}}) {
    h.Drag(640, 300, 640 + c.dx, 300, 40);
    h.Seconds(1.5);
    EXPECT_FLOAT_EQ(panel->contentX(), c.x) << "drag by " << c.dx;
  }
  // A drag that begins on an open slot scrolls and starts nothing.
  h.Drag(200, 210, 900, 210, 40);
  // The drag began at interface position (-440, 150), the first level slot, and its 700 units turn
  // back one page, from -4800 to -3600.
  h.Seconds(1.5);
  EXPECT_FLOAT_EQ(panel->contentX(), -3600);
  // No scene was started, so releasing the drag did not count as a press on the slot.
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "");
}

TEST_F(StageSelectTest, AnOpenLevelSlotStartsItsStage) {
  PrefsManager::USER_LEVEL(3);
  OpenPanel();
  // Level 3 opens stages 1 to 3, so stage 4 is the first locked one.
  TapLevel(4);  // locked
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "");
  TapLevel(2);
  EXPECT_EQ(GameSettings::STAGE_NO(), 2);
  // Set when the stage starts, so that the next lobby start knows the player comes from a game.
  EXPECT_TRUE(Global::instance()->IS_RETURN_FROM_GAME());
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "LevelGame");
}

TEST_F(StageSelectTest, AnOpenBonusSlotStartsItsStageAndACompletedOneDoesNothing) {
  // Level 11 opens bonus 1 and 2, so only the completion mark can stop the first tap.
  PrefsManager::USER_LEVEL(11);
  PrefsManager::SetBonusStageComplete(1);
  OpenPanel();
  TapBonus(1);
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "") << "a completed bonus stage cannot be replayed";
  EXPECT_FALSE(Global::instance()->IS_RETURN_FROM_GAME());
  TapBonus(2);
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(GameSettings::BONUS_STAGE_NO(), 2);
  EXPECT_TRUE(Global::instance()->IS_RETURN_FROM_GAME());
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "BonusGame");
}

}  // namespace
}  // namespace tav::test
