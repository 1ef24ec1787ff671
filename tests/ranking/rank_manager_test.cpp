/*
 * Exercises the leaderboard manager against scripted game services, from building its table of
 * boards to loading pages and submitting scores. A test queues the page or report answer it wants,
 * calls the manager, and runs a frame so that the answer arrives before the results are read. The
 * manager is a shared instance with a single load status for its boards, so a request on one board
 * blocks the others until that status changes. Tests that load or report first go through
 * Connected(), which signs in and sets the country "KR" that ends up in the packed values.
 */
#include "ranking/rank_manager.h"

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/notice.h"
#include "data/prefs_manager.h"
#include "ranking/ranking_fixture.h"

namespace tav {
namespace {

using Status = gRankManager::eLoadStatus;
using eng::ScriptedGameServices;

class RankManagerTest : public test::RankingTest {};

// The version recorded at install picks the id of board 1: 10605 and 10608 give "Level_10605",
// while 10604, just below the limit, gives "Level". The special boards keep their ids whichever
// version was installed.
TEST_F(RankManagerTest, InitRankBuildsTheBoardsOfTheInstallVersion) {
  struct Case {
    int installVersion;
    const char* levelId;
  };
  for (const Case c : {Case{10608, "Level_10605"}, Case{10605, "Level_10605"}, Case{10604, "Level"}}) {
    SCOPED_TRACE(c.installVersion);
    ASSERT_TRUE(PrefsManager::INSTALL_APK_VERSION(c.installVersion));
    DataManager::instance()->SERVICE_USER_NAME("Robin");
    gRankManager& ranks = *gRankManager::instance();
    // Starts from a status other than None, so the check after InitRank proves that the rebuild
    // resets it.
    ranks.eLOADED_STATUS(Status::Request);
    ranks.InitRank();
    EXPECT_EQ(ranks.eLOADED_STATUS(), Status::None);

    struct Board {
      int no;
      std::string id;
      RankType type;
    };
    for (const Board& b : {Board{1, c.levelId, RankType::Score}, Board{11, "Special_11", RankType::Point},
                           Board{12, "Special_12", RankType::Point}, Board{31, "Special_31", RankType::Distance}}) {
      const gRankManager::cRank* rank = ranks.FindRank(b.no);
      ASSERT_NE(rank, nullptr) << b.no;
      EXPECT_EQ(rank->szId, b.id);
      EXPECT_EQ(rank->eType, b.type);
      EXPECT_EQ(ranks.GET_TYPE(b.no), b.type);
      EXPECT_EQ(rank->nInitValue, 0);
      EXPECT_EQ(rank->myInfo.strName, "Robin");
      EXPECT_EQ(rank->myInfo.nScore, 0);
      EXPECT_TRUE(ranks.IsEmptyRanks(b.no));
    }
    // Special game 21 keeps no leaderboard.
    EXPECT_EQ(ranks.FindRank(21), nullptr);
    // A number without a board is still answered: GET_TYPE falls back to Score and MY_RANK gives
    // an entry with an empty name rather than "Robin". Only FindRank tells that the board is
    // absent.
    EXPECT_EQ(ranks.GET_TYPE(21), RankType::Score);
    EXPECT_EQ(ranks.MY_RANK(21).strName, "");
  }
}

TEST_F(RankManagerTest, BoardIdsAreDeploymentSettings) {
  // The order matters here: the file has to exist before Config::Reload reads it, and the reload
  // has to come before InitRank gives the boards their ids.
  std::filesystem::create_directories(m_temp.path() / "config" / "tavrin");
  std::ofstream(m_temp.path() / "config" / "tavrin" / "config.json")
      << R"({"leaderboards": {"special_31": "CgkDistanceWeekly", "special_12": ""}})";
  Config::Reload();
  gRankManager& ranks = *gRankManager::instance();
  ranks.InitRank();
  EXPECT_EQ(ranks.FindRank(31)->szId, "CgkDistanceWeekly");
  EXPECT_EQ(ranks.FindRank(12)->szId, "Special_12");  // an empty id falls back to the shipped one
}

// Connected() is left out on purpose, so no sign-in has taken place. Stage_12 does have a board,
// which means the special score is held back by the missing sign-in and not by a missing board.
TEST_F(RankManagerTest, BeforeSignInNothingIsKnownOrReported) {
  gRankManager& ranks = *gRankManager::instance();
  ranks.SubmitScore(1, 100);
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_12);
  ranks.SubmitSpecialScore(200);
  // Gives a wrongly queued report the chance to go out before the list is checked.
  Frames(2);
  EXPECT_TRUE(m_services->reports.empty());
  EXPECT_FALSE(ranks.HasLeaderboards());
  EXPECT_EQ(ranks.GetTopScore(), 0);
  EXPECT_EQ(ranks.GetBestScore(), 0);
  EXPECT_FALSE(ranks.ReqRanking(1, 0));
  EXPECT_TRUE(m_services->loads.empty());
}

TEST_F(RankManagerTest, APageIsStoredByRankAndASecondRequestWaitsForIt) {
  gRankManager& ranks = Connected();
  // The third entry carries its raw value: -4663 is -5 * 1000 + 337, a negative number that
  // unpacking refuses. The own entry repeats Bo's rank and score, as the player may also appear in
  // the page itself.
  m_services->pages.push_back(
      ScriptedGameServices::Page({Entry(1, "Ann", 9000, "US"), Entry(2, "Bo", 4730, "KR"), {3, "Odd", "", -4663}},
                                 eng::PlayerEntry{2, *score_codec::Pack(4730, "KR"), "Level_10605"}));

  ASSERT_TRUE(ranks.ReqRanking(1, 0));
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Request);
  // Refused although it names another board, because the outstanding request for board 1 holds the
  // common status.
  EXPECT_FALSE(ranks.ReqRanking(11, 0));
  ASSERT_EQ(m_services->loads.size(), 1u);
  // This reference points into the list of loads, so it is read before the next request adds an
  // element to that list.
  const ScriptedGameServices::LoadRequest& first = m_services->loads[0];
  EXPECT_EQ(first.leaderboardId, "Level_10605");
  EXPECT_EQ(first.pageSize, gRankManager::LOAD_COUNT_AT_WIFI);
  EXPECT_EQ(first.userScope, eng::UserScope::Global);
  EXPECT_EQ(first.timeScope, eng::TimeScope::AllTime);
  // A start rank of 0 asks for the top of the board; the request further down starts at 3 and
  // continues instead.
  EXPECT_TRUE(first.top);

