#pragma once
// Class-wide events: subscribe returns a token, unsubscribe takes it. Raising with no
// subscriber is safe; subscribing or unsubscribing while a raise is running is safe too
// (a handler added during a raise is first called by the next raise).
#include <cstdint>
#include <functional>
#include <vector>

namespace eng {

using EventToken = uint64_t;

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  EventToken Subscribe(Handler h) {
    EventToken t = ++m_next;
    m_handlers.push_back({t, std::move(h)});
    return t;
  }
  void Unsubscribe(EventToken token) {
    for (auto& e : m_handlers) {
      if (e.token == token) {
        e.token = 0;
        m_dirty = true;
      }
    }
    if (m_depth == 0) Compact();
  }
  void Raise(Args... args) {
    ++m_depth;
    const size_t n = m_handlers.size();
    for (size_t i = 0; i < n; ++i) {
      if (m_handlers[i].token == 0) continue;
      // Copy: the handler may unsubscribe itself, or subscribe and grow the vector.
      Handler h = m_handlers[i].fn;
      h(args...);
    }
    if (--m_depth == 0) Compact();
  }
  [[nodiscard]] size_t subscriberCount() const {
    size_t n = 0;
    for (auto& e : m_handlers) n += e.token != 0;
    return n;
  }
  void Clear() {
    for (auto& e : m_handlers) e.token = 0;
    m_dirty = true;
    if (m_depth == 0) Compact();
  }

 private:
  struct Entry {
    EventToken token;
    Handler fn;
  };
  void Compact() {
    if (!m_dirty) return;
    std::erase_if(m_handlers, [](const Entry& e) { return e.token == 0; });
    m_dirty = false;
  }
  std::vector<Entry> m_handlers;
  EventToken m_next = 0;
  int m_depth = 0;
  bool m_dirty = false;
};

/// Unsubscribes on destruction; for members of components that listen to class-wide events.
class EventSubscription {
 public:
  EventSubscription() = default;
  template <class E>
  EventSubscription(E& event, EventToken token)
      : m_cancel([&event, token] { event.Unsubscribe(token); }) {}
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
