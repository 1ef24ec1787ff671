/*
 * Runs the local leaderboards on a SQLite file in a temporary folder, with a settable clock that
 * decides which week a score belongs to. Sign-in, reports and page loads answer through the
 * engine's main queue, so the fixture's helpers make the call, drain the queue and hand back the
 * answer. Scores for other players are written directly, without a drain. Further tests reopen,
 * damage or lock the file to see that scores outlive the service object.
 */
#include "platform/services/local_game_services.h"

#include <gtest/gtest.h>

#include <optional>

#include <sqlite3.h>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "platform/device/clock.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using eng::LeaderboardEntry;
using eng::TimeScope;
using eng::UserScope;

// Pass real calendar dates only, as the result is dereferenced unchecked. The default of noon
// keeps plain dates clear of midnight, where weeks change.
eng::DateTime Date(int y, int m, int d, int hour = 12) { return *eng::DateTime::FromParts(y, m, d, hour, 0, 0); }

class LocalLeaderboardTest : public testing::Test {
 protected:
  LocalLeaderboardTest() { Open(); }

  // Calling this again acts as a restart on the same file. The old service is reset first;
  // otherwise the new one would be built while the old still had the database open.
  void Open() {
    m_services.reset();
    eng::LocalGameServicesSettings s;
    s.database = m_dir.path() / "leaderboards.db";
    s.playerName = "Me";
    s.playerId = "me";
    m_services = std::make_unique<eng::LocalGameServices>(s, &m_clock);
  }
  bool SignIn() {
    std::optional<bool> ok;
    m_services->SignIn([&](bool success, const std::string&) { ok = success; });
    m_engine.mainQueue().Drain();
    // No answer at all counts as a failed sign-in.
    return ok.value_or(false);
  }
  std::pair<bool, std::string> Report(std::string_view id, int64_t value) {
    std::optional<std::pair<bool, std::string>> answer;
    m_services->ReportScore(id, value, [&](bool ok, const std::string& e) { answer = {ok, e}; });
    // The callback must not run inside ReportScore itself. It writes to a local of this function,
    // so the queue is drained before returning.
    EXPECT_FALSE(answer.has_value());
    m_engine.mainQueue().Drain();
    return answer.value_or(std::pair{false, std::string("no answer")});
  }
  // Fetches the first page or the one after the last page loaded. If no answer comes, a default
  // page is returned.
  eng::ScorePage Load(eng::Leaderboard& board, bool top) {
    std::optional<eng::ScorePage> page;
    auto done = [&](const eng::ScorePage& p) { page = p; };
    top ? board.LoadTop(done) : board.LoadNext(done);
    EXPECT_FALSE(page.has_value());
    m_engine.mainQueue().Drain();
    return page.value_or(eng::ScorePage{});
  }
  static std::vector<std::pair<int, std::string>> Ranks(const eng::ScorePage& page) {
    std::vector<std::pair<int, std::string>> out;
    // A page without a list makes value() throw, so a failed load can't pass for an empty board.
    for (const LeaderboardEntry& e : page.entries.value()) out.emplace_back(e.rank, e.playerId);
    return out;
  }

  tav::test::TempDir m_dir;
  eng::Engine m_engine;
  eng::SettableLocalClock m_clock{Date(2026, 1, 7)};  // a Wednesday
  // Declared last and so destroyed first, while the clock it points to, the engine and the folder
  // still exist.
  std::unique_ptr<eng::LocalGameServices> m_services;
};

TEST_F(LocalLeaderboardTest, PagesRankHigherValuesFirstWithTheOwnEntry) {
  ASSERT_TRUE(SignIn());
  ASSERT_TRUE(m_services->ReportScoreAs("Level_10605", "ann", "Ann", 500));
  ASSERT_TRUE(m_services->ReportScoreAs("Level_10605", "bob", "Bob", 900));
  ASSERT_TRUE(m_services->ReportScoreAs("Level_10605", "cat", "Cat", 700));
  ASSERT_TRUE(m_services->ReportScoreAs("Level_10605", "dan", "Dan", 700));  // ties with Cat, later
  ASSERT_TRUE(m_services->ReportScoreAs("Level_10605", "ann", "Ann", 100));  // lower: best stays
  EXPECT_TRUE(Report("Level_10605", 600).first);

  auto board = m_services->CreateLeaderboard("Level_10605", 2, UserScope::Global, TimeScope::AllTime);
  ASSERT_NE(board, nullptr);
  auto top = Load(*board, true);
  using R = std::vector<std::pair<int, std::string>>;
  // The full order is bob 900, cat 700, dan 700, me 600, ann 500: on a tie the earlier score ranks
  // higher. With two to a page, the own entry comes along at rank 4 though it isn't among the
  // rows.
  EXPECT_EQ(Ranks(top), (R{{1, "bob"}, {2, "cat"}}));
  EXPECT_EQ(top.entries->at(0).displayName, "Bob");
  EXPECT_EQ(top.entries->at(0).value, 900);
  ASSERT_TRUE(top.own.has_value());
  EXPECT_EQ(top.own->rank, 4);
  EXPECT_EQ(top.own->value, 600);
  EXPECT_EQ(top.own->leaderboardId, "Level_10605");

  EXPECT_EQ(Ranks(Load(*board, false)), (R{{3, "dan"}, {4, "me"}}));
  auto last = Load(*board, false);
  EXPECT_EQ(Ranks(last), (R{{5, "ann"}}));  // shorter than asked: the end
  EXPECT_EQ(last.entries->at(0).value, 500);
  // Past the end the list is present but empty; a missing list means the load failed.
  EXPECT_TRUE(Load(*board, false).entries->empty());
  EXPECT_EQ(Ranks(Load(*board, true)), (R{{1, "bob"}, {2, "cat"}}));  // the top page starts over
}

