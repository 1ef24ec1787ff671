#pragma once
// The default remote settings: a JSON object of integers ({"Version": 10608, "MyAds_Top": 134})
// read at start-up from a configured file path or address (http, https, file), on a worker
// thread, and read again on Refresh once the refresh interval has passed (at once after a read
// that failed); values are published on the main thread, a second time only when they changed.
// Nothing configured, or a bad source: the values never arrive.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/services/curl_transfer.h"
#include "platform/services/remote_settings.h"

namespace eng {

/// A settings document is small: 64 KiB at most.
[[nodiscard]] inline TransferLimits RemoteSettingsLimits() {
  TransferLimits limits;
  limits.maxBytes = 64 * 1024;
  return limits;
}

struct RemoteSettingsSource {
  std::string location;  // a file path, or an address with a scheme ("https://…", "file:///…"); empty: none
  TransferLimits limits = RemoteSettingsLimits();
  // How long a copy is kept before a return to a lobby asks again (a provider that can ask).
  std::chrono::seconds refreshInterval = std::chrono::minutes(10);
};

/// The integer members of a settings document; `origin` names it in the messages. Nothing for
/// a document that is not a JSON object or repeats a key; members that are not integers are
/// logged and left out.
[[nodiscard]] std::optional<std::map<std::string, int64_t, std::less<>>> ParseRemoteSettings(std::string_view text,
                                                                                             std::string_view origin);

class FileRemoteSettings final : public RemoteSettings {
 public:
  /// Starts reading at once.
  explicit FileRemoteSettings(RemoteSettingsSource source);
  ~FileRemoteSettings() override;
  void Refresh() override;
  /// A read is on its way (tests, diagnostics).
  [[nodiscard]] bool Reading() const { return m_reading; }

 private:
  void Read();
  RemoteSettingsSource m_source;
  bool m_reading = false;  // main thread
  bool m_lastFailed = false;
  std::chrono::steady_clock::time_point m_lastAsked{};
  std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
  std::thread m_worker;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

}  // namespace eng