  Frames(1);
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Loaded);
  const auto& loaded = ranks.RANKS(1);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded.at(1).strName, "Ann");
  EXPECT_EQ(loaded.at(1).nScore, 9000);
  EXPECT_EQ(loaded.at(1).strCountry, "US");
  EXPECT_EQ(loaded.at(2).strCountry, "KR");
  // A value no packing can give keeps an empty country and no score.
  EXPECT_EQ(loaded.at(3).strName, "Odd");
  EXPECT_EQ(loaded.at(3).nScore, 0);
  EXPECT_EQ(loaded.at(3).strCountry, "");
  // Three entries are fewer than the page size asked for, which is how the manager knows that the
  // board has no more to give.
  EXPECT_TRUE(ranks.IsMaxDowned(0));
  EXPECT_EQ(ranks.GetLoadCount(), 3);
  EXPECT_EQ(ranks.MY_RANK(1).nRank, 2);
  EXPECT_EQ(ranks.MY_RANK(1).nScore, 4730);

  // Still Loaded: the rank view has not taken the page, yet a new request may start.
  m_services->pages.push_back(ScriptedGameServices::Page({Entry(3, "Cy", 4000, "JP")}, std::nullopt));
  ASSERT_TRUE(ranks.ReqRanking(1, 3));
  ASSERT_EQ(m_services->loads.size(), 2u);
  EXPECT_FALSE(m_services->loads[1].top);
  EXPECT_EQ(m_services->loads[1].pageSize, gRankManager::LOAD_COUNT_AT_WIFI);
  Frames(1);
  EXPECT_EQ(ranks.RANKS(1).at(3).strName, "Cy");  // replaced the entry of the same rank
  EXPECT_EQ(ranks.RANKS(1).size(), 3u);
  EXPECT_EQ(ranks.MY_RANK(1).nRank, 2);  // a later page leaves the own entry alone
}