TEST_F(LocalLeaderboardTest, WeeklyScopeKeepsOnlyThisIsoWeek) {
  ASSERT_TRUE(SignIn());
  ASSERT_TRUE(m_services->ReportScoreAs("Special_11", "ann", "Ann", 800));
  EXPECT_TRUE(Report("Special_11", 300).first);
  m_clock.Set(Date(2026, 1, 11, 23));  // Sunday night: same week
  ASSERT_TRUE(m_services->ReportScoreAs("Special_11", "bob", "Bob", 200));
  m_clock.Set(Date(2026, 1, 12, 0));  // Monday: a new week
  ASSERT_TRUE(m_services->ReportScoreAs("Special_11", "cat", "Cat", 100));
  // Below bob's 200 from the week before, yet it must be stored as his best of the new week.
  ASSERT_TRUE(m_services->ReportScoreAs("Special_11", "bob", "Bob", 50));

  auto weekly = m_services->CreateLeaderboard("Special_11", 25, UserScope::Global, TimeScope::Week);
  auto allTime = m_services->CreateLeaderboard("Special_11", 25, UserScope::Global, TimeScope::AllTime);
  using R = std::vector<std::pair<int, std::string>>;
  auto week = Load(*weekly, true);
  EXPECT_EQ(Ranks(week), (R{{1, "cat"}, {2, "bob"}}));
  EXPECT_EQ(week.entries->at(1).value, 50);  // this week's best, not the all-time best
  ASSERT_TRUE(week.own.has_value());
  EXPECT_EQ(week.own->rank, -1);  // no score this week
  EXPECT_EQ(week.own->value, 0);
  // All time, bob counts with his 200, which puts him above cat's 100.
  EXPECT_EQ(Ranks(Load(*allTime, true)), (R{{1, "ann"}, {2, "me"}, {3, "bob"}, {4, "cat"}}));

  // The board made earlier follows the clock at each load, and the first week's scores are still
  // kept: ann 800, me 300, bob 200.
  m_clock.Set(Date(2026, 1, 10));  // back in the first week
  EXPECT_EQ(Ranks(Load(*weekly, true)), (R{{1, "ann"}, {2, "me"}, {3, "bob"}}));
}

TEST_F(LocalLeaderboardTest, ScoresSurviveAReopen) {
  ASSERT_TRUE(SignIn());
  EXPECT_TRUE(Report("Special_31", 1234).first);
  // The new service starts signed out, so the test signs in again before reading.
  Open();
  ASSERT_TRUE(SignIn());
  auto board = m_services->CreateLeaderboard("Special_31", 10, UserScope::Global, TimeScope::AllTime);
  auto page = Load(*board, true);
  ASSERT_EQ(page.entries->size(), 1u);
  EXPECT_EQ(page.entries->at(0).value, 1234);
  EXPECT_EQ(page.own->rank, 1);
}

TEST_F(LocalLeaderboardTest, SignedOutReportsFailAndPagesCarryNoList) {
  EXPECT_TRUE(m_services->localPlayer().has_value());
  EXPECT_FALSE(m_services->localPlayer()->signedIn);
  EXPECT_EQ(m_services->localPlayer()->displayName, "Me");
  auto [ok, error] = Report("Level", 10);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(error.empty());
  // A board can be created while signed out; only loading it fails, with an error text and no
  // list.
  auto board = m_services->CreateLeaderboard("Level", 10, UserScope::Global, TimeScope::AllTime);
  auto page = Load(*board, true);
  EXPECT_FALSE(page.entries.has_value());
  EXPECT_FALSE(page.error.empty());

  ASSERT_TRUE(SignIn());
  EXPECT_TRUE(m_services->localPlayer()->signedIn);
}

