#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests: a port of its own, answers GET requests from a
// table of paths, one connection at a time on its own thread; stops when it goes.
//
//   tav::test::HttpServer server;
//   server.Serve("/remote.json", R"({"Version": 10609})");
//   server.Url("/remote.json")   // "http://127.0.0.1:PORT/remote.json"
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tav::test {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // `announced`: the Content-Length sent, when it is to differ from the body (a cut download).
  void Serve(const std::string& path, std::string body, std::optional<size_t> announced = std::nullopt);
  // Forgets every path and count.
  void Clear();
  [[nodiscard]] std::string Url(const std::string& path) const;
  [[nodiscard]] int port() const { return m_port; }
  // GET requests answered so far, by path (404s included).
  [[nodiscard]] int Requests(const std::string& path) const;

 private:
  struct Route {
    std::string body;
    std::optional<size_t> announced;
  };
  void Run();
  void Answer(int fd);

  int m_listen = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::map<std::string, Route> m_routes;
  std::map<std::string, int> m_requests;
  std::thread m_thread;
};

}  // namespace tav::test
