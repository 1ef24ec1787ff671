// The rank panel in the lobby, over the local game services' level leaderboard.
#include "ranking/rank_panel.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/define.h"
#include "base/notice.h"
#include "data/prefs_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/launch.h"
#include "platform/device/network.h"
#include "platform/services/local_game_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/score_codec.h"
#include "support/harness.h"

namespace tav {
namespace {

// Runs the real lobby scene with simulated touches and reads the outcome from the scene objects.
// OpenLobby comes first in each test, because it creates the harness that the other helpers use;
// PressRankButton then opens the panel if the player is signed in.
class RankPanelTest : public ::testing::Test {
 protected:
  ~RankPanelTest() override {
    // The harness goes first, so the scene is gone before the services it works with are reset.
    m_h.reset();
    eng::Services::Reset();
    eng::SetNetworkKindForTesting(std::nullopt);
    eng::Launch::Clear();
  }

  // The lobby with `others` players on the level board besides "Me", who stands at `myRank`.
  void OpenLobby(int others, int myRank, bool signInSucceeds = true) {
    // Created before the settings are filled in, since the database lies in the harness's data
    // folder. The ASSERT checks in this helper end only the helper, not the test that called it.
    m_h = std::make_unique<test::Harness>();
    eng::SetNetworkKindForTesting(eng::NetworkKind::LocalArea);  // pages of 25
    eng::LocalGameServicesSettings settings;
    settings.database = m_h->dataDir() / "leaderboards.db";
    settings.playerName = "Me";
    settings.playerId = "me";
    settings.signInSucceeds = signInSucceeds;
    auto services = std::make_unique<eng::LocalGameServices>(settings);
    const char* countries[] = {"KR", "US", "ZZ", "JP", ""};
    for (int i = 1; i <= others; ++i) {
      // Leaves a gap at the player's rank: with myRank 3, players 1 and 2 take ranks 1 and 2, and
      // player 3 moves on to rank 4.
      const int rank = i < myRank ? i : i + 1;
      // Scores fall by 10 per rank, so there are no ties and the order is fixed. Player 1 gets
      // "US", player 2 "ZZ", player 4 an empty country and player 5 "KR".
      ASSERT_TRUE(services->ReportScoreAs(kBoard, "p" + std::to_string(i), "Archer " + std::to_string(i),
                                          *score_codec::Pack(100000 - rank * 10, countries[i % 5])));
    }
    ASSERT_TRUE(services->ReportScoreAs(kBoard, "me", "Me", *score_codec::Pack(100000 - myRank * 10, "KR")));
    eng::Services::Install(std::move(services));
    ASSERT_TRUE(m_h->LoadScene("Start"));
    ASSERT_TRUE(m_h->RunUntil([] { return eng::GameObject::Find("UI/Menu/RankBtn") != nullptr; }));
    // Without a successful sign-in the connection would not come about, and waiting for it would
    // fail the test.
    if (signInSucceeds) {
      ASSERT_TRUE(m_h->RunUntil([] {
        // Uses existing() and checks for null, so that polling does not itself create the manager.
        const GameServiceManager* manager = GameServiceManager::existing();
        return manager && manager->IS_CONNECTED();
      }));
    }
    m_h->Frames(5);
  }

  // The lobby's RANKING button.
  void PressRankButton() {
    m_h->Press(640 + 175, 360 + 185);
    // A frame between press and release lets the button see them as two separate steps.
    m_h->Frames(1);
    m_h->Release();
    m_h->Frames(3);
  }

  // Null while the panel is hidden as well as when it is absent, which is how the tests check that
  // it is closed.
  [[nodiscard]] RankPanel* Panel() const {
    eng::GameObject* go = eng::GameObject::Find("UI/RankPanel");
    return go ? go->GetComponent<RankPanel>() : nullptr;
  }

  // The ranks the visible rows show, top to bottom.
  [[nodiscard]] std::vector<int> ShownRanks() const {
    // A row's object is named after its rank, and y grows upwards, so sorting by the negated y
    // lists the rows from the top down. The panel has to be open, since the result of Panel() is
    // used unchecked.
    std::vector<std::pair<float, int>> rows;
    for (RankSlot* slot : Panel()->SLOTS())
      if (slot->gameObject()->activeSelf())
        rows.emplace_back(-slot->transform().localPosition().y, std::stoi(slot->gameObject()->name()));
    std::sort(rows.begin(), rows.end());
    std::vector<int> ranks;
    for (auto& [y, rank] : rows) ranks.push_back(rank);
    return ranks;
  }

  [[nodiscard]] size_t RowObjects() const {
    // Passing true counts inactive rows too, so a row that was hidden and replaced by a new one
    // would raise the number.
    return eng::GameObject::Find("UI/RankPanel")->GetComponentsInChildren<RankSlot>(true).size();
  }

