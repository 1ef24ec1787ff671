#pragma once
// Routines: C++20 coroutines owned by a component. A routine runs at once up to its first wait,
// then the engine resumes it on later frames, at one point of the frame, after Update:
//
//   eng::Task coSuccess() {
//     co_await eng::Wait(0.8f);        // game seconds (scaled time)
//     co_await eng::NextFrame();
//     co_await eng::WaitUntil([&] { return m_bDone; });
//     co_await coCountUp();            // runs another routine to its end
//   }
//   StartCoroutine(coSuccess());
//
// Destroying the owner, deactivating its object or StopAllCoroutines() ends the routine; the
// coroutine frame is destroyed, so locals are cleaned up as usual.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace eng {

struct RoutineState;

enum class WaitKind : uint8_t { None, Seconds, RealSeconds, Frame, Until };

class Task {
 public:
  struct promise_type {
    RoutineState* root = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : m_h(h) {}
  Task(Task&& o) noexcept : m_h(o.m_h) { o.m_h = {}; }
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      Destroy();
      m_h = o.m_h;
      o.m_h = {};
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Destroy(); }

  [[nodiscard]] bool valid() const { return static_cast<bool>(m_h); }
  [[nodiscard]] Handle release() {
    Handle h = m_h;
    m_h = {};
    return h;
  }

  // Awaiting a Task runs it as a nested routine to its end.
  bool await_ready() const noexcept { return !m_h || m_h.done(); }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume();

 private:
  void Destroy() {
    if (m_h) m_h.destroy();
    m_h = {};
  }
  Handle m_h;
};

/// What a suspended routine waits for; written by the awaiters, read by the scheduler.
struct RoutineState {
  Task::Handle top;
  Task::Handle current;  // innermost running routine
  WaitKind wait = WaitKind::None;
  double resumeAt = 0.0;     // for Seconds and RealSeconds
  uint64_t resumeFrame = 0;  // for Frame
  std::function<bool()> until;
  uint64_t id = 0;
  bool done = false;
  bool stopped = false;
  bool running = false;
};

namespace detail {
// The clock the awaiters read: set by the engine before it resumes routines.
double RoutineGameTime();
double RoutineRealTime();
uint64_t RoutineFrame();

template <WaitKind K>
struct SimpleAwaiter {
  double seconds = 0;
  std::function<bool()> pred;
  bool await_ready() const noexcept {
    if constexpr (K == WaitKind::Until) return pred && pred();
    return false;
  }
  void await_suspend(Task::Handle h) noexcept {
    RoutineState* s = h.promise().root;
    s->wait = K;
    if constexpr (K == WaitKind::Seconds) s->resumeAt = RoutineGameTime() + seconds;
    if constexpr (K == WaitKind::RealSeconds) s->resumeAt = RoutineRealTime() + seconds;
    if constexpr (K == WaitKind::Frame) s->resumeFrame = RoutineFrame() + 1;
    if constexpr (K == WaitKind::Until) s->until = std::move(pred);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

/// Waits `seconds` of game time (scaled). Zero or less waits until the next frame.
inline detail::SimpleAwaiter<WaitKind::Seconds> Wait(float seconds) { return {seconds, {}}; }
/// Waits `seconds` of real (unscaled) time: runs on while the game is paused.
inline detail::SimpleAwaiter<WaitKind::RealSeconds> WaitRealtime(float seconds) { return {seconds, {}}; }
inline detail::SimpleAwaiter<WaitKind::Frame> NextFrame() { return {}; }
/// Resumes on the first frame where pred() holds (checked once a frame, after Update).
/// The predicate must be trivially destructible (capture `this`, references or plain values,
/// not shared pointers or strings): our compiler, GCC 12, may destroy a temporary of a
/// co_await expression twice, which would release such a capture twice.
template <class F>
requires std::is_invocable_r_v<bool, F&>
inline detail::SimpleAwaiter<WaitKind::Until> WaitUntil(F pred) {
  static_assert(std::is_trivially_destructible_v<F>,
                "WaitUntil: capture this, references or plain values; keep owning captures in the routine's locals");
  return {0, std::function<bool()>(pred)};
}

/// A move-only handle to a started routine, for StopCoroutine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(uint64_t id) : m_id(id) {}
  RoutineHandle(RoutineHandle&& o) noexcept : m_id(o.m_id) { o.m_id = 0; }
  RoutineHandle& operator=(RoutineHandle&& o) noexcept {
    m_id = o.m_id;
    o.m_id = 0;
    return *this;
  }
  RoutineHandle(const RoutineHandle&) = delete;
  RoutineHandle& operator=(const RoutineHandle&) = delete;
  [[nodiscard]] uint64_t id() const { return m_id; }
  [[nodiscard]] bool IsNull() const { return m_id == 0; }

 private:
  uint64_t m_id = 0;
};

}  // namespace eng
