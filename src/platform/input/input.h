#pragma once
// Pointer (mouse or first touch) and keys, sampled once at the start of each frame. Events
// arrive between frames from SDL or from an input script; Begin/End edges of one frame are
// seen by every reader in that frame. Screen coordinates are pixels with the origin at the
// bottom left and y up.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace eng {

enum class KeyCode : uint8_t { Escape, Back = Escape, F11, Return, Space, Left, Right, Up, Down, Count };

struct InputEvent {
  enum class Kind : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Kind kind;
  Vec2 position{};       // screen pixels, for pointer events
  KeyCode key = KeyCode::Escape;
};

/// The per-engine input state. The window layer and the input script Push events; the engine
/// calls BeginFrame at the start of every frame.
class InputState {
 public:
  void Push(const InputEvent& e) { m_queue.push_back(e); }
  void BeginFrame();

  bool buttonDown = false, button = false, buttonUp = false;
  Vec2 position{};
  bool keyDown[static_cast<int>(KeyCode::Count)]{};
  bool key[static_cast<int>(KeyCode::Count)]{};
  bool keyUp[static_cast<int>(KeyCode::Count)]{};
  bool enabled = true;

 private:
  std::vector<InputEvent> m_queue;
};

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
