#pragma once
// A notification raised by a service object. Raising it stays safe when a handler destroys the
// object that raised it (the scheduler destroys a full-page advert in its closed handler),
// because an event keeps its handler list alive until the raise has finished.
#include "platform/core/event.h"

namespace eng {

template <class... Args>
using Notice = Event<Args...>;

}  // namespace eng
