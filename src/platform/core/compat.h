#pragma once
// What the web build's standard library (libc++ 13) lacks, so that the game's code stays plain
// C++20 in both builds. The web build includes this header before every file; the native build
// uses its own library and compiles only the portable number conversions below, which its tests
// compare against the library's.
//
// Missing there: <coroutine> (its experimental one is the same machinery under another name),
// std::jthread, and floating-point from_chars/to_chars.
#include <charconv>
#include <system_error>

namespace eng::compat {

// Floating-point conversions with the results of std::from_chars and std::to_chars: the same
// accepted text, the same rounding, the same shortest round-trip digits and the same choice
// between fixed and scientific notation. Built on the C library's correctly rounded strtod and
// printf in the "C" locale.
std::from_chars_result FromChars(const char* first, const char* last, double& value,
                                 std::chars_format fmt = std::chars_format::general);
std::from_chars_result FromChars(const char* first, const char* last, float& value,
                                 std::chars_format fmt = std::chars_format::general);
std::to_chars_result ToChars(char* first, char* last, double value);
std::to_chars_result ToChars(char* first, char* last, float value);
/// Only fixed notation with a precision is offered (the one the game uses).
std::to_chars_result ToChars(char* first, char* last, double value, std::chars_format fmt, int precision);

}  // namespace eng::compat

#if defined(__EMSCRIPTEN__)
#include <experimental/coroutine>
#include <thread>
#include <utility>

namespace std {
using experimental::coroutine_handle;
using experimental::coroutine_traits;
using experimental::noop_coroutine;
using experimental::noop_coroutine_handle;
using experimental::suspend_always;
using experimental::suspend_never;

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
  return eng::compat::FromChars(first, last, value, fmt);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format fmt = chars_format::general) {
  return eng::compat::FromChars(first, last, value, fmt);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return eng::compat::ToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value) {
  return eng::compat::ToChars(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt, int precision) {
  return eng::compat::ToChars(first, last, value, fmt, precision);
}

// A joining thread without stop tokens: all the game asks of it. The web build has no threads,
// so callers size their pools by hardware_concurrency(), which answers 1 there.
class jthread {
 public:
  jthread() noexcept = default;
  template <class F, class... Args>
  explicit jthread(F&& f, Args&&... args) : m_thread(std::forward<F>(f), std::forward<Args>(args)...) {}
  jthread(jthread&&) noexcept = default;
  jthread& operator=(jthread&& o) noexcept {
    if (m_thread.joinable()) m_thread.join();
    m_thread = std::move(o.m_thread);
    return *this;
  }
  ~jthread() {
    if (m_thread.joinable()) m_thread.join();
  }
  [[nodiscard]] bool joinable() const noexcept { return m_thread.joinable(); }
  void join() { m_thread.join(); }
  void detach() { m_thread.detach(); }

 private:
  thread m_thread;
};
}  // namespace std
#endif
