/*
 * Turns the events queued since the last frame into held state, which persists, and Down and Up
 * edges, which last one frame.
 */
#include "platform/core/input_state.h"

namespace eng {

void InputState::BeginFrame() {
  buttonDown = buttonUp = false;
  for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) keyDown[i] = keyUp[i] = false;
  // Events apply in order: a press and release in one batch set both buttonDown and buttonUp and
  // leave button false.
  for (const InputEvent& e : m_queue) {
    const int k = static_cast<int>(e.key);
    switch (e.kind) {
      case InputEvent::Kind::PointerDown:
        position = e.position;
        if (!button) buttonDown = true;
        button = true;
        break;
      case InputEvent::Kind::PointerMove:
        position = e.position;
        break;
      case InputEvent::Kind::PointerUp:
        position = e.position;
        if (button) buttonUp = true;
        button = false;
        break;
      case InputEvent::Kind::KeyDown:
        // A repeated KeyDown while held gives no new edge.
        if (!key[k]) keyDown[k] = true;
        key[k] = true;
        break;
      case InputEvent::Kind::KeyUp:
        if (key[k]) keyUp[k] = true;
        key[k] = false;
        break;
    }
  }
  m_queue.clear();
}

}  // namespace eng
