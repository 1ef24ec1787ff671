/*
 * Implements a small HTTP server on the loopback address that answers one connection at a time
 * from a table of routes. The constructor opens the socket and starts a thread, which polls for
 * clients, records each parsed path and sends the matching response or a 404. The routes and the
 * request log are shared with the test thread under a mutex, while an atomic flag tells the server
 * thread to stop.
 */
#include "service_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tav::test {

LoopbackHttpServer::LoopbackHttpServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname reads the choice back for m_port.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback server: cannot listen");
  m_port = ntohs(addr.sin_port);
  // Started last, so the thread sees a listening socket.
  m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  // The order matters: the thread must have ended before its listening descriptor is closed.
  m_stop = true;
  m_thread.join();
  ::close(m_listen);
}

void LoopbackHttpServer::Route(const std::string& path, Response response) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = std::move(response);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void LoopbackHttpServer::Serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    // The 20 ms timeout bounds how long an idle server takes to notice m_stop.
    if (::poll(&p, 1, 20) <= 0) continue;
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

void LoopbackHttpServer::Answer(int client) {
  std::string request;
  char buf[1024];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // For "GET /a.png HTTP/1.1" start is 4 and the next space is at 10, which gives the six
  // characters "/a.png".
  const size_t start = request.find(' ') + 1;
  const std::string path = request.substr(start, request.find(' ', start) - start);
  Response response{404, "missing"};
  {
    // The response is copied under the lock and sent after releasing it, so a stalling answer
    // never blocks Route or requests.
    std::lock_guard lock(m_mutex);
    m_requests.push_back(path);
    if (auto it = m_routes.find(path); it != m_routes.end()) response = it->second;
  }
  const long long length =
      response.declaredLength >= 0 ? response.declaredLength : static_cast<long long>(response.body.size());
  const std::string head = "HTTP/1.1 " + std::to_string(response.status) +
                           " X\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n" +
                           response.extraHeaders + "\r\n";
  ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
  // Stalling in small steps, so stopping the server never waits long.
  for (auto left = response.stallAfterHeaders; left.count() > 0 && !m_stop; left -= std::chrono::milliseconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::send(client, response.body.data(), response.body.size(), MSG_NOSIGNAL);
}

}  // namespace tav::test
