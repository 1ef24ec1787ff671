/*
 * Answers static queries from the current engine's InputState, fetched afresh through St() on each
 * call. Buttons, keys and touches read as false or 0 when there is no engine or its input is
 * disabled.
 */
#include "platform/input/input.h"

#include "platform/core/engine.h"

namespace eng {

namespace {
const InputState* St() {
  Engine* e = Engine::current();
  return e ? &e->input() : nullptr;
}
}  // namespace

bool Input::GetMouseButtonDown(int b) {
  auto* s = St();
  return b == 0 && s && s->enabled && s->buttonDown;
}
bool Input::GetMouseButton(int b) {
  auto* s = St();
  return b == 0 && s && s->enabled && s->button;
}
bool Input::GetMouseButtonUp(int b) {
  auto* s = St();
  return b == 0 && s && s->enabled && s->buttonUp;
}
// The enabled flag is not consulted, so the position is still answered while input is disabled.
Vec2 Input::mousePosition() {
  auto* s = St();
  return s ? s->position : Vec2{};
}
bool Input::GetKeyDown(KeyCode k) {
  auto* s = St();
  return s && s->enabled && s->keyDown[static_cast<int>(k)];
}
bool Input::GetKey(KeyCode k) {
  auto* s = St();
  return s && s->enabled && s->key[static_cast<int>(k)];
}
bool Input::GetKeyUp(KeyCode k) {
  auto* s = St();
  return s && s->enabled && s->keyUp[static_cast<int>(k)];
}
int Input::touchCount() {
  auto* s = St();
  return s && s->enabled && s->button ? 1 : 0;
}

}  // namespace eng