// Nobody is signed in here, but that alone doesn't prevent creating a board, so each null comes
// from the arguments: an empty id, an id with forbidden characters, a page size of zero, or the
// friends-only scope.
TEST_F(LocalLeaderboardTest, RefusedViews) {
  EXPECT_EQ(m_services->CreateLeaderboard("", 10, UserScope::Global, TimeScope::AllTime), nullptr);
  EXPECT_EQ(m_services->CreateLeaderboard("x'; DROP TABLE scores;--", 10, UserScope::Global, TimeScope::AllTime),
            nullptr);
  EXPECT_EQ(m_services->CreateLeaderboard("Level", 0, UserScope::Global, TimeScope::AllTime), nullptr);
  EXPECT_EQ(m_services->CreateLeaderboard("Level", 10, UserScope::FriendsOnly, TimeScope::AllTime), nullptr);
}

TEST_F(LocalLeaderboardTest, SignInOutcomesFollowTheSettings) {
  eng::LocalGameServicesSettings s;
  s.database = m_dir.path() / "other.db";
  s.signInSucceeds = false;
  s.signInError = "declined";
  eng::LocalGameServices declined(s);
  std::optional<std::string> error;
  // A success would store an empty text and so fail the comparison below.
  declined.SignIn([&](bool ok, const std::string& e) { error = ok ? "" : e; });
  m_engine.mainQueue().Drain();
  EXPECT_EQ(error, "declined");
  EXPECT_FALSE(declined.localPlayer()->signedIn);

  s.available = false;
  eng::LocalGameServices none(s);
  EXPECT_FALSE(none.IsAvailable());
  EXPECT_FALSE(none.localPlayer().has_value());
}

TEST_F(LocalLeaderboardTest, DamagedFileIsMovedAsideAndAFreshOneStarts) {
  // The service lets go of the database before the file is overwritten with bytes that are no
  // SQLite database.
  m_services.reset();
  ASSERT_TRUE(eng::WriteFileAtomic(m_dir.path() / "leaderboards.db", std::string(4096, 'z')));
  Open();
  EXPECT_TRUE(m_services->IsAvailable());
  ASSERT_TRUE(SignIn());
  EXPECT_TRUE(Report("Level", 5).first);
  int aside = 0;
  for (auto& e : fs::directory_iterator(m_dir.path()))
    aside += e.path().filename().string().starts_with("leaderboards.db.broken-");
  // The damaged file is kept under a new name, not deleted, and exactly once.
  EXPECT_EQ(aside, 1);
}

// Another process holding the file is no damage: the file stays, with its scores.
TEST_F(LocalLeaderboardTest, LockedFileIsLeftAlone) {
  ASSERT_TRUE(SignIn());
  ASSERT_TRUE(Report("Level", 7).first);
  // Our own connection has to close first, or the other one might not get its exclusive lock.
  m_services.reset();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((m_dir.path() / "leaderboards.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                         "INSERT INTO leaderboards(id) VALUES('held')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    eng::LocalGameServicesSettings s;
    s.database = m_dir.path() / "leaderboards.db";
    s.playerId = "me";
    // A short wait, so that opening gives up on the lock quickly.
    s.busyTimeout = std::chrono::milliseconds(50);
    // Constructing and destroying the service is the whole step: it meets the lock while opening
    // and must not treat that as damage.
    eng::LocalGameServices blocked(s, &m_clock);
  }
  // Undoes the inserted row and frees the lock, so the service can open the file again below.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (auto& e : fs::directory_iterator(m_dir.path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("leaderboards.db.broken-")) << e.path();
  Open();
  ASSERT_TRUE(SignIn());
  auto board = m_services->CreateLeaderboard("Level", 10, UserScope::Global, TimeScope::AllTime);
  const eng::ScorePage page = Load(*board, true);
  ASSERT_TRUE(page.entries.has_value());
  EXPECT_EQ(Ranks(page), (std::vector<std::pair<int, std::string>>{{1, "me"}}));
}

// An ISO week runs from Monday to Sunday and belongs to the year that holds its Thursday. The week
// of Sunday 3 January 2021 has its Thursday on 31 December 2020, so it is 2020-W53; Monday 30
// December 2024 leads to Thursday 2 January 2025, so it is 2025-W01.
TEST(IsoWeek, KeysFollowIsoRules) {
  EXPECT_EQ(eng::IsoWeekKey(Date(2021, 1, 3)), "2020-W53");  // a Sunday still in the old year's week
  EXPECT_EQ(eng::IsoWeekKey(Date(2021, 1, 4)), "2021-W01");
  EXPECT_EQ(eng::IsoWeekKey(Date(2024, 12, 30)), "2025-W01");
  EXPECT_EQ(eng::IsoWeekKey(Date(2026, 1, 7)), "2026-W02");
}

}  // namespace
