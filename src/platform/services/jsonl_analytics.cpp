/*
 * Writes an event out as a single JSON line as soon as it is logged, opening and closing the file
 * each time, so nothing waits in memory between calls. The user id and properties are kept in the
 * object and copied into later lines; lines already written keep the old values. A failed write is
 * logged and not reported to the caller.
 */
#include "platform/services/jsonl_analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace eng {

std::string FormatUtcTimestamp(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch());
  // floor, not a cast, keeps the milliseconds positive before 1970: -250 ms becomes second -1 plus
  // 750 ms, printed as 23:59:59.750.
  std::time_t secs = static_cast<std::time_t>(floor<seconds>(ms).count());
  std::tm tm{};
  gmtime_r(&secs, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>((ms - floor<seconds>(ms)).count()));
}

// An empty clock is replaced here, so LogEvent can call m_clock without a check.
JsonLinesAnalytics::JsonLinesAnalytics(AnalyticsFileSettings settings, Clock clock)
    : m_file(settings.file.empty() ? Paths::DataDir() / "analytics.jsonl" : std::move(settings.file)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

void JsonLinesAnalytics::SetUserProperty(std::string_view name, std::string_view value) {
  m_properties[std::string(name)] = std::string(value);
}

void JsonLinesAnalytics::LogEvent(std::string_view name, const std::vector<AnalyticsParam>& values) {
  if (!m_enabled) return;
  if (name.empty()) {
    log::warn("# Analytics event without a name dropped");
    return;
  }
  nlohmann::ordered_json line;
  line["time"] = FormatUtcTimestamp(m_clock());
  line["event"] = std::string(name);
  // Set explicitly so an event without values gets [] rather than null.
  line["values"] = nlohmann::ordered_json::array();
  for (const auto& v : values)
    std::visit([&](auto n) { line["values"].push_back(nlohmann::ordered_json::array({v.name, n})); }, v.value);
  line["userId"] = m_userId.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(m_userId);
  line["userProperties"] = nlohmann::ordered_json::object();
  for (const auto& [k, p] : m_properties) line["userProperties"][k] = p;
  // Replacement characters instead of an exception: a bad byte in a name must not lose the event.
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

  std::error_code ec;
  // The error is ignored here because a folder that could not be made shows up as a failed open
  // below.
  std::filesystem::create_directories(m_file.parent_path(), ec);
  const int fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // One write per line, so lines from two runs never interleave.
  const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!written) log::warn("# Analytics event {} could not be appended to {}", name, m_file.string());
}

}  // namespace eng
