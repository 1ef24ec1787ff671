// The real game against the real service: a headless run that wins stage 1 puts its score on
// the service's board, and a run made while the service is down keeps the score and delivers it
// once the service is back, exactly once.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <fstream>

#include "service_fixture.h"
#include "service_process.h"
#include "token.h"

namespace tsv::test {
namespace {

namespace fs = std::filesystem;

// Runs the game through the shell and waits for it to end. Output is appended to the log, so the
// runs of one test stay together in order. The result is the exit code, or -1 when a signal ended
// the shell.
int RunGame(const fs::path& dataDir, const fs::path& config, const std::string& extra, const fs::path& log) {
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --data-dir " + dataDir.string() + " --config " +
                          config.string() + " " + extra + " >>" + log.string() + " 2>&1";
  const int rc = std::system(cmd.c_str());
  // std::system returns a wait status and not the exit code, so the code has to be unpacked before
  // a test can compare it with 0.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Reads the game's outbox directly. A missing database or table gives -1, so an expected count of
// 0 also proves that the outbox exists.
int PendingScores(const fs::path& dataDir) {
  sqlite3* db = nullptr;
  int n = -1;
  if (sqlite3_open_v2((dataDir / "service_outbox.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM outbox WHERE kind = 'score'", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    // The statement has to go before the connection, since sqlite3_close refuses to close while
    // one is still open. Finalizing a null statement does nothing.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return n;
}

class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::temp_directory_path() / ("tavrin-game-run-" + RandomHex(6));
    fs::create_directories(m_dir);
    std::ofstream(m_dir / "secret") << kSecret << "\n";
    std::ofstream(m_dir / "service.json") << json{
        {"database", "sqlite:" + (m_dir / "service.db").string()},
        {"token_secret_file", "secret"},
        {"threads", 4}}.dump();
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup cannot turn a passed test into a
    // failed one.
    fs::remove_all(m_dir, ec);
  }

  // The game's deployment file pointing at the service on `port`.
  fs::path GameConfig(int port) {
    const fs::path file = m_dir / "game.json";
    std::ofstream(file) << json{{"service",
                                 {{"address", "http://127.0.0.1:" + std::to_string(port)}, {"player_name", "Robin"}}}}
                               .dump();
    return file;
  }

  // The level board as the service holds it: (name, value) rows, best first.
  std::vector<std::pair<std::string, int64_t>> Board() {
    // Opens a connection of its own on the service's database file, so the board is read from the
    // store and not through the endpoints.
    auto storage = OpenStorage("sqlite:" + (m_dir / "service.db").string());
    std::vector<std::pair<std::string, int64_t>> rows;
    for (const BoardRow& r : storage->Page("Level_10605", kAllTime, 1, 10)) rows.emplace_back(r.name, r.value);
    return rows;
  }
  // A log that does not exist adds only its heading, so this can be called at any point of a test.
  std::string Logs() {
    std::string out;
    for (const char* name : {"game.log", "service.log", "player/logs/tavrin.log"}) {
      std::ifstream in(m_dir / name);
      out += std::string("--- ") + name + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  }
  // Shows a second delivery that the board would hide: the same score sent twice still gives one
  // row.
  int64_t Reports() { return OpenStorage("sqlite:" + (m_dir / "service.db").string())->CountReports(); }

  fs::path m_dir;
};

constexpr const char* kWinStageOne = "--scene LevelGame --stage 1 --autoplay --seconds 30";

TEST_F(GameRunTest, AWinOnlineAppearsOnTheBoard) {
  ServiceProcess service(TAVRIN_SERVICE_BINARY, m_dir / "service.json", m_dir / "service.log");
  ASSERT_GT(service.port(), 0);
  const fs::path data = m_dir / "player";
  ASSERT_EQ(RunGame(data, GameConfig(service.port()), kWinStageOne, m_dir / "game.log"), 0);
  const auto board = Board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].first, "Robin");
  // Dividing by 1000 leaves the score part. A packed value of 337 is above zero but gives 0 here,
  // so a country alone does not pass.
  EXPECT_GT(board[0].second / 1000, 0) << "the packed score of stage 1";
  EXPECT_EQ(PendingScores(data), 0);
}

TEST_F(GameRunTest, AWinOfflineIsDeliveredOnceTheServiceIsBack) {
  int port = 0;
  {
    // This service runs only to learn a usable port. The end of the block destroys it before the
    // game starts.
    ServiceProcess first(TAVRIN_SERVICE_BINARY, m_dir / "service.json", m_dir / "service.log");
    ASSERT_GT(first.port(), 0);
    port = first.port();
  }  // stopped: the port now refuses connections
  const fs::path data = m_dir / "player";
  const fs::path config = GameConfig(port);
  ASSERT_EQ(RunGame(data, config, kWinStageOne, m_dir / "game.log"), 0) << "the game plays on without the service";
  EXPECT_EQ(PendingScores(data), 1);
  EXPECT_TRUE(Board().empty());

  // The game's configuration still names the old port, so the service has to return on that one.
  ServiceProcess back(TAVRIN_SERVICE_BINARY, m_dir / "service.json", m_dir / "service.log", port);
  ASSERT_EQ(back.port(), port);
  // Without the stage arguments this run is there to deliver the waiting score, not to win a new
  // one.
  ASSERT_EQ(RunGame(data, config, "--seconds 3", m_dir / "game.log"), 0);
  EXPECT_EQ(PendingScores(data), 0) << Logs();
  const auto board = Board();
  ASSERT_EQ(board.size(), 1u);
  EXPECT_EQ(board[0].first, "Robin");
  // One more run gives the game another chance to send the score again.
  ASSERT_EQ(RunGame(data, config, "--seconds 3", m_dir / "game.log"), 0);
  EXPECT_EQ(Reports(), 1) << "delivered once, and never again";
}

}  // namespace
}  // namespace tsv::test
