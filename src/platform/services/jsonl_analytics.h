#pragma once
// The default analytics service: every event becomes one JSON line appended to a file,
//   {"time":"2026-01-05T09:30:00.250Z","event":"Level_409","values":[["Stage",12]],
//    "userId":"…","userProperties":{"level":"12"}}
// with the values in the order given (pairs, so a repeated name is kept too).
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/services/analytics.h"

namespace eng {

struct AnalyticsFileSettings {
  std::filesystem::path file;  // empty: Paths::DataDir() / "analytics.jsonl"
};

class JsonLinesAnalytics final : public Analytics {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  explicit JsonLinesAnalytics(AnalyticsFileSettings settings, Clock clock = {});

  void LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) override;
  void SetCollectionEnabled(bool enabled) override { m_enabled = enabled; }
  void SetUserId(std::string_view id) override { m_userId = id; }
  void SetUserProperty(std::string_view name, std::string_view value) override;
  void SetMinimumSessionDuration(std::chrono::seconds duration) override { m_minSession = duration; }
  void SetSessionTimeout(std::chrono::seconds timeout) override { m_sessionTimeout = timeout; }

  [[nodiscard]] const std::filesystem::path& file() const { return m_file; }

 private:
  std::filesystem::path m_file;
  Clock m_clock;
  bool m_enabled = true;
  std::string m_userId;
  std::map<std::string, std::string, std::less<>> m_properties;
  std::chrono::seconds m_minSession{10};
  std::chrono::seconds m_sessionTimeout{30 * 60};
};

/// UTC with milliseconds: "2026-01-05T09:30:00.250Z".
[[nodiscard]] std::string FormatUtcTimestamp(std::chrono::system_clock::time_point t);

}  // namespace eng
