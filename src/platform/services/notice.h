#pragma once
// A notification raised by a service object. Unlike a bare Event member, raising it stays safe
// when a handler destroys the object that raised it (the scheduler destroys a full-page advert
// in its closed handler): the handler list lives until the raise has finished.
#include <memory>

#include "platform/core/event.h"

namespace eng {

template <class... Args>
class Notice {
 public:
  Notice() = default;
  Notice(const Notice&) = delete;
  Notice& operator=(const Notice&) = delete;

  EventToken Subscribe(typename Event<Args...>::Handler handler) { return m_event->Subscribe(std::move(handler)); }
  void Unsubscribe(EventToken token) { m_event->Unsubscribe(token); }
  void Raise(Args... args) {
    auto keep = m_event;
    keep->Raise(args...);
  }
  [[nodiscard]] size_t subscriberCount() const { return m_event->subscriberCount(); }

 private:
  std::shared_ptr<Event<Args...>> m_event = std::make_shared<Event<Args...>>();
};

}  // namespace eng
