/*
 * Reads a JSON object of integers from a file or an address and publishes it on the main thread.
 * Read starts one read at a time, from the constructor or from Refresh. ReadSource fetches the
 * text and ParseRemoteSettings turns it into values, on a worker thread or, in the browser,
 * without one. The result returns to the main thread, which alone changes m_reading and
 * m_lastFailed. Those two and m_lastAsked decide whether the next Refresh reads again.
 */
#include "platform/services/file_remote_settings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

#include "platform/core/data_limits.h"
#include "platform/core/log.h"
#include "platform/core/main_queue.h"
#include "platform/core/resources.h"

namespace eng {

using Values = std::map<std::string, int64_t, std::less<>>;

// Nothing means the whole document was refused; an empty object is a valid document with no
// values.
std::optional<Values> ParseRemoteSettings(std::string_view text, std::string_view origin) {
  std::set<std::string> seen;
  std::string duplicate;
  // Checked before parsing, so a document nested too deeply never reaches the parser.
  if (std::string deep = JsonNestingProblem(text); !deep.empty()) {
    log::warn("# Remote settings {}: {}; the file is ignored", origin, deep);
    return std::nullopt;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text, [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
      // The parser would silently keep one of two equal keys, so repeats are caught here as keys
      // arrive. Depth 1 is the top-level object; keys inside nested values are not compared.
      if (event == nlohmann::json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
        duplicate = parsed.get<std::string>();
      return true;
    });
  } catch (const nlohmann::json::exception& e) {
    log::warn("# Remote settings {}: not JSON: {}", origin, e.what());
    return std::nullopt;
  }
  if (!doc.is_object()) {
    log::warn("# Remote settings {}: expected an object of integers", origin);
    return std::nullopt;
  }
  if (!duplicate.empty()) {
    log::warn("# Remote settings {}: key \"{}\" appears more than once; the file is ignored", origin, duplicate);
    return std::nullopt;
  }
  Values values;
  for (auto& [key, value] : doc.items()) {
    // Values above INT64_MAX are held as unsigned and would turn negative in an int64_t:
    // 9223372036854775807 is kept, 9223372036854775808 is left out. A float such as 2.0 is left
    // out too.
    if (value.is_number_integer() && (value.is_number_unsigned() ? value.get<uint64_t>() <= INT64_MAX : true)) {
      values[key] = value.get<int64_t>();
    } else {
      log::warn("# Remote settings {}: \"{}\" is not an integer ({}), left out", origin, key, value.dump());
    }
  }
  return values;
}

namespace {

bool HasScheme(std::string_view location) { return location.find("://") != std::string_view::npos; }

std::optional<std::string> ReadSource(const RemoteSettingsSource& source, const std::atomic<bool>* cancel) {
  if (!HasScheme(source.location)) {
    // The cap holds while reading: the file may be a device or a pipe that never ends.
    std::string why;
    // A negative cap becomes 0 here; cast directly to size_t it would become a huge one.
    auto text =
        ReadFileCapped(source.location, static_cast<size_t>(std::max<int64_t>(source.limits.maxBytes, 0)), &why);
    if (!text) log::warn("# Remote settings file {}: {}", source.location, why);
    return text;
  }
  std::string body;
  TransferOutcome t = Transfer(
      source.location, source.limits,
      [&](const char* data, size_t n) {
        body.append(data, n);
        return true;
      },
      cancel);
  if (!t.ok()) {
    log::warn("# Remote settings could not be fetched: {}", t.message);
    return std::nullopt;
  }
  return body;
}

}  // namespace

FileRemoteSettings::FileRemoteSettings(RemoteSettingsSource source) : m_source(std::move(source)) {
  if (m_source.location.empty()) {
    log::info("> No remote settings configured: they will not arrive");
    return;
  }
  Read();
}

void FileRemoteSettings::Refresh() {
  if (m_source.location.empty() || m_reading) return;
  // The interval counts from the start of the last read. With 10 minutes, a call after 9 does
  // nothing and a call after 10 reads; after a failure the interval is not waited for.
  if (!m_lastFailed && std::chrono::steady_clock::now() - m_lastAsked < m_source.refreshInterval) return;
  Read();
}

void FileRemoteSettings::Read() {
  if (m_worker.joinable()) m_worker.join();  // the last read has ended: m_reading was false
  // Set before the read starts, because TransferAsync can refuse an address and answer inside the
  // call, which clears it again.
  m_reading = true;
  m_lastAsked = std::chrono::steady_clock::now();
  std::weak_ptr<int> alive = m_alive;
#if defined(__EMSCRIPTEN__)
  // No threads in the browser: an address is fetched by the browser and answers on the main
  // thread; a file (packed with the page) is small and read at once.
  const auto done = [this](std::optional<Values> values) {
    m_reading = false;
    m_lastFailed = !values;
    if (values && !PublishIfChanged(std::move(*values))) log::info("> Remote settings unchanged");
  };
  if (HasScheme(m_source.location)) {
    // The browser may answer after this object is gone, so alive is tested before done, which uses
    // this.
    TransferAsync(m_source.location, m_source.limits, m_cancel, [alive, done](TransferOutcome t, std::string body) {
      if (alive.expired()) return;
      if (!t.ok()) {
        log::warn("# Remote settings could not be fetched: {}", t.message);
        done(std::nullopt);
        return;
      }
      auto values = ParseRemoteSettings(body, "from the configured address");
      if (values) log::info("> Remote settings read: {} values", values->size());
      done(std::move(values));
    });
    return;
  }
  auto text = ReadSource(m_source, m_cancel.get());
  auto values = text ? ParseRemoteSettings(*text, m_source.location) : std::nullopt;
  if (values) log::info("> Remote settings read: {} values", values->size());
  // Posted instead of called directly, so values are not published from inside the constructor.
  PostToMainThread([alive, done, values = std::move(values)]() mutable {
    if (!alive.expired()) done(std::move(values));
  });
#else
  // The worker uses its own copies of the source and the cancel flag; this is only passed on to
  // the main-thread step.
  m_worker = std::thread([this, alive, cancel = m_cancel, source = m_source] {
    auto text = ReadSource(source, cancel.get());
    auto values =
        text ? ParseRemoteSettings(*text, HasScheme(source.location) ? "from the configured address" : source.location)
             : std::nullopt;
    if (values) log::info("> Remote settings read: {} values", values->size());
    PostToMainThread([this, alive, values = std::move(values)]() mutable {
      // The object is destroyed on the main thread as well, so it cannot vanish between this test
      // and the lines after it.
      if (alive.expired()) return;
      m_reading = false;
      m_lastFailed = !values;
      if (values && !PublishIfChanged(std::move(*values))) log::info("> Remote settings unchanged");
    });
  });
#endif
}

FileRemoteSettings::~FileRemoteSettings() {
  // Expiring the token turns results already posted into no-ops. The cancel flag must be set
  // before the join, or the destructor could wait for the full transfer timeout; reading a plain
  // file does not look at the flag.
  m_alive.reset();
  m_cancel->store(true);
  if (m_worker.joinable()) m_worker.join();
}

}  // namespace eng
