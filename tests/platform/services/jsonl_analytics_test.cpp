/*
 * Logs events through the analytics writer with a fixed clock, then reads the file back and parses
 * it line by line. Each line must carry the user id and properties as they stood when its event
 * was logged.
 */
#include "platform/services/jsonl_analytics.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "platform/core/resources.h"
#include "support/harness.h"

namespace {

// A file that can't be read gives no lines, and a malformed line makes parse throw, which fails
// the test.
std::vector<nlohmann::json> Lines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::istringstream in(eng::ReadFile(file).value_or(""));
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(JsonLinesAnalytics, AppendsOneLinePerEventWithValuesInOrder) {
  tav::test::TempDir dir;
  // The test doesn't create the logs folder, so the writer has to.
  const auto file = dir.path() / "logs" / "analytics.jsonl";
  std::chrono::system_clock::time_point now{std::chrono::milliseconds(1767778200250)};  // 2026-01-07 09:30:00.250
  eng::JsonLinesAnalytics analytics({file}, [&] { return now; });

  analytics.LogEvent("ClickAdsFull", {{"Type", 2}, {"Level", 14}});
  analytics.SetUserId("device-1");
  analytics.SetUserProperty("sign_up_method", "Device");
  analytics.SetUserProperty("level", "14");
  // The second value is 2^63 + 1: too large for a signed 64-bit integer, and a double would round
  // it to 2^63.
  analytics.LogEvent("AllStar_409", {{"DataH", uint64_t{0}}, {"DataL", uint64_t{9223372036854775809ULL}}});
  analytics.SetCollectionEnabled(false);
  // Logged while collection is off, this event is dropped and not kept for later: four calls give
  // three lines.
  analytics.LogEvent("Review", {{"Star", 5}});
  analytics.SetCollectionEnabled(true);
  analytics.LogEvent("Attendance", {{"Gold", int64_t{-3}}});

  auto lines = Lines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["time"], "2026-01-07T09:30:00.250Z");
  EXPECT_EQ(lines[0]["event"], "ClickAdsFull");
  // The values are an array of pairs because a JSON object here would sort its keys, putting Level
  // before Type.
  EXPECT_EQ(lines[0]["values"], nlohmann::json::parse(R"([["Type", 2], ["Level", 14]])"));
  EXPECT_TRUE(lines[0]["userId"].is_null());
  EXPECT_EQ(lines[1]["values"][1][1].get<uint64_t>(), 9223372036854775809ULL);
  EXPECT_EQ(lines[1]["userId"], "device-1");
  EXPECT_EQ(lines[1]["userProperties"], nlohmann::json::parse(R"({"level": "14", "sign_up_method": "Device"})"));
  EXPECT_EQ(lines[2]["event"], "Attendance");
  EXPECT_EQ(lines[2]["values"][0][1], -3);
}

}  // namespace
