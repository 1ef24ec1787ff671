#include "platform/ui/event_action.h"

#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace eng {

void EventAction::Execute() const {
  if (callback) {
    callback();
    return;
  }
  if (method.empty()) return;
  if (GameObject* go = target.Get()) {
    go->SendMessage(method);
  } else if (target.IsNull()) {
    log::warn("# the action '{}' has no target object", method);
  }
}

void Execute(const std::vector<EventAction>& actions) {
  // A handler may change the list (a flip button replaces its first action): run a copy.
  const std::vector<EventAction> copy = actions;
  for (const EventAction& a : copy) a.Execute();
}

}  // namespace eng
