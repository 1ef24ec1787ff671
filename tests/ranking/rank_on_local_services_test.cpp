// The leaderboard manager against the local game services: reports from several players read
// back in pages, in order, in the scope of each board.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/define.h"
#include "data/data_manager.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "platform/core/engine.h"
#include "platform/device/network.h"
#include "platform/services/local_game_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/rank_manager.h"
#include "ranking/score_codec.h"

namespace tav {
namespace {

using Status = gRankManager::eLoadStatus;

class RankOnLocalServicesTest : public test::PlayerDataTest {
 protected:
  RankOnLocalServicesTest() {
    m_engine.CreateScene("Test");
    eng::SetNetworkKindForTesting(eng::NetworkKind::MobileData);  // pages of 10
    EXPECT_TRUE(PrefsManager::INSTALL_APK_VERSION(Define::BUNDLE_VERSION));
    eng::LocalGameServicesSettings settings;
    settings.database = m_temp.path() / "leaderboards" / "boards.db";
    settings.playerName = "Me";
    settings.playerId = "me";
    auto services = std::make_unique<eng::LocalGameServices>(settings, &m_boardClock);
    m_local = services.get();
    eng::Services::Install(std::move(services));
  }
  ~RankOnLocalServicesTest() override {
    eng::Services::Reset();
    eng::SetNetworkKindForTesting(std::nullopt);
  }

  void ReportAs(const char* board, const std::string& id, std::int64_t score, const char* country) {
    ASSERT_TRUE(m_local->ReportScoreAs(board, id, "Name " + id, *score_codec::Pack(score, country)));
  }

  // Loads one page and hands it back as the rank view does.
  void LoadPage(gRankManager& ranks, int rankNo, int startRank) {
    ASSERT_TRUE(ranks.ReqRanking(rankNo, startRank));
    m_engine.Frame();
    ASSERT_EQ(ranks.eLOADED_STATUS(), Status::Loaded);
    ranks.eLOADED_STATUS(Status::None);
  }

  eng::SettableLocalClock m_boardClock{test::At(2024, 3, 6, 12, 0)};  // a Wednesday
  eng::Engine m_engine;
  eng::LocalGameServices* m_local = nullptr;
};

TEST_F(RankOnLocalServicesTest, PagesFollowEachOtherInRankOrderAndScope) {
  const char* countries[] = {"US", "DE", "JP", "FR"};
  ReportAs("Level_10605", "old", 99999, "GB");  // last week
  ReportAs("Special_11", "old", 99999, "GB");
  m_boardClock.Advance(7 * 24 * 3600);
  for (int i = 1; i <= 22; ++i) ReportAs("Level_10605", fmt::format("p{:02}", i), 1000 + 10 * i, countries[i % 4]);
  for (int i = 1; i <= 3; ++i) ReportAs("Special_11", fmt::format("p{:02}", i), 500 * i, countries[i % 4]);

  GameServiceManager* manager = GameServiceManager::instance();
  for (int i = 0; i < 10 && !manager->IS_CONNECTED(); ++i) m_engine.Frame();
  ASSERT_TRUE(manager->IS_CONNECTED());
  DataManager::instance()->COUNTRY_CODE("KR");
  gRankManager& ranks = *gRankManager::instance();
  ranks.SubmitScore(1, 1115);  // between p11 (1110) and p12 (1120)
  m_engine.Frame();
  ASSERT_TRUE(ranks.SUBMIT_BEST());

  // All time: the 22 players, last week's and me; 24 entries in pages of 10, 10 and 4.
  LoadPage(ranks, 1, 0);
  EXPECT_EQ(ranks.RANKS(1).size(), 10u);
  EXPECT_FALSE(ranks.IsMaxDowned(0));
  const cUser& me = ranks.MY_RANK(1);
  EXPECT_EQ(me.nRank, 13);  // old, then p22 … p12
  EXPECT_EQ(me.nScore, 1115);
  EXPECT_EQ(me.strCountry, "KR");
  LoadPage(ranks, 1, 11);
  EXPECT_FALSE(ranks.IsMaxDowned(0));
  LoadPage(ranks, 1, 21);
  EXPECT_TRUE(ranks.IsMaxDowned(0));
  EXPECT_EQ(ranks.GetLoadCount(), 4);

  const auto& all = ranks.RANKS(1);
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all.begin()->first, 1);
  EXPECT_EQ(all.rbegin()->first, 24);
  EXPECT_EQ(all.at(1).strName, "Name old");
  EXPECT_EQ(all.at(1).nScore, 99999);
  EXPECT_EQ(all.at(1).strCountry, "GB");
  EXPECT_EQ(all.at(13).strName, "Me");
  EXPECT_EQ(all.at(13).strCountry, "KR");
  EXPECT_EQ(all.at(24).strName, "Name p01");
  EXPECT_EQ(all.at(24).nScore, 1010);
  EXPECT_EQ(all.at(24).strCountry, "DE");
  for (auto it = std::next(all.begin()); it != all.end(); ++it) {
    EXPECT_LT(it->second.nScore, std::prev(it)->second.nScore) << "rank " << it->first;
  }

  // This week only: last week's best is not on the weekly board.
  LoadPage(ranks, 11, 0);
  const auto& week = ranks.RANKS(11);
  ASSERT_EQ(week.size(), 3u);
  EXPECT_EQ(week.at(1).strName, "Name p03");
  EXPECT_EQ(week.at(1).nScore, 1500);
  EXPECT_EQ(week.at(3).nScore, 500);
  EXPECT_TRUE(ranks.IsMaxDowned(0));
  EXPECT_EQ(ranks.MY_RANK(11).nRank, 0);  // I have no weekly entry
}

TEST_F(RankOnLocalServicesTest, APageBeforeWhatWasReadComesFromTheRankAskedFor) {
  for (int i = 1; i <= 40; ++i) ReportAs("Level_10605", fmt::format("p{:02}", i), 1000 + 10 * i, "US");
  GameServiceManager* manager = GameServiceManager::instance();
  for (int i = 0; i < 10 && !manager->IS_CONNECTED(); ++i) m_engine.Frame();
  ASSERT_TRUE(manager->IS_CONNECTED());
  gRankManager& ranks = *gRankManager::instance();
  LoadPage(ranks, 1, 0);
  EXPECT_TRUE(ranks.CanLoadFrom(1));
  LoadPage(ranks, 1, 10);
  LoadPage(ranks, 1, 20);

  // A start of 4 brings ranks 5 … 14 again rather than the page after 30; a start of 30 then
  // brings 31 … 40, not the page after 14.
  LoadPage(ranks, 1, 4);
  EXPECT_EQ(ranks.RANKS(1).size(), 30u);
  EXPECT_EQ(ranks.RANKS(1).at(5).strName, "Name p36");
  LoadPage(ranks, 1, 30);
  EXPECT_EQ(ranks.RANKS(1).size(), 40u) << "a start past where the handle stopped";
  EXPECT_EQ(ranks.RANKS(1).at(40).strName, "Name p01");
}

}  // namespace
}  // namespace tav
