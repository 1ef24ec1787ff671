#include "platform/input/input.h"

#include "platform/core/engine.h"

namespace eng {

void InputState::BeginFrame() {
  buttonDown = buttonUp = false;
  for (int i = 0; i < static_cast<int>(KeyCode::Count); ++i) keyDown[i] = keyUp[i] = false;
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

namespace {
const InputState* St() {
  Engine* e = Engine::current();
  return e ? &e->input() : nullptr;
}
}  // namespace

bool Input::GetMouseButtonDown(int b) { auto* s = St(); return b == 0 && s && s->enabled && s->buttonDown; }
bool Input::GetMouseButton(int b) { auto* s = St(); return b == 0 && s && s->enabled && s->button; }
bool Input::GetMouseButtonUp(int b) { auto* s = St(); return b == 0 && s && s->enabled && s->buttonUp; }
Vec2 Input::mousePosition() { auto* s = St(); return s ? s->position : Vec2{}; }
bool Input::GetKeyDown(KeyCode k) { auto* s = St(); return s && s->enabled && s->keyDown[static_cast<int>(k)]; }
bool Input::GetKey(KeyCode k) { auto* s = St(); return s && s->enabled && s->key[static_cast<int>(k)]; }
bool Input::GetKeyUp(KeyCode k) { auto* s = St(); return s && s->enabled && s->keyUp[static_cast<int>(k)]; }
int Input::touchCount() { auto* s = St(); return s && s->enabled && s->button ? 1 : 0; }

}  // namespace eng
