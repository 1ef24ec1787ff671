// The balloon game and the distance shot as a player meets them: the binary, headless, driven by
// an input script from the scene's start to its result panel; and the shot search that found the
// distance shot's script, run again over a narrow grid.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/special_autoplay.h"
#include "platform/core/resources.h"
#include "ranking/score_codec.h"
#include "support/harness.h"

namespace tav::test {
namespace {

namespace fs = std::filesystem;

// The folder of input scripts, under a test data path set by the build.
const fs::path kScripts = fs::path(TAVRIN_TEST_DATA) / "special";

// Runs the game binary as a process of its own, so nothing can be asked of its objects directly.
// What a test learns comes from two things left in the temporary directory: the JSON dump of the
// scene at the end and the leaderboard database.
class SpecialGamesPlay : public ::testing::Test {
 protected:
  // Builds one command line, waits for the process to end and parses its dump. A crash, a nonzero
  // exit code or an unreadable dump gives no value, so callers assert on the result before using
  // it.
  std::optional<nlohmann::json> Play(const std::string& scene, const std::string& script, double seconds) {
    const fs::path dump = m_temp.path() / "dump.json";
    const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + m_temp.path().string() +
                            " --scene " + scene + " --input " + (kScripts / script).string() + " --seconds " +
                            std::to_string(seconds) + " --dump " + dump.string() + " >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    // The exit code means something only if the process ended by itself; one killed by a signal
    // fails the first check.
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return std::nullopt;
    const auto text = eng::ReadFile(dump);
    if (!text) return std::nullopt;
    return nlohmann::json::parse(*text);
  }

  // Returns a pointer into the caller's dump, valid only as long as that dump lives, or null when
  // the scene or path is not in it.
  static const nlohmann::json* Object(const nlohmann::json& dump, const std::string& scene, const std::string& path) {
    for (const auto& s : dump["scenes"])
      if (s["name"] == scene)
        for (const auto& o : s["objects"])
          if (o["path"] == path) return &o;
    return nullptr;
  }
  // An object absent from the dump counts as inactive, so a false result does not prove that it
  // exists.
  static bool Active(const nlohmann::json& dump, const std::string& scene, const std::string& path) {
    const nlohmann::json* o = Object(dump, scene, path);
    return o && (*o)["active"].get<bool>();
  }
  static std::string Text(const nlohmann::json& dump, const std::string& scene, const std::string& path) {
    const nlohmann::json* o = Object(dump, scene, path);
    return o && o->contains("text") ? (*o)["text"].get<std::string>() : std::string{};
  }

  /// The player's all-time best on a local leaderboard, unpacked; none when nothing is stored.
  std::optional<std::int64_t> LocalBest(const std::string& board) const {
    sqlite3* db = nullptr;
    const fs::path file = m_temp.path() / "leaderboards.db";
    std::optional<std::int64_t> best;
    // Opened read-only, so looking for a score never creates the database; if the file is absent
    // the open fails and the result stays empty.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      const char* sql = "SELECT MAX(value) FROM scores WHERE leaderboard = ?1";
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, board.c_str(), -1, SQLITE_TRANSIENT);
        // MAX over no rows still returns one row, holding NULL, so the column type tells an empty
        // board from a stored score.
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
          if (auto u = score_codec::Unpack(sqlite3_column_int64(st, 0))) best = u->nScore;
      }
      // The statement must be finalized before the close below, or the connection stays busy; a
      // null statement is accepted.
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return best;
  }

  // A new directory for each test, so every run starts with an empty leaderboard.
  TempDir m_temp;
};

TEST_F(SpecialGamesPlay, TheDistanceShotPlaysFiveArrowsToTheResultAndSubmitsTheBest) {
  const auto dump = Play("SpecialGame3_1", "SpecialGame3_1.txt", 45);
  ASSERT_TRUE(dump);
  const std::string scene = "SpecialGame3_1";
  EXPECT_TRUE(Active(*dump, scene, "UI/Result")) << "the result panel is open";
  for (int row = 0; row < 5; ++row) {
    const std::string path = "UI/Score/Bar_" + std::to_string(row) + "/Label_Score";
    EXPECT_TRUE(Active(*dump, scene, path)) << row;
    EXPECT_EQ(Text(*dump, scene, path), "139.9") << "shot " << row + 1;
  }
  // Five equal shots of 1399 tenths add up to 6995.
  EXPECT_EQ(Text(*dump, scene, "UI/Score/Total/Value"), "699.5");
  const auto best = LocalBest("Special_31");
  ASSERT_TRUE(best) << "no score on game 31's local leaderboard";
  EXPECT_EQ(*best, 6995) << "the board's total, in tenths";
  EXPECT_TRUE(Active(*dump, scene, "UI/Result/Frame/TopScore")) << "first score on an empty board";
}

TEST_F(SpecialGamesPlay, TheBalloonGameRunsItsThirtySecondsToTheResultWithoutALeaderboard) {
  // Five seconds of countdown and thirty of play leave about three for the result panel to open.
  const auto dump = Play("SpecialGame2_1", "SpecialGame2_1.txt", 38);
  ASSERT_TRUE(dump);
  const std::string scene = "SpecialGame2_1";
  EXPECT_TRUE(Active(*dump, scene, "UI/Result"));
  const std::string hits = Text(*dump, scene, "UI/Hud/Hits/Value");
  ASSERT_FALSE(hits.empty());
  EXPECT_GT(std::stoi(hits), 0) << "the script bursts some balloons";
  // A match at position 0 means that the hint begins with the same number of hits as the hud
  // shows.
  EXPECT_EQ(Text(*dump, scene, "UI/Result/Frame/Hint").rfind(hits + " balloons in 30.", 0), 0u);
  EXPECT_FALSE(Active(*dump, scene, "UI/Result/Frame/TopScore"));
  EXPECT_FALSE(Active(*dump, scene, "UI/Result/Frame/BestScore"));
  EXPECT_FALSE(LocalBest("Special_21")) << "the balloon game has no leaderboard";
}

TEST(SpecialGamesSearch, TheShotSearchFindsNinetyOnTheDistanceShot) {
  app::SpecialSearchOptions so = app::SpecialSearchFor("SpecialGame3_1");
  so.minDrag = 440;  // a narrow grid about the answer of the full search (452 px)
  so.maxDrag = 464;
  // Steps of 12 from 440 to 464 try just three drags: 440, 452 and 464.
  so.dragStep = 12;
  so.refineSeeds = 1;
  // Keeps only the first hold time, so the grid does not multiply.
  so.holds.resize(1);
  const app::SpecialPlan plan = app::PlanSpecialGame("SpecialGame3_1", app::SpecialScorerFor("SpecialGame3_1"),
                                                     app::SpecialGoalFor("SpecialGame3_1"), so);
  ASSERT_TRUE(plan.found) << plan.message;
  ASSERT_EQ(plan.scores.size(), 5u);
  // 900 is "90.0" on the board, an arrow resting 18 units from the bowman; each of the five has to
  // reach it.
  for (double s : plan.scores) EXPECT_GE(s, 900);
  EXPECT_LT(plan.simulations, 20);
}

}  // namespace
}  // namespace tav::test
