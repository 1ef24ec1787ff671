#pragma once
// Class-wide events: subscribe returns a token, unsubscribe takes it. Raising with no
// subscriber is safe; subscribing or unsubscribing while a raise is running is safe too
// (a handler added during a raise is first called by the next raise).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace eng {

using EventToken = uint64_t;

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() : m_state(std::make_shared<State>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  EventToken Subscribe(Handler h) {
    EventToken t = ++m_state->next;
    m_state->handlers.push_back({t, std::move(h)});
    return t;
  }
  void Unsubscribe(EventToken token) {
    State& s = *m_state;
    for (auto& e : s.handlers) {
      if (e.token == token) {
        e.token = 0;
        s.dirty = true;
      }
    }
    if (s.depth == 0) s.Compact();
  }
  void Raise(Args... args) {
    // The state is shared with this raise: a handler may destroy the event's owner, and with
    // it the event, without pulling the list out from under the loop.
    std::shared_ptr<State> keep = m_state;
    State& s = *keep;
    ++s.depth;
    const size_t n = s.handlers.size();
    for (size_t i = 0; i < n; ++i) {
      if (s.handlers[i].token == 0) continue;
      // Copy: the handler may unsubscribe itself, or subscribe and grow the vector.
      Handler h = s.handlers[i].fn;
      h(args...);
    }
    if (--s.depth == 0) s.Compact();
  }
  [[nodiscard]] size_t subscriberCount() const {
    size_t n = 0;
    for (auto& e : m_state->handlers) n += e.token != 0;
    return n;
  }
  void Clear() {
    for (auto& e : m_state->handlers) e.token = 0;
    m_state->dirty = true;
    if (m_state->depth == 0) m_state->Compact();
  }

 private:
  struct Entry {
    EventToken token;
    Handler fn;
  };
  struct State {
    std::vector<Entry> handlers;
    EventToken next = 0;
    int depth = 0;
    bool dirty = false;
    void Compact() {
      if (!dirty) return;
      std::erase_if(handlers, [](const Entry& e) { return e.token == 0; });
      dirty = false;
    }
  };
  std::shared_ptr<State> m_state;
};

/// Unsubscribes on destruction; for members of components that listen to class-wide events.
class EventSubscription {
 public:
  EventSubscription() = default;
  template <class E>
  EventSubscription(E& event, EventToken token) : m_cancel([&event, token] { event.Unsubscribe(token); }) {}
  EventSubscription(EventSubscription&& o) noexcept : m_cancel(std::move(o.m_cancel)) { o.m_cancel = {}; }
  EventSubscription& operator=(EventSubscription&& o) noexcept {
    if (this != &o) {
      Reset();
      m_cancel = std::move(o.m_cancel);
      o.m_cancel = {};
    }
    return *this;
  }
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription() { Reset(); }
  void Reset() {
    if (m_cancel) m_cancel();
    m_cancel = {};
  }

 private:
  std::function<void()> m_cancel;
};

}  // namespace eng
