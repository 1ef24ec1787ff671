/*
 * Plays the bonus game in its real scene and checks the throw stream, volley sizes, combos, stuck
 * arrows, payment and the way out. Most tests first add a table row under a number of their own,
 * then Open it, place fruit and shoot, and step time through the harness before reading the game's
 * counters and labels. Long intervals in a row keep the catapults quiet, so that only fruit placed
 * by the test counts. Payment is finished once paidGold() is no longer negative.
 */
#include "bonus/bonus_game.h"

#include <algorithm>
#include <map>

#include "bonus_fixture.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "level/bow_control.h"
#include "platform/ui/label.h"

namespace tav::test {
namespace {

using Hits = std::array<int, BonusGame::MAX_FRUIT_TYPE>;

class BonusGameTest : public BonusFixture {
 protected:
  /// The pop-up copies the pool made, and how many are showing.
  [[nodiscard]] std::pair<int, int> Popups() {
    const auto copies = game()->comboPool().GetItemEnumerator();
    const int shown = static_cast<int>(
        std::count_if(copies.begin(), copies.end(), [](eng::GameObject* g) { return g->activeSelf(); }));
    return {static_cast<int>(copies.size()), shown};
  }
  // Texts come in pool order, hidden copies left out; a copy without a LabelCnt label is passed
  // over.
  [[nodiscard]] std::vector<std::string> ShownPopupTexts() {
    std::vector<std::string> out;
    for (eng::GameObject* g : game()->comboPool().GetItemEnumerator())
      if (g->activeSelf())
        if (eng::Transform* t = g->transform().Find("LabelCnt"))
          if (auto* label = t->gameObject()->GetComponent<eng::UILabel>()) out.push_back(label->text());
    return out;
  }
};

TEST_F(BonusGameTest, TheStreamHoldsEveryObjectOfTheRowShuffled) {
  AddRow({51, 10, 5, 3, 4, 2.0f, 1, 3});
  Open(51);
  const std::vector<int>& stream = game()->shellList();
  // 10 + 5 + 3 fruit and 4 bombs make 22; in the stream, kinds 0 to 2 are the fruit and 3 is the
  // bomb.
  ASSERT_EQ(stream.size(), 22u);
  EXPECT_EQ(h.Label("UI/Remain/Count"), "22");
  EXPECT_EQ(game()->remainCount(), 22);
  std::map<int, int> byKind;
  for (int k : stream) ++byKind[k];
  EXPECT_EQ(byKind, (std::map<int, int>{{0, 10}, {1, 5}, {2, 3}, {3, 4}}));
  // The counts above ignore order, so the order is compared here with the unshuffled stream of the
  // same row.
  EXPECT_NE(stream, BonusGame::StreamOf(*TableManager::instance()->GetTbBonusStage(51))) << "not shuffled";
  // A bonus stage follows every fifth level stage: 51 × 5 = 255.
  EXPECT_EQ(h.Label("UI/Stage/No"), "255-1");
  EXPECT_FLOAT_EQ(game()->interval(), 2.0f);
}

TEST_F(BonusGameTest, NothingIsThrownDuringTheCountdownThoughTheBowShoots) {
  Open(1);
  EXPECT_EQ(game()->STATE(), BonusGame::GameState::Ready);
  EXPECT_TRUE(h.Find("UI/StartCount") != nullptr);
  BowControl* bow = eng::FindObjectOfType<BowControl>();
  ASSERT_NE(bow, nullptr);
  const int arrows = bow->ARROW_CNT();
  h.Drag(700, 300, 560, 330);
  h.Frames(2);
  EXPECT_EQ(bow->ARROW_CNT(), arrows - 1) << "the bow shoots during the countdown";
  h.Seconds(5.0);
  EXPECT_EQ(game()->STATE(), BonusGame::GameState::Playing);
  EXPECT_EQ(game()->remainCount(), 22) << "nothing thrown before play starts";
  EXPECT_TRUE(eng::FindObjectsOfType<Fruit>().empty());
  h.Seconds(1.0);
  EXPECT_EQ(h.Find("UI/StartCount"), nullptr) << "the countdown is gone once play is under way";
}

TEST_F(BonusGameTest, VolleysThrowBetweenTheBoundsAndNeverMoreThanRemain) {
  AddRow({52, 20, 10, 8, 2, 0.5f, 1, 3});  // 40 objects, one volley a second or so
  Open(52);
  std::set<int> sizes;
  int last = game()->remainCount();
  // The limit is measured on the engine's clock, not from the start of this loop, and stops a game
  // that never pays.
  while (game()->paidGold() < 0 && h.engine().time().unscaledTime < 200) {
    h.Frames(1);
    const int now = game()->remainCount();
    ASSERT_GE(now, 0);
    // Looking after each frame turns every fall in the count into one volley's size, such as 40 to
    // 37 for a volley of 3.
    if (now != last) sizes.insert(last - now);
    last = now;
  }
  EXPECT_EQ(last, 0);
  ASSERT_FALSE(sizes.empty());
  EXPECT_GE(*sizes.begin(), 1);
  EXPECT_LE(*sizes.rbegin(), 3);
  EXPECT_EQ(sizes.size(), 3u) << "1, 2 and 3 all drawn over a long stream";
}

TEST_F(BonusGameTest, ComboPopupsFollowTheArrowsHitCounts) {
  AddRow({53, 1, 0, 0, 0, 60.0f, 1, 1});  // one volley a minute: the sky stays clear
  Open(53);
  // The first arrow of the stage starts one up: a single cut already reads as a combo.
  PlaceFruit("Fruit", {0, 2});
  Shoot({-1, 2});
  h.Seconds(0.2);
  // The first arrow's count starts at 1, so its one cut brings it to 2.
  EXPECT_EQ(ShownPopupTexts(), (std::vector<std::string>{"Combo +2"}));
  h.Seconds(2.0);  // that arrow leaves the screen; its pop-up goes back to the pool
  EXPECT_EQ(Popups().second, 0);
  EXPECT_EQ(game()->totalCombo(), 2);

  PlaceFruit("FruitCherry", {0, 2});
  Shoot({-1, 2});
  h.Seconds(0.2);
  EXPECT_TRUE(ShownPopupTexts().empty()) << "a later arrow cutting one fruit makes no combo";
  h.Seconds(2.0);
  // The total grows by 1 for the single cut even though no pop-up is shown: 2 + 1 = 3.
  EXPECT_EQ(game()->totalCombo(), 3);

  PlaceFruit("Fruit", {-0.5f, 2});
  PlaceFruit("FruitStrawberry", {0.8f, 2});
  // One arrow flies right through both fruits. Its count starts at 0, so the second cut makes +2
  // and the total becomes 3 + 2 = 5.
  Shoot({-1.5f, 2});
  h.Seconds(0.3);
  EXPECT_EQ(ShownPopupTexts(), (std::vector<std::string>{"Combo +2"})) << "shown at the second fruit";
  h.Seconds(2.0);
  EXPECT_EQ(game()->totalCombo(), 5);
  EXPECT_EQ(game()->hits(), (Hits{2, 1, 1}));
  // The label counts fruit, 2 + 1 + 1, without the weights that the gold uses.
  EXPECT_EQ(h.Label("UI/Score/Count"), "4");
}

TEST_F(BonusGameTest, ALongComboReusesThePooledPopups) {
  AddRow({54, 1, 0, 0, 0, 60.0f, 1, 1});
  Open(54);
  ASSERT_EQ(Popups(), std::make_pair(BonusGame::kComboPoolSize, 0)) << "the pool is made before play";
  const auto volley = [&] {
    // Twelve cherries in a row from x = -6 to 2.8, all at the height of the arrow that starts at
    // -7.
    for (int i = 0; i < 12; ++i) PlaceFruit("FruitCherry", {-6.0f + 0.8f * static_cast<float>(i), 3});
    Shoot({-7, 3});
    // Long enough for the arrow to cross the row, yet short enough that its first pop-up is still
    // showing.
    h.Seconds(0.6);
  };
  volley();  // 12 cuts by one arrow: combos +2 … +13, all still showing
  EXPECT_EQ(game()->totalHit(), 12);
  EXPECT_EQ(Popups(), std::make_pair(12, 12)) << "the pool grew by the two it lacked";
  h.Seconds(2.5);
  EXPECT_EQ(Popups().second, 0);
  // The first of its 12 cuts only brings the count to 1 and shows nothing, which leaves 11
  // pop-ups.
  volley();  // the second arrow's count starts at 0: combos +2 … +12
  EXPECT_EQ(game()->totalHit(), 24);
  EXPECT_EQ(Popups(), std::make_pair(12, 11)) << "no copy made: the freed ones were reused";
  const auto texts = ShownPopupTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Combo +12"), texts.end());
}

TEST_F(BonusGameTest, OnlyTheLatestArrowsStuckInTheGroundStay) {
  AddRow({56, 1, 0, 0, 0, 60.0f, 1, 1});
  Open(56);
  // References rather than pointers, because the game destroys some of these arrows and Get() then
  // gives null.
  std::vector<eng::ObjectRef> shot;
  for (int i = 0; i < BonusGame::kMaxStuckArrows + 4; ++i) {
    // Fired straight down, 0.7 apart, with time after each to land before the next.
    Arrow* a = Shoot({-5.0f + 0.7f * static_cast<float>(i), -1.5f}, -90);
    ASSERT_NE(a, nullptr);
    shot.emplace_back(a->gameObject());
    h.Seconds(0.4);
  }
  int kept = 0;
  for (size_t i = 0; i < shot.size(); ++i) {
    const bool alive = shot[i].Get() != nullptr;
    kept += alive;
    // Four more are shot than may stay, so the first four, 0 to 3, must be gone: the oldest go
    // first.
    EXPECT_EQ(alive, i >= 4) << "arrow " << i;
  }
  EXPECT_EQ(kept, BonusGame::kMaxStuckArrows);
}

TEST_F(BonusGameTest, GoldIsHitScoreTimesCombosOverSevenTruncated) {
  struct Case {
    Hits hits;
    int combos;
    int gold;
  };
  // The three kinds weigh 1, 2 and 3. For {4, 2, 1} the hit score is 4 + 4 + 3 = 11, and 11 × 8 /
  // 7 = 12.57 pays 12. One hit of the first kind with 6 combos gives 6 / 7, so nothing.
  for (const Case c : {Case{{4, 2, 1}, 8, 12}, Case{{0, 0, 0}, 9, 0}, Case{{1, 0, 0}, 6, 0}, Case{{0, 0, 7}, 7, 21},
                       Case{{20, 18, 18}, 60, 942}}) {
    EXPECT_EQ(BonusGame::GoldOf(c.hits, c.combos), c.gold) << c.hits[0] << "," << c.hits[1] << "," << c.hits[2];
  }
}

TEST_F(BonusGameTest, NoFruitHitPaysNothingAndStillCompletesTheStage) {
  // Four objects in volleys of exactly two, and nobody shoots, so the result comes soon and with
  // no hits.
  AddRow({55, 2, 1, 0, 1, 0.5f, 2, 2});
  Open(55);
  const int before = DataManager::GOLD();
  ASSERT_TRUE(h.RunUntil([&] { return game()->paidGold() >= 0; }, 30));
  EXPECT_EQ(game()->paidGold(), 0);
  EXPECT_EQ(DataManager::GOLD(), before);
  EXPECT_TRUE(PrefsManager::IsBonusStageCompleted(55));
  EXPECT_TRUE(h.Find("UI/ResultPanel") != nullptr);
  EXPECT_EQ(h.Label("UI/ResultPanel/Frame/Panel/Gold"), "0");
  EXPECT_EQ(h.Label("UI/ResultPanel/Frame/Panel/Combo"), "0");
}

TEST_F(BonusGameTest, NextGoesToTheFollowingLevelStageOrSaysLastStage) {
  struct Case {
    int bonus;
    int stage;  // 0: "Last Stage."
  };
  // Bonus stage n leads to level stage 5n + 1, so 3 gives 16. After 18 that would be 91, past the
  // last of the 90 level stages.
  for (const Case c : {Case{18, 0}, Case{3, 16}, Case{1, 6}, Case{17, 86}}) {
    // Reset for each case, so that the last-stage case can show the number was left alone.
    GameSettings::STAGE_NO(1);
    Open(c.bonus);
    game()->OnClickNext();
    if (c.stage == 0) {
      EXPECT_EQ(h.Label("MsgBoxPanel/Root/Tab_StatusBar/Text"), "Last Stage.");
      EXPECT_EQ(CommonManager::instance()->SceneCur(), "");
      EXPECT_EQ(GameSettings::STAGE_NO(), 1);
    } else {
      EXPECT_EQ(GameSettings::STAGE_NO(), c.stage) << "after bonus stage " << c.bonus;
      EXPECT_EQ(CommonManager::instance()->SceneCur(), "LevelGame");
    }
    h.Frames(3);  // let the scene change happen before the next case opens its own
  }
}

TEST_F(BonusGameTest, ABonusStageWithoutARowGoesBackToTheLobby) {
  GameSettings::BONUS_STAGE_NO(40);
  // Loaded directly instead of through Open, which insists on a live BonusGame after the first
  // frame.
  ASSERT_TRUE(h.LoadScene("BonusGame"));
  h.Frames(1);
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "Lobby");
  h.Frames(3);
  EXPECT_EQ(game(), nullptr);
  EXPECT_FALSE(PrefsManager::IsBonusStageCompleted(40));
}

// Every shipped row, shot at by the marksman, to a paid result that matches its counts.
TEST_F(BonusGameTest, EveryShippedRowPlaysToAPaidResult) {
  for (int no = 1; no <= 18; ++no) {
    SCOPED_TRACE("bonus stage " + std::to_string(no));
    const tbBonusStage* row = TableManager::instance()->GetTbBonusStage(no);
    ASSERT_NE(row, nullptr);
    // Read anew for each stage, because the gold carries over from one to the next.
    const int gold = DataManager::GOLD();
    Open(no);
    ASSERT_TRUE(PlayToResult(240));
    // Fetched again in each round, since Open loads the scene anew and the previous object is
    // gone.
    BonusGame* g = game();
    const int fruit = row->nFruitCnt[0] + row->nFruitCnt[1] + row->nFruitCnt[2];
    // Whole-number division rounds the bound down: of 18 fruit, 13 must be hit.
    EXPECT_GE(g->totalHit(), fruit * 3 / 4) << "the marksman misses little";
    EXPECT_LE(g->totalHit(), fruit);
    EXPECT_GT(g->paidGold(), 0);
    EXPECT_EQ(g->paidGold(), BonusGame::GoldOf(g->hits(), g->totalCombo()));
    EXPECT_EQ(DataManager::GOLD(), gold + g->paidGold());
    EXPECT_TRUE(PrefsManager::IsBonusStageCompleted(no));
    EXPECT_EQ(h.Label("UI/ResultPanel/Frame/Panel/HitScore"), std::to_string(BonusGame::HitScoreOf(g->hits())));
    // Rows count from 0, so Row_2 shows the third kind of fruit.
    EXPECT_EQ(h.Label("UI/ResultPanel/Frame/Hits/Row_2/Count"), std::to_string(g->hits()[2]));
  }
}

}  // namespace
}  // namespace tav::test
