/*
 * Answers HTTP requests on the loopback interface from a background thread, using bodies the test
 * has registered. Run accepts one connection at a time and Answer reads, counts and replies to it
 * before the next is taken. The route and count maps are shared with the test's thread, so each
 * access holds m_mutex.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tav::test {

HttpServer::HttpServer() {
  m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
  if (m_listen < 0) throw std::runtime_error("test http server: no socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;  // any free port
  socklen_t len = sizeof addr;
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(m_listen);
    throw std::runtime_error("test http server: cannot listen on 127.0.0.1");
  }
  // getsockname has replaced the 0 in addr with the port the system picked.
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { Run(); });
}

HttpServer::~HttpServer() {
  // Run sees the flag after at most one 50 ms poll, or once the current connection is done;
  // joining first keeps the socket open while the thread uses it.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  ::close(m_listen);
}

void HttpServer::Serve(const std::string& path, std::string body, std::optional<size_t> announced) {
  std::lock_guard lock(m_mutex);
  m_routes[path] = {std::move(body), announced};
}

void HttpServer::Clear() {
  std::lock_guard lock(m_mutex);
  m_routes.clear();
  m_requests.clear();
}

std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int HttpServer::Requests(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

void HttpServer::Run() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept(m_listen, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd);
    ::close(fd);
  }
}

void HttpServer::Answer(int fd) {
  std::string request;
  char buf[2048];
  // Reads up to the blank line that ends the headers; a client silent for 2 seconds is dropped
  // unanswered.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // In "GET /remote.json HTTP/1.0" the spaces are at 3 and 16, giving the 12 characters between.
  const size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);

  std::string head, body;
  {
    // The lock ends before sending, so a slow client cannot hold up Serve or Requests.
    std::lock_guard lock(m_mutex);
    ++m_requests[path];
    auto it = m_routes.find(path);
    if (it == m_routes.end()) {
      body = "not found";
      head = "HTTP/1.0 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    } else {
      body = it->second.body;
      // With 10 announced for a 5-byte body, the client sees the connection close 5 bytes early.
      head =
          "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(it->second.announced.value_or(body.size())) + "\r\n";
    }
  }
  const std::string out = head + "Connection: close\r\n\r\n" + body;
  size_t sent = 0;
  while (sent < out.size()) {
    // Without MSG_NOSIGNAL, a client that hung up could end the test process by SIGPIPE.
    const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace tav::test
