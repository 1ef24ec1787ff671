#pragma once
// For providers: posts a completion to the main-loop queue unless its owner is gone by the time
// the queue is drained. Owners are created and destroyed on the main thread, which is also where
// the check runs, so the check cannot race the destruction.
#include <functional>
#include <memory>
#include <utility>

#include "platform/core/main_queue.h"

namespace eng {

class LifeToken {
 public:
  [[nodiscard]] std::weak_ptr<int> watch() const { return m_alive; }

 private:
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

inline void PostWhileAlive(std::weak_ptr<int> owner, std::function<void()> fn) {
  PostToMainThread([owner = std::move(owner), fn = std::move(fn)] {
    if (!owner.expired()) fn();
  });
}

}  // namespace eng
