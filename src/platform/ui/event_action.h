#pragma once
// A click or change action: a by-name method called on every component of a target object
// (scene data: {"target": "Lobby", "method": "OnClickStart"}), or a function set by code.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace eng {

struct EventAction {
  ObjectRef target;
  std::string method;
  std::function<void()> callback;  // set by code; takes the place of target and method

  template <class V>
  void Fields(V& v) {
    v("target", target);
    v("method", method);
  }
  /// Runs the action; a target that no longer exists is skipped without error.
  void Execute() const;
};

/// Runs every action in order.
void Execute(const std::vector<EventAction>& actions);

}  // namespace eng