// Board 31 is read by week, unlike board 1 with its all-time scope, and mobile data selects the
// smaller page size.
TEST_F(RankManagerTest, PageSizeFollowsTheNetworkAndScopeTheBoard) {
  gRankManager& ranks = Connected();
  // Overrides the local network set by the fixture, whose destructor removes the setting again.
  eng::SetNetworkKindForTesting(eng::NetworkKind::MobileData);
  std::vector<eng::LeaderboardEntry> full;
  // Fills the page exactly, the boundary case for detecting the end of a board.
  for (int i = 1; i <= gRankManager::LOAD_COUNT_AT_BASE; ++i) full.push_back(Entry(i, "P", 1000 - i, "DE"));
  m_services->pages.push_back(ScriptedGameServices::Page(full, std::nullopt));

  ASSERT_TRUE(ranks.ReqRanking(31, 0));
  ASSERT_EQ(m_services->loads.size(), 1u);
  EXPECT_EQ(m_services->loads[0].leaderboardId, "Special_31");
  EXPECT_EQ(m_services->loads[0].pageSize, gRankManager::LOAD_COUNT_AT_BASE);
  EXPECT_EQ(m_services->loads[0].timeScope, eng::TimeScope::Week);
  Frames(1);
  // A full page cannot show that the board ends here, so more may still be loaded.
  EXPECT_FALSE(ranks.IsMaxDowned(0));
  EXPECT_EQ(ranks.GetLoadCount(), gRankManager::LOAD_COUNT_AT_BASE);
  EXPECT_EQ(ranks.RANKS(31).size(), full.size());
}

TEST_F(RankManagerTest, OwnEntryOfTheTopPage) {
  struct Case {
    const char* name;
    std::optional<eng::PlayerEntry> own;
    int rank;
    std::int64_t score;
    const char* country;
  };
  // A missing entry and a rank of -1 both leave rank 0 and no country. With rank 7 and value 0 the
  // rank is kept and the country is the player's own "KR"; unpacking that 0 would have given "AA".
  // A packed value brings its own country, here "JP", even though the player's is "KR".
  const Case cases[] = {
      {"none", std::nullopt, 0, 0, ""},
      {"no rank", eng::PlayerEntry{-1, 0, "Special_11"}, 0, 0, ""},
      {"no value", eng::PlayerEntry{7, 0, "Special_11"}, 7, 0, "KR"},
      {"packed", eng::PlayerEntry{3, *score_codec::Pack(4730, "JP"), "Special_11"}, 3, 4730, "JP"},
  };
  gRankManager& ranks = Connected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the boards so that the own entry of the previous case cannot satisfy this one.
    ranks.InitRank();
    m_services->pages.push_back(ScriptedGameServices::Page({Entry(1, "Ann", 5000, "US")}, c.own));
    ASSERT_TRUE(ranks.ReqRanking(11, 0));
    Frames(1);
    ASSERT_EQ(ranks.eLOADED_STATUS(), Status::Loaded);
    const cUser& me = ranks.MY_RANK(11);
    EXPECT_EQ(me.nRank, c.rank);
    EXPECT_EQ(me.nScore, c.score);
    EXPECT_EQ(me.strCountry, c.country);
    EXPECT_EQ(me.strName, "Player");
    ranks.ClearMyRank(11);
    EXPECT_EQ(ranks.MY_RANK(11).nRank, 0);
  }
}

