#pragma once
// Small helpers for the service tests: pumping the main-loop queue until a completion arrived,
// and a loopback HTTP server that answers from a table and is stopped by its destructor.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/engine.h"

namespace tav::test {

/// Drains `engine`'s main-loop queue until `done()` holds or `limit` of real time has passed.
inline bool PumpUntil(eng::Engine& engine, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine.mainQueue().Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class LoopbackHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    long long declaredLength = -1;  // -1: the body's real length
    std::chrono::milliseconds stallAfterHeaders{0};
    std::string extraHeaders;  // whole lines, each ending in "\r\n"
  };

  LoopbackHttpServer();
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  void Route(const std::string& path, Response response);
  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  void Serve();
  void Answer(int client);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::map<std::string, Response> m_routes;
  std::vector<std::string> m_requests;
  std::thread m_thread;
};

}  // namespace tav::test
