// Game 11 played whole by the real binary from a committed input script, and the shot search
// that found the script, run again over a narrow grid.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/special_autoplay.h"
#include "platform/core/resources.h"
#include "support/harness.h"

namespace tav::test {
namespace {

// Every (leaderboard, period) → value row of the local boards.
std::vector<std::pair<std::string, std::int64_t>> Scores(const std::filesystem::path& db) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  sqlite3* handle = nullptr;
  if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT leaderboard, value FROM scores", -1, &stmt, nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), sqlite3_column_int64(stmt, 1));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(handle);
  return out;
}

// The dump's object at `path` in the game's scene.
const nlohmann::json* Object(const nlohmann::json& dump, std::string_view path) {
  for (const auto& scene : dump["scenes"])
    for (const auto& o : scene["objects"])
      if (o["path"] == path) return &o;
  return nullptr;
}

struct RunCase {
  const char* scene;
  const char* board;
  std::vector<const char*> rows;
  const char* total;
  std::int64_t hundredths;
};

class SpecialRunTest : public ::testing::TestWithParam<RunCase> {};

// The scripts were found by --autoplay; played by a fresh process they score what the search's
// trial runs scored, random wind and target place included.
TEST_P(SpecialRunTest, AScriptedPlayerPlaysToTheResultAndANewBestReachesTheBoard) {
  const RunCase& c = GetParam();
  TempDir dir;
  const auto data = dir.path() / "data";
  const auto dump = dir.path() / "dump.json";
  const auto script = std::filesystem::path(TAVRIN_TEST_DATA) / "special" / (std::string(c.scene) + ".txt");
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + data.string() + " --scene " +
                          c.scene + " --input " + script.string() + " --seconds 24 --dump " + dump.string() +
                          " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;

  const auto text = eng::ReadFile(dump);
  ASSERT_TRUE(text);
  const auto json = nlohmann::json::parse(*text);
  const nlohmann::json* panel = Object(json, "UI/SpecialResult");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE((*panel)["active"].get<bool>()) << "the result panel is open at the end";
  for (size_t k = 0; k < c.rows.size(); ++k) {
    const nlohmann::json* row = Object(json, "UI/SpecialScore/Bar_" + std::to_string(k) + "/Label_Score");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["text"], c.rows[k]) << "shot " << k + 1;
  }
  const nlohmann::json* total = Object(json, "UI/SpecialScore/Total/Value");
  ASSERT_NE(total, nullptr);
  EXPECT_EQ((*total)["text"], c.total);
  EXPECT_TRUE((*Object(json, "UI/SpecialResult/Frame/TopScore"))["active"].get<bool>());

  // The total in hundredths, packed with the placeholder country (0), on the all-time and the
  // weekly board of the game.
  const auto scores = Scores(data / "leaderboards.db");
  ASSERT_EQ(scores.size(), 2u);
  for (const auto& [board, value] : scores) {
    EXPECT_EQ(board, c.board);
    EXPECT_EQ(value, c.hundredths * 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Games, SpecialRunTest,
    ::testing::Values(RunCase{"SpecialGame1_1", "Special_11", {"9.96", "9.96", "9.96", "9.96", "9.96"}, "49.80", 4980},
                      RunCase{
                          "SpecialGame1_2", "Special_12", {"9.94", "9.91", "9.95", "9.96", "9.92"}, "49.68", 4968}));

TEST(SpecialSearchTest, TheShotSearchFindsNineOnThePaperTarget) {
  app::SpecialSearchOptions so;
  so.minDrag = -80;  // a narrow grid about the answer of the full search (-67 px)
  so.maxDrag = -56;
  so.dragStep = 12;
  so.refineStep = 4;
  so.refineSeeds = 1;
  const app::SpecialPlan plan = app::PlanSpecialGame("SpecialGame1_1", app::SpecialScorerFor("SpecialGame1_1"),
                                                     app::SpecialGoalFor("SpecialGame1_1"), so);
  ASSERT_TRUE(plan.found) << plan.message;
  ASSERT_EQ(plan.scores.size(), 5u);
  for (double s : plan.scores) EXPECT_GE(s, 900);
  EXPECT_LT(plan.simulations, 20);
}

}  // namespace
}  // namespace tav::test