// After a failed page the status stays at Request, so further requests are refused until a caller
// sets it back. Code that waits for Loaded has to allow for this.
TEST_F(RankManagerTest, AFailedLoadLeavesTheRequestOutstanding) {
  gRankManager& ranks = Connected();
  m_services->pages.push_back(ScriptedGameServices::MissingPage("offline"));
  ASSERT_TRUE(ranks.ReqRanking(1, 0));
  Frames(1);
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Request);
  EXPECT_TRUE(ranks.IsEmptyRanks(1));
  EXPECT_FALSE(ranks.ReqRanking(1, 0));

  // The rank view sets the status back; a board the client cannot open refuses the next request.
  ranks.eLOADED_STATUS(Status::None);
  m_services->refusedLeaderboards.insert("Special_12");
  EXPECT_FALSE(ranks.ReqRanking(12, 0));
  // The status moves to Request even when the client refuses the board and ReqRanking returns
  // false, so the caller has to set it back in this case too.
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Request);
  EXPECT_EQ(m_services->loads.size(), 1u);
}

TEST_F(RankManagerTest, APageOfAnAbandonedRequestIsDropped) {
  gRankManager& ranks = Connected();
  // No page is queued, so the request stays pending and can be answered by hand later.
  ASSERT_TRUE(ranks.ReqRanking(1, 0));  // never answered in time
  ranks.eLOADED_STATUS(Status::None);
  ASSERT_TRUE(ranks.ReqRanking(11, 0));
  ASSERT_EQ(m_services->pendingLoads(), 2u);

  // The oldest pending request is answered first, so this page belongs to board 1. It must neither
  // be stored there nor pass for the answer board 11 is waiting for, hence the status is still
  // Request.
  m_services->DeliverPage(ScriptedGameServices::Page({Entry(1, "Late", 50000, "US")}, std::nullopt));
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Request);
  EXPECT_TRUE(ranks.IsEmptyRanks(1));
  EXPECT_TRUE(ranks.IsEmptyRanks(11));

  m_services->DeliverPage(ScriptedGameServices::Page({Entry(1, "Now", 3000, "FR")}, std::nullopt));
  EXPECT_EQ(ranks.eLOADED_STATUS(), Status::Loaded);
  ASSERT_EQ(ranks.RANKS(11).size(), 1u);
  EXPECT_EQ(ranks.RANKS(11).at(1).strName, "Now");
  EXPECT_TRUE(ranks.IsEmptyRanks(1));
}

TEST_F(RankManagerTest, SubmitScoreReportsThePackedValueOnlyWhenItMay) {
  struct Case {
    const char* name;
    int rankNo;
    std::int64_t score;
    bool adminView;
    std::optional<ScriptedGameServices::ReportAnswer> answer;  // nothing: no report expected
    std::int64_t myScoreAfter;
    const char* notice;
  };
  // Just the first two cases reach the services. A score above MAX_PACKED_SCORE is dropped because
  // it has no packed form, and the admin view replaces the report with a notice. The own score
  // changes only once the report is accepted, so "rejected" leaves it at 0.
  const Case cases[] = {
      {"accepted", 1, 4730, false, ScriptedGameServices::ReportAnswer{true, {}}, 4730, ""},
      {"rejected", 1, 4730, false, ScriptedGameServices::ReportAnswer{false, "quota"}, 0, ""},
      {"negative", 1, -1, false, std::nullopt, 0, ""},
      {"no board", 21, 4730, false, std::nullopt, 0, ""},
      {"too large", 1, score_codec::MAX_PACKED_SCORE + 1, false, std::nullopt, 0, ""},
      {"admin view", 1, 4730, true, std::nullopt, 0, "Admin : Don't Submit Score to leaderboard."},
  };
  gRankManager& ranks = Connected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the own score back to 0, since the accepted case would otherwise leave 4730 behind for
    // the cases after it.
    ranks.InitRank();
    (void)ranks.IsNeedDownload(1);
    m_services->reports.clear();
    if (c.answer) m_services->reportAnswers.push_back(*c.answer);
    Global::IS_ADMIN_VIEW(c.adminView);
    std::vector<std::string> notices;
    // Declared after notices and therefore destroyed before it, so the handler does not outlive
    // the vector it refers to.
    eng::EventSubscription sub{Notice::ActionStatusNotice, Notice::ActionStatusNotice.Subscribe(
                                                               [&](std::string s, float) { notices.push_back(s); })};

    ranks.SubmitScore(c.rankNo, c.score);
    Frames(1);
    if (c.answer) {
      ASSERT_EQ(m_services->reports.size(), 1u);
      EXPECT_EQ(m_services->reports[0].leaderboardId, "Level_10605");
      // With the country "KR" a score of 4730 is reported as 4730 * 1000 + 337 = 4730337.
      EXPECT_EQ(m_services->reports[0].value, c.score * 1000 + 337);
    } else {
      EXPECT_TRUE(m_services->reports.empty());
    }
    EXPECT_EQ(ranks.MY_RANK(1).nScore, c.myScoreAfter);
    // For SubmitScore the flag follows the answer of the services, so it is read after the frame.
    // SubmitSpecialScore sets it without waiting.
    EXPECT_EQ(ranks.SUBMIT_BEST(), c.answer && c.answer->success);
    EXPECT_EQ(notices, *c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
  }
}

