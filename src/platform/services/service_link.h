#pragma once
// The link to our own online service (tavrin-service): one session per device, a durable
// outbox for what must arrive (score reports, analytics events) and one worker thread that
// talks to the service, so the main loop never waits on the network.
//
// What must arrive goes into the outbox first (SQLite in the data folder, one transaction per
// item) and leaves it only when the service has acknowledged it. Every item carries an id the
// service keeps, so an item sent again after a lost answer is stored once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct ServiceLinkSettings {
  std::string address;           // "http://127.0.0.1:8720"; empty: the service is not used
  std::string playerName;        // empty: the operating-system user name
  std::filesystem::path outbox;  // empty: Paths::DataDir() / "service_outbox.db"
  std::string deviceId;          // empty: DeviceUniqueId(Paths::DataDir())
  std::chrono::milliseconds connectTimeout{1500};
  std::chrono::milliseconds totalTimeout{5000};
  std::chrono::milliseconds retryAfter{2000};  // first wait after the service could not be reached
  int64_t maxPictureBytes = 4 * 1024 * 1024;
};

struct ServiceReply {
  long status = 0;  // 0: no answer (unreachable, timed out)
  std::string body;
  std::string error;  // why there was no answer
  std::string etag;   // the answer's entity tag, when it had one
  [[nodiscard]] bool ok() const { return status >= 200 && status < 300; }
};

class ServiceLink {
 public:
  explicit ServiceLink(ServiceLinkSettings settings);
  ~ServiceLink();
  ServiceLink(const ServiceLink&) = delete;
  ServiceLink& operator=(const ServiceLink&) = delete;

  [[nodiscard]] const ServiceLinkSettings& settings() const;
  /// The player id the service gave this device; empty before the first sign-in ever.
  [[nodiscard]] std::string playerId() const;

  /// Queues a durable item; "score" items name their board in `target`. Main thread.
  void Enqueue(std::string_view kind, std::string_view target, std::string_view body);
  /// Items not yet acknowledged, of one kind (tests, diagnostics).
  [[nodiscard]] int Pending(std::string_view kind) const;

  /// Runs `job` on the worker thread, ahead of outbox deliveries. `job` may call Call; it must
  /// not own the link (a job left in the queue when the link goes is dropped).
  void Post(std::function<void()> job);
  /// Worker thread only: one request with the session token, signing in (again) when needed.
  /// Large bodies stop at `maxBytes`; `headers` are whole lines ("If-None-Match: \"x\"").
  ServiceReply Call(const std::string& method, const std::string& path, const std::string& body = {},
                    int64_t maxBytes = 1024 * 1024, const std::vector<std::string>& headers = {});

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

/// A fresh id for an outbox item: 32 hexadecimal digits.
[[nodiscard]] std::string NewItemId();

}  // namespace eng
