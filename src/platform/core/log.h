#pragma once
// Diagnostic logging. Never shown to the player: progress lines start with "> ", invalid input
// with "# ". Console and a log file in the data folder (see Log::Open).
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

namespace log {
/// Adds a log file (the console sink always exists). Safe to call again with another path.
void OpenFile(const std::filesystem::path& file);
void SetLevel(LogLevel level);
void SetConsole(bool on);
void Write(LogLevel level, std::string_view message);

/// Number of warnings and errors written since start; tests read it to check that bad input
/// was reported.
[[nodiscard]] int ProblemCount();
/// The last line written at warning or error level.
[[nodiscard]] std::string LastProblem();

template <class... Args>
void debug(fmt::format_string<Args...> f, Args&&... a) {
  Write(LogLevel::Debug, fmt::format(f, std::forward<Args>(a)...));
}
template <class... Args>
void info(fmt::format_string<Args...> f, Args&&... a) {
  Write(LogLevel::Info, fmt::format(f, std::forward<Args>(a)...));
}
template <class... Args>
void warn(fmt::format_string<Args...> f, Args&&... a) {
  Write(LogLevel::Warning, fmt::format(f, std::forward<Args>(a)...));
}
template <class... Args>
void error(fmt::format_string<Args...> f, Args&&... a) {
  Write(LogLevel::Error, fmt::format(f, std::forward<Args>(a)...));
}
}  // namespace log

}  // namespace eng

// A precondition that fails at run time logs where and why, then returns a safe value.
#define ENG_FAIL_COND_MSG(cond, msg)                                       \
  do {                                                                     \
    if (cond) {                                                            \
      ::eng::log::error("{}:{}: {} ({})", __FILE__, __LINE__, msg, #cond); \
      return;                                                              \
    }                                                                      \
  } while (0)
#define ENG_FAIL_COND_V_MSG(cond, value, msg)                              \
  do {                                                                     \
    if (cond) {                                                            \
      ::eng::log::error("{}:{}: {} ({})", __FILE__, __LINE__, msg, #cond); \
      return value;                                                        \
    }                                                                      \
  } while (0)
