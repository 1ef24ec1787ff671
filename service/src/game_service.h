#pragma once
// The HTTP/JSON endpoints. Every request but sign-in and the health check carries
// "Authorization: Bearer TOKEN" from sign-in; a missing, forged or expired token answers 401.
//
//   POST /v1/session                 {"device_id", "name"?} -> {"token", "player_id", "name", "expires_in"}
//   GET  /v1/boards/ID?scope=all_time|week&start=1&count=25
//                                    -> {"entries": [{"rank", "player_id", "name", "value"}], "own", "period"}
//   POST /v1/boards/ID/scores        {"report_id", "player_id", "value"} -> {"duplicate", "improved"}
//   GET  /v1/settings                -> {"Version": 10608, …} with an ETag; If-None-Match with
//                                       the same tag answers 304 without a body
//   GET  /v1/pictures/Ad_Top/NAME, /v1/pictures/Ad_Center/NAME
//   POST /v1/analytics               {"events": [{"id", "name", "time_us", "values": [[n, v]…], "properties"}]}
//   GET  /v1/health
//
// Bad JSON or fields answer 400, a body over the limit 413, a score for another player 403;
// nothing is stored for a refused request. Values are packed scores (see ranking/score_codec.h).
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "service_config.h"
#include "settings_document.h"
#include "storage.h"
#include "token.h"

namespace httplib {
class Server;
}

namespace tsv {

using Clock = std::function<std::chrono::system_clock::time_point()>;

class GameService {
 public:
  GameService(ServiceConfig config, std::unique_ptr<Storage> storage, Clock clock = {});
  ~GameService();

  /// Binds the listening socket; answers the port (the chosen one for port 0), or -1.
  [[nodiscard]] int Bind();
  /// Serves until Stop; call after Bind, on a thread of its own if needed.
  void Serve();
  /// From any thread; returns once Serve has ended (or, before it began, keeps it from serving).
  void Stop();
  /// True from when Serve accepts connections until it returns.
  [[nodiscard]] bool IsRunning() const;

  [[nodiscard]] Storage& storage() { return *m_storage; }

 private:
  void Mount();
  ServiceConfig m_config;
  std::unique_ptr<Storage> m_storage;
  Clock m_clock;
  TokenSigner m_signer;
  SettingsDocument m_settings;
  std::unique_ptr<httplib::Server> m_server;
  int m_listenSocket = -1;
  std::atomic<bool> m_serving{false};
  std::atomic<bool> m_stopping{false};
};

}  // namespace tsv
