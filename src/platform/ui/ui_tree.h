#pragma once
// Internal: one walk over every active object under a UIRoot, with what it inherits from the
// panels above it. Drawing and touch ray casts share it so they always agree.
#include <functional>
#include <optional>

#include "platform/core/game_object.h"
#include "platform/core/math.h"

namespace eng::ui {

struct UINode {
  GameObject* object = nullptr;
  int panelDepth = 0;
  float alpha = 1;
  std::optional<Rect> clip;  // interface units
  bool ownInput = false;     // under a root that takes touches while the EventSystem is off
  int order = 0;             // tree order over all roots
};

/// Visits roots whose layer is in `mask`, parents before children.
void WalkUI(int mask, const std::function<void(const UINode&)>& visit);

}  // namespace eng::ui
