/*
 * Follows a bow from its table row through the inventory slot, the purchase question and the
 * wallet to the bow drawn in the level game. Gold is stored before the lobby opens, the inventory
 * is reached by its lobby button, and slots are tapped at positions computed from the grid. Buying
 * and equipping are separate steps: the buy button asks through the shared message box, and a tap
 * on the picture equips a bow that is already owned.
 */
#include "lobby/inven_panel.h"

#include <gtest/gtest.h>

#include "content/table_manager.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_manager.h"
#include "platform/core/game_object.h"
#include "platform/device/number_format.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/sprite.h"

namespace tav::test {
namespace {

constexpr int kBow = 6;  // "Recurve Bow": force 2240, reload 850 ms, price 1500
// The slot number is spelled out here, so it has to change together with kBow.
const char* const kSlot = "BasicManager/CommonManager/InvenPanel/Frame/Grid/Bow_6";

// Grid cells are 190 x 300 from (-475, 118) on the frame: interface position of bow n's parts.
eng::Vec2 SlotAt(int n) { return {-475.0f + 190.0f * static_cast<float>((n - 1) % 6), 118.0f - 300.0f * static_cast<float>((n - 1) / 6)}; }

class InvenPanelTest : public LobbyFixture {
 protected:
  void OpenInventory() {
    OpenLobby();
    Tap(-110, -185);  // the lobby's BOWS button
    panel = eng::FindObjectOfType<InvenPanel>();
    ASSERT_NE(panel, nullptr);
  }
  // Bow 6 sits in column 5 of row 0, at (475, 118), so its picture is tapped at (475, 148) and its
  // buy button at (475, 2).
  void TapPicture(int n) { Tap(SlotAt(n).x, SlotAt(n).y + 30); }
  void TapBuy(int n) { Tap(SlotAt(n).x, SlotAt(n).y - 116); }
  [[nodiscard]] std::string SlotLabel(const char* part) const { return h.Label(std::string(kSlot) + "/" + part); }
  // A path that finds no object reads as false, just like a mark that is off, so the checks for
  // true are what prove the path.
  [[nodiscard]] bool SlotMark(int n, const char* part) const {
    return Active(("BasicManager/CommonManager/InvenPanel/Frame/Grid/Bow_" + std::to_string(n) + "/" + part).c_str());
  }
  [[nodiscard]] std::string LobbyBow() const {
    return h.Find("UI/BowCard/Bow")->GetComponent<eng::UISprite>()->spriteName();
  }