  static constexpr const char* kBoard = "Level_10605";
  std::unique_ptr<test::Harness> m_h;
};

TEST_F(RankPanelTest, ScrollingThroughFiveHundredEntriesRecyclesTheSameRows) {
  // 499 others and the player make 500 entries, with the player at rank 123 and a score of 100000
  // - 1230 = 98770.
  OpenLobby(499, 123);
  PressRankButton();
  RankPanel* panel = Panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(m_h->RunUntil([&] { return !panel->IsLoading(); }));
  EXPECT_EQ(ShownRanks(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  const size_t rows = RowObjects();
  EXPECT_EQ(rows, 8u) << "seven list rows and the player's own";
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Rank"), "123");
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Name"), "Me");
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Score"), "98,770");

  // A row without a flag picture names its country in text; a known code shows the flag.
  std::map<std::string, std::string> codes;
  for (RankSlot* slot : panel->SLOTS())
    codes[slot->gameObject()->name()] =
        m_h->Label("UI/RankPanel/List/Content/Grid/" + slot->gameObject()->name() + "/Code");
  EXPECT_EQ(codes["1"], "") << "US has a flag, so its code is hidden";
  EXPECT_TRUE(eng::GameObject::Find("UI/RankPanel/List/Content/Grid/1/Flag"));
  EXPECT_EQ(codes["2"], "ZZ");
  EXPECT_FALSE(eng::GameObject::Find("UI/RankPanel/List/Content/Grid/2/Flag"));

  int lastTop = 1;
  // Seven rows starting at 494 end at 500, so the list is then at its end. The limit of 200 drags
  // keeps a list that has stopped moving from looping forever.
  for (int drag = 0; drag < 200 && panel->START_VIEW_RANK() < 494; ++drag) {
    m_h->Drag(640, 500, 640, 180, 8);
    m_h->Frames(20);
    ASSERT_GE(panel->START_VIEW_RANK(), lastTop) << "dragging up never goes back";
    lastTop = panel->START_VIEW_RANK();
    // Checked after each drag, so rows added while new pages arrive are noticed at once.
    ASSERT_EQ(RowObjects(), rows);
  }
  // The last drag may have started a load, and the final rows are complete only when it is done.
  m_h->RunUntil([&] { return !panel->IsLoading(); });
  const std::vector<int> shown = ShownRanks();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 500) << "the last entry is reached";
  EXPECT_EQ(panel->MAX_RANK(), 500);
  // The entries of all 20 pages of 25 are kept, although only a handful of rows show them.
  EXPECT_EQ(gRankManager::instance()->RANKS(1).size(), 500u);

  // At the end of a leaderboard that has nothing more, dragging on neither moves nor loads.
  const int top = panel->START_VIEW_RANK();
  m_h->Drag(640, 500, 640, 180, 8);
  m_h->Frames(30);
  EXPECT_EQ(panel->START_VIEW_RANK(), top);
  EXPECT_FALSE(panel->IsLoading());

  // Back to the top: the rows that left at the top come back with their ranks.
  for (int drag = 0; drag < 200 && panel->START_VIEW_RANK() > 1; ++drag) {
    m_h->Drag(640, 180, 640, 500, 8);
    m_h->Frames(20);
  }
  EXPECT_EQ(ShownRanks().front(), 1);
  EXPECT_EQ(RowObjects(), rows);
}

TEST_F(RankPanelTest, WithoutSignInTheButtonOnlyTellsThePlayer) {
  OpenLobby(10, 3, /*signInSucceeds=*/false);
  std::vector<std::string> notices;
  // The handler refers to the local vector, so it is removed by hand before the test ends.
  auto token = Notice::ActionStatusNotice.Subscribe([&](std::string s, float) { notices.push_back(std::move(s)); });
  PressRankButton();
  Notice::ActionStatusNotice.Unsubscribe(token);
  EXPECT_EQ(notices, std::vector<std::string>{"Please use after google login."});
  EXPECT_EQ(Panel(), nullptr) << "the panel stays hidden";
}

TEST_F(RankPanelTest, BackClosesThePanelBeforeLeaving) {
  // A rank of 40 lies beyond the 30 others, so they take ranks 1 to 30 without a gap. The player's
  // 99600 is below the last of them at 99700, which gives rank 31.
  OpenLobby(30, 40);
  PressRankButton();
  ASSERT_NE(Panel(), nullptr);
  m_h->RunUntil([&] { return !Panel()->IsLoading(); });
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Rank"), "31") << "the player is last, after the 30 others";
  m_h->Back();
  m_h->Frames(2);
  EXPECT_EQ(Panel(), nullptr);
  // Back has to be used up by the open panel; passed on to the lobby it could ask the application
  // to quit.
  EXPECT_FALSE(m_h->engine().quitRequested());
}

}  // namespace
}  // namespace tav
