/*
 * Sends every log line through Write, which counts problems, filters by level and passes the rest
 * to an spdlog logger. One mutex guards the shared State. The logger is rebuilt when the file or
 * console setting changes, or built by the first Write that needs it.
 */
#include "platform/core/log.h"

#include <atomic>
#include <mutex>
#include <string>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace eng::log {
namespace {

struct State {
  std::mutex mutex;
  std::shared_ptr<spdlog::logger> logger;
  std::shared_ptr<spdlog::sinks::sink> console;
  std::shared_ptr<spdlog::sinks::sink> file;
  // Atomic so that ProblemCount can read it without the lock.
  std::atomic<int> problems{0};
  std::string lastProblem;
  LogLevel level = LogLevel::Info;
  bool consoleOn = true;

  // The caller must hold the mutex. The console sink is kept while switched off and reused later.
  void Rebuild() {
    std::vector<spdlog::sink_ptr> sinks;
    if (consoleOn) {
      if (!console) console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
      sinks.push_back(console);
    }
    if (file) sinks.push_back(file);
    logger = std::make_shared<spdlog::logger>("tavrin", sinks.begin(), sinks.end());
    logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    // Lets everything through, since Write has already filtered by State::level; SetLevel
    // therefore needs no rebuild.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::warn);
  }
};

State& state() {
  static State s;
  return s;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Debug:
      return spdlog::level::debug;
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void OpenFile(const std::filesystem::path& path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  try {
    std::filesystem::create_directories(path.parent_path());
    // The false means append, so earlier content of the file is kept.
    s.file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
  } catch (const std::exception& e) {
    s.file.reset();
    // Prints directly because the mutex is held here, and Write would try to lock it again.
    fmt::print(stderr, "could not open the log file {}: {}\n", path.string(), e.what());
  }
  s.Rebuild();
}

void SetLevel(LogLevel level) {
  std::lock_guard lock(state().mutex);
  state().level = level;
}

void SetConsole(bool on) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.consoleOn = on;
  s.Rebuild();
}

void Write(LogLevel level, std::string_view message) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  // Counted before the level filter, so a warning hidden by level Error still raises the count and
  // becomes the last problem.
  if (level >= LogLevel::Warning) {
    ++s.problems;
    s.lastProblem.assign(message);
  }
  if (level < s.level) return;
  if (!s.logger) s.Rebuild();
  // The message goes in as an argument, so braces in it are not read as format fields.
  s.logger->log(ToSpd(level), "{}", message);
}

int ProblemCount() { return state().problems.load(); }

std::string LastProblem() {
  // The returned copy is made before the lock is released.
  std::lock_guard lock(state().mutex);
  return state().lastProblem;
}

}  // namespace eng::log