  InvenPanel* panel = nullptr;
};

TEST(InvenPanelText, QuestionGroupsThePriceAndReloadReadsShortest) {
  // Grouping follows the locale, so it is fixed before 1500 is expected to read 1,500.
  eng::ScopedNumberLocale en(eng::NumberLocale::ForName("en_US"));
  EXPECT_EQ(InvenPanel::BuyQuestion(1500), "Do you buy a new bow\nin 1,500 gold?");
  EXPECT_EQ(InvenPanel::BuyQuestion(999999), "Do you buy a new bow\nin 999,999 gold?");
  EXPECT_EQ(InvenBowSlot::CoolTimeText(0.8f), "0.8");
  EXPECT_EQ(InvenBowSlot::CoolTimeText(1.0f), "1");
  EXPECT_EQ(InvenBowSlot::CoolTimeText(0.85f), "0.85");
}

TEST_F(InvenPanelTest, SlotsShowTheTableAndTheMarks) {
  OpenInventory();
  EXPECT_EQ(SlotLabel("Name"), "Recurve Bow");
  EXPECT_EQ(SlotLabel("Force"), "Force : 2,240");
  // The table holds 850 ms; the slot shows seconds.
  EXPECT_EQ(SlotLabel("Reload"), "Reload : 0.85");
  EXPECT_EQ(SlotLabel("Price/BuyBtn/Value"), "1,500");
  EXPECT_TRUE(SlotMark(1, "Owned")) << "bow 1 is always owned";
  EXPECT_TRUE(SlotMark(1, "Equip"));
  EXPECT_FALSE(SlotMark(kBow, "Owned"));
  EXPECT_FALSE(SlotMark(kBow, "Equip"));
  EXPECT_EQ(h.Label("BasicManager/CommonManager/InvenPanel/Frame/Coin/Count"), "0");
}

TEST_F(InvenPanelTest, BuyingWithExactlyThePriceThenEquippingReachesTheLevelGame) {
  // Exactly the price: the purchase must succeed at equality and leave 0.
  PrefsManager::USER_GOLD(1500);
  OpenInventory();
  TapPicture(kBow);  // not owned: nothing
  EXPECT_EQ(DataManager::instance()->EQUIP_BOW(), 1);
  TapBuy(kBow);
  MsgBox* box = MsgBox::instance();
  // Tab 0 is the question box; the status bar is tab 1.
  ASSERT_EQ(box->activeTab(), 0);
  EXPECT_EQ(h.Label("MsgBoxPanel/Root/Tab_Box/Message"), "Do you buy a new bow\nin 1,500 gold?");
  box->OnClickOk();
  h.Frames(2);
  EXPECT_EQ(DataManager::GOLD(), 0);
  EXPECT_TRUE(PrefsManager::IsHaveBow(kBow));
  // The notice writes the price without grouping, unlike the question.
  EXPECT_EQ(notices.back(), "You have purchased a new bow in 1500 gold.");
  EXPECT_FALSE(SlotMark(kBow, "Owned")) << "the slots refresh on the next equip or opening";
  ASSERT_FALSE(analytics->events.empty());
  EXPECT_EQ(analytics->events.back().name, "Gold_Bow");

  TapBuy(kBow);  // owned now: no second question
  EXPECT_NE(box->activeTab(), 0);
  // The tap that did nothing before the purchase now equips, and equipping redraws the marks:
  // Equip moves from bow 1 to bow 6.
  TapPicture(kBow);
  EXPECT_EQ(DataManager::instance()->EQUIP_BOW(), kBow);
  EXPECT_TRUE(SlotMark(kBow, "Owned"));
  EXPECT_TRUE(SlotMark(kBow, "Equip"));
  EXPECT_FALSE(SlotMark(1, "Equip"));
  EXPECT_EQ(LobbyBow(), "bows/bow_6");

  // The level game's bow takes the look, the string tips, the force and the reload.
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  h.Frames(3);
  BowControl* bow = eng::FindObjectOfType<BowControl>();
  ASSERT_NE(bow, nullptr);
  EXPECT_EQ(bow->transBody.Get()->GetComponent<eng::SpriteRenderer>()->sprite(), "bows/bow_6");
  EXPECT_FLOAT_EQ(bow->arrowForce(), 2240);
  EXPECT_FLOAT_EQ(bow->coolTime(), 0.85f);
  // Bow numbers start at 1 and the list at 0, so bow 6 reads entry 5; at() throws if the list is
  // too short.
  const BowControl::cStringTips& want = bow->m_StringTips.at(kBow - 1);
  EXPECT_EQ(bow->m_bowstring.transPosUp.Get()->transform().localPosition(), want.up);
  EXPECT_EQ(bow->m_bowstring.transPosDn.Get()->transform().localPosition(), want.dn);
}

TEST_F(InvenPanelTest, TooLittleGoldIsToldBeforeAnyQuestion) {
  // One gold below the price, the other side of the boundary.
  PrefsManager::USER_GOLD(1499);
  OpenInventory();
  TapBuy(kBow);
  EXPECT_EQ(MsgBox::instance()->activeTab(), 1) << "the status bar, not the question";
  EXPECT_EQ(notices.back(), "Not enough gold");

  // The gold fell below the price between question and answer: the wallet refuses.
  panel->OnMsgOkBuyBow(kBow);
  // The handler was called without a question, so its own check has to refuse; neither the bow nor
  // the gold may change.
  EXPECT_FALSE(PrefsManager::IsHaveBow(kBow));
  EXPECT_EQ(DataManager::GOLD(), 1499);
}

TEST_F(InvenPanelTest, EveryBowHasStringTipsNearItsPicturesEnds) {
  // A bow without tips would string itself to the first bow's ends.
  Global::instance()->CheckInitSetting();
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  h.Frames(2);
  const BowControl* bow = eng::FindObjectOfType<BowControl>();
  ASSERT_NE(bow, nullptr);
  // One entry for each bow in the table: a bow added there needs its pair of tips too.
  ASSERT_EQ(static_cast<int>(bow->m_StringTips.size()), TableManager::instance()->GetTbBowCount());
  for (const BowControl::cStringTips& t : bow->m_StringTips) {
    EXPECT_GT(t.up.y, 0.9f);
    EXPECT_LT(t.dn.y, -0.9f);
    EXPECT_LT(t.up.x, 0.1f) << "the tips sit behind the grip";
  }
}

}  // namespace
}  // namespace tav::test
