/*
 * Passes control between nested routines: awaiting a Task starts it with the caller as its
 * continuation, and its end resumes that caller, with root->current following the innermost one.
 */
#include "platform/core/routine.h"

namespace eng {

std::coroutine_handle<> Task::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) {
    // A nested routine ended: its parent goes on in the same frame.
    if (p.root) p.root->current = Task::Handle::from_address(p.continuation.address());
    return p.continuation;
  }
  if (p.root) p.root->done = true;
  return std::noop_coroutine();
}

std::coroutine_handle<> Task::await_suspend(Handle parent) noexcept {
  RoutineState* root = parent.promise().root;
  m_h.promise().root = root;
  m_h.promise().continuation = parent;
  if (root) root->current = m_h;
  return m_h;
}

// Rethrows in the parent what the nested routine threw, so errors climb one await at a time.
void Task::await_resume() {
  if (m_h && m_h.promise().error) std::rethrow_exception(m_h.promise().error);
}

}  // namespace eng