TEST_F(RankManagerTest, ASubmittedScoreAsksForANewDownloadOnce) {
  gRankManager& ranks = Connected();
  m_services->pages.push_back(ScriptedGameServices::Page({Entry(1, "Ann", 5000, "US")}, std::nullopt));
  EXPECT_TRUE(ranks.IsNeedDownload(1));  // nothing loaded
  ASSERT_TRUE(ranks.ReqRanking(1, 0));
  Frames(1);
  EXPECT_FALSE(ranks.IsNeedDownload(1));
  ranks.SubmitScore(1, 10);
  Frames(1);
  // The first call after an accepted score answers true and uses up the request; the second finds
  // the board up to date. A caller that ignores the result loses the hint to reload.
  EXPECT_TRUE(ranks.IsNeedDownload(1));
  EXPECT_FALSE(ranks.IsNeedDownload(1));
}

// The stage chosen in GameSettings decides which board the score goes to and which board the top
// and best scores are read from.
TEST_F(RankManagerTest, SpecialScoreGoesToTheSelectedGameAndShowsANewTopAtOnce) {
  gRankManager& ranks = Connected();
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_12);
  m_services->pages.push_back(ScriptedGameServices::Page({Entry(1, "Ann", 5000, "US"), Entry(2, "Bo", 4000, "KR")},
                                                         eng::PlayerEntry{2, *score_codec::Pack(4000, "KR"), ""}));
  ASSERT_TRUE(ranks.ReqRanking(12, 0));
  Frames(1);
  ranks.eLOADED_STATUS(Status::None);
  EXPECT_EQ(ranks.GetTopScore(), 5000);
  EXPECT_EQ(ranks.GetBestScore(), 4000);
  (void)ranks.IsNeedDownload(12);

  // 4500 beats the player's own 4000 but not the 5000 at the top, so the top score stays as it
  // was.
  ranks.SubmitSpecialScore(4500);  // no new top
  EXPECT_EQ(ranks.GetTopScore(), 5000);
  EXPECT_TRUE(ranks.SUBMIT_BEST());  // at once, before the report is answered
  ranks.SubmitSpecialScore(6000);
  // A score above the top raises the stored score of rank 1 before any frame has run. Name and
  // country of that entry remain Ann's until a page is loaded again.
  EXPECT_EQ(ranks.GetTopScore(), 6000);
  EXPECT_EQ(ranks.RANKS(12).at(1).strName, "Ann");
  EXPECT_EQ(ranks.RANKS(12).at(1).strCountry, "US");
  Frames(1);
  ASSERT_EQ(m_services->reports.size(), 2u);
  EXPECT_EQ(m_services->reports[1].leaderboardId, "Special_12");
  // 6000 * 1000 + 337, with the country of the player and not the "US" of the entry whose score
  // was raised.
  EXPECT_EQ(m_services->reports[1].value, 6000337);
  EXPECT_EQ(ranks.GetBestScore(), 6000);

  // Special game 21 keeps no board.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
  EXPECT_EQ(ranks.GetTopScore(), 0);
  EXPECT_EQ(ranks.GetBestScore(), 0);
}

}  // namespace
}  // namespace tav
