#pragma once
// A tavrin-service process for tests: started with a configuration file on a free port, stopped
// (SIGTERM, then waited for) when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

namespace tsv::test {

class ServiceProcess {
 public:
  /// Answers once the service listens; port() is 0 when it did not start (log in `logFile`).
  ServiceProcess(const std::string& binary, const std::filesystem::path& config, const std::filesystem::path& logFile,
                 int port = 0) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const std::string portText = std::to_string(port);
    std::string args[] = {binary, "--config", config.string(), "--port", portText};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(), nullptr};
    const int rc = posix_spawn(&m_pid, binary.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      m_pid = 0;
      close(out[0]);
      return;
    }
    // The first line is "tavrin-service: listening on http://HOST:PORT".
    FILE* f = fdopen(out[0], "r");
    char line[256] = {};
    if (f && std::fgets(line, sizeof line, f)) {
      const std::string text = line;
      const size_t colon = text.rfind(':');
      if (text.find("listening") != std::string::npos && colon != std::string::npos)
        m_port = std::atoi(text.c_str() + colon + 1);
    }
    if (f) std::fclose(f);
  }
  ~ServiceProcess() { Stop(); }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  [[nodiscard]] int port() const { return m_port; }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = 0;
    m_port = 0;
  }

 private:
  pid_t m_pid = 0;
  int m_port = 0;
};

}  // namespace tsv::test
