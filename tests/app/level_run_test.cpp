// A whole headless run of the real binary through the start-up into stage 1 and on to its win:
// every persistent manager is live, so the win reaches the local leaderboard and the analytics
// lines carry the player's identity.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/prefs_manager.h"
#include "platform/core/resources.h"
#include "platform/store/settings_store.h"
#include "support/harness.h"

namespace {

struct Score {
  std::string leaderboard, period, name;
  std::int64_t value = 0;
};

// A database that won't open or a query that can't be prepared gives an empty list, so the
// caller's size check is what fails. Fields are filled by position, so the SELECT's column order
// must match Score.
std::vector<Score> ReadScores(const std::filesystem::path& db) {
  std::vector<Score> out;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails, and it has to be released here too.
    sqlite3_close(handle);
    return out;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(handle, "SELECT leaderboard, period, name, value FROM scores", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Copied at once, since SQLite's pointer is good only until the next step or the finalize.
      auto text = [&](int i) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))); };
      out.push_back({text(0), text(1), text(2), sqlite3_column_int64(stmt, 3)});
    }
  }
  // The statement goes first: SQLite refuses to close a connection that still has one open.
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  return out;
}

TEST(LevelRunTest, AWonStageOneReachesTheLevelBoardAndAnalyticsKnowThePlayer) {
  tav::test::TempDir dir;
  const auto data = dir.path() / "data";
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + data.string() +
                          " --scene LevelGame --stage 1 --autoplay --seconds 10 >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;

  eng::SettingsStore prefs;
  ASSERT_TRUE(prefs.Open(data / "prefs.db"));
  const int best = prefs.GetInt(std::string(tav::PrefsManager::KEY_USER_STAGE_SCORE_) + "1");
  prefs.Close();
  ASSERT_GT(best, 0) << "stage 1 was not won";

  // The level board: the summed bests (stage 1 alone), packed with country 0, all time and week.
  const std::vector<Score> scores = ReadScores(data / "leaderboards.db");
  ASSERT_EQ(scores.size(), 2u);
  for (const Score& s : scores) {
    EXPECT_EQ(s.leaderboard, "Level_10605") << "a new install records its own version";
    // Widened before multiplying so that a large best can't overflow an int; a best of 4200 gives
    // 4200000.
    EXPECT_EQ(s.value, std::int64_t{best} * 1000) << s.period;
    EXPECT_FALSE(s.name.empty());
  }

  const auto lines = eng::ReadFile(data / "analytics.jsonl");
  ASSERT_TRUE(lines);
  ASSERT_FALSE(lines->empty());
  size_t at = 0;
  bool levelUp = false;
  while (at < lines->size()) {
    const size_t end = lines->find('\n', at);
    const auto line = nlohmann::json::parse(lines->substr(at, end - at));
    // A last line without a newline ends the walk at the size; with one, end + 1 equals the size,
    // so no empty string is parsed. For "a\nb", `at` goes 0, 2, 3.
    at = end == std::string::npos ? lines->size() : end + 1;
    EXPECT_TRUE(line["userId"].is_string()) << line.dump();
    EXPECT_EQ(line["userProperties"]["sign_up_method"], "Google") << line.dump();
    EXPECT_EQ(line["userProperties"]["level"], "1") << "the level when the cloud client started";
    // A later Level_409 line overwrites the verdict of an earlier one.
    if (line["event"] == "Level_409") levelUp = line["values"] == nlohmann::json::parse(R"([["Stage",1]])");
  }
  EXPECT_TRUE(levelUp) << *lines;
}

}  // namespace
