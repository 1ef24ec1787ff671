#pragma once
// The pointer (mouse or first touch) and keys of the current engine, as its components read them.
#include "platform/core/input_state.h"

namespace eng {

class Input {
 public:
  /// Button 0 is the pointer; other buttons answer false.
  [[nodiscard]] static bool GetMouseButtonDown(int button);
  [[nodiscard]] static bool GetMouseButton(int button);
  [[nodiscard]] static bool GetMouseButtonUp(int button);
  [[nodiscard]] static Vec2 mousePosition();
  [[nodiscard]] static bool GetKeyDown(KeyCode k);
  [[nodiscard]] static bool GetKey(KeyCode k);
  [[nodiscard]] static bool GetKeyUp(KeyCode k);
  /// Touch count: 1 while the pointer is held, else 0.
  [[nodiscard]] static int touchCount();
};

}  // namespace eng
