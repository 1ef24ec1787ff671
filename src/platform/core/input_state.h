#pragma once
// The per-engine input state: pointer and keys, sampled once at the start of each frame. Events
// arrive between frames from SDL or from an input script; the Begin/End edges of one frame are
// seen by every reader in that frame. Screen coordinates are pixels with the origin at the
// bottom left and y up. The Input facade (platform/input) reads it for the current engine.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace eng {

enum class KeyCode : uint8_t { Escape, Back = Escape, F11, Return, Space, Left, Right, Up, Down, Count };

struct InputEvent {
  enum class Kind : uint8_t { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };
  Kind kind;
  Vec2 position{};  // screen pixels, for pointer events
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

}  // namespace eng
