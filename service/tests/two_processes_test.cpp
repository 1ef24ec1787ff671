// Two service processes on one database: what one stores, the other serves, and a session from
// one is good at the other.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ranking/score_codec.h"
#include "service_fixture.h"
#include "service_process.h"
#include "token.h"

namespace tsv::test {
namespace {

// One case per kind of store; kBackends supplies the kinds as GetParam().
class TwoProcessesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(TwoProcessesTest, WriteThroughOneReadThroughTheOther) {
  ScratchDatabase db(GetParam());
  // Skips before a folder or a process exists, so there is nothing to clean up on this path.
  if (db.location().empty()) GTEST_SKIP() << db.skipReason();
  const auto dir = std::filesystem::temp_directory_path() / ("tavrin-two-" + RandomHex(6));
  std::filesystem::create_directories(dir);
  {
    // The temporary stream is destroyed at the end of the statement, which closes the file, so it
    // is complete before a process starts.
    std::ofstream(dir / "secret") << kSecret << "\n";
    std::ofstream(dir / "service.json") << json{
        {"database", db.location()},
        {"token_secret_file", "secret"},
        {"threads", 2},
        {"database_connections", 2}}.dump();
  }
  ServiceProcess a(TAVRIN_SERVICE_BINARY, dir / "service.json", dir / "a.log");
  // Both use the default port 0, so they cannot ask for the same one. The constructor waits for
  // the first output line, so port() can be read at once.
  ServiceProcess b(TAVRIN_SERVICE_BINARY, dir / "service.json", dir / "b.log");
  ASSERT_GT(a.port(), 0);
  ASSERT_GT(b.port(), 0);
  httplib::Client ca("127.0.0.1", a.port()), cb("127.0.0.1", b.port());

  auto signIn = ca.Post("/v1/session", R"({"device_id": "device-two-1", "name": "Tess"})", "application/json");
  ASSERT_TRUE(signIn);
  ASSERT_EQ(signIn->status, 200);
  const json session = json::parse(signIn->body);
  const httplib::Headers auth{{"Authorization", "Bearer " + session["token"].get<std::string>()}};
  const int64_t value = *tav::score_codec::Pack(4730, "KR");
  const json report{{"report_id", "x1"}, {"player_id", session["player_id"]}, {"value", value}};
  auto stored = ca.Post("/v1/boards/Level_10605/scores", auth, report.dump(), "application/json");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200);

  auto page = cb.Get("/v1/boards/Level_10605", auth);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << "B accepts A's session";
  const json body = json::parse(page->body);
  ASSERT_EQ(body["entries"].size(), 1u);
  EXPECT_EQ(body["entries"][0]["name"], "Tess");
  // The packed number must come back unchanged, not just the 4730 inside it.
  EXPECT_EQ(body["entries"][0]["value"], value);
  EXPECT_EQ(body["own"]["rank"], 1);
  // B has not been sent this report before, so it can only recognise x1 through the shared
  // database.
  auto repeat = cb.Post("/v1/boards/Level_10605/scores", auth, report.dump(), "application/json");
  ASSERT_TRUE(repeat);
  EXPECT_EQ(json::parse(repeat->body)["duplicate"], true) << "B knows the report A stored";

  // Both processes are stopped and waited for before their folder goes, and before db, declared
  // first, is destroyed last.
  a.Stop();
  b.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

INSTANTIATE_TEST_SUITE_P(Stores, TwoProcessesTest, kBackends);

}  // namespace
}  // namespace tsv::test
