/*
 * Picks the cameras in use and converts points between world, viewport, screen and render-target
 * pixels. The selectors walk one camera list and filter it through Usable. Conversions to or from
 * world space rest on a View, whose size may exceed orthographicSize on narrow screens. World and
 * screen meet in viewport space, so results follow the Screen size at the time of the call.
 */
#include "platform/render/camera.h"

#include <algorithm>

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/render/render_system.h"

namespace eng {
namespace {
float Aspect() {
  const int h = std::max(Screen::height(), 1);
  return static_cast<float>(Screen::width()) / static_cast<float>(h);
}

// The render system's list when there is one (the game), else a scan (bare engines in tests).
template <class F>
void ForEachCamera(F&& f) {
  // The callback returns false to end the walk early, in both branches.
  if (RenderSystem* rs = RenderSystem::current()) {
    for (Camera* c : rs->cameras())
      if (!f(c)) return;
    return;
  }
  for (Camera* c : FindObjectsOfType<Camera>())
    if (!f(c)) return;
}
}  // namespace

bool Camera::Usable(const Camera* c) { return c->isActiveAndEnabled() && !c->gameObject()->destroyPending(); }

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  ForEachCamera([&](Camera* c) {
    if (Usable(c)) out.push_back(c);
    return true;
  });
  // Stable, so cameras of equal depth keep the order of the list they came from.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

Camera* Camera::main() {
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  ForEachCamera([&](Camera* c) {
    // Tested before the tag, so a UI camera is passed over even when tagged "MainCamera".
    if (!Usable(c) || c->isUI) return true;
    if (c->gameObject()->CompareTag("MainCamera")) {
      tagged = c;
      return false;
    }
    if (!first) first = c;
    return true;
  });
  return tagged ? tagged : first;
}

Camera* Camera::ui() {
  Camera* found = nullptr;
  ForEachCamera([&](Camera* c) {
    if (Usable(c) && c->isUI) found = c;
    return found == nullptr;
  });
  return found;
}

Camera::View Camera::view() const {
  // A screen narrower than 16:9 (a 4:3 window, a tall phone) shows more height rather than cut
  // the sides, so the whole 16:9 reference area stays in sight; a wider one shows more width.
  constexpr float kReferenceAspect = 16.0f / 9.0f;
  // At 4:3 a size of 4.5 becomes 4.5 * 1.778 / 1.333 = 6, and half the width is 6 * 1.333 = 8
  // units, just as at 16:9.
  const float size = std::max(orthographicSize, orthographicSize * kReferenceAspect / Aspect());
  return {transform().position(), size};
}

Vec2 Camera::WorldToViewportPoint(Vec2 w) const {
  const View v = view();
  // The floor keeps a zero size from dividing by zero below.
  const float hh = std::max(v.size, 1e-6f);
  return {(w.x - v.center.x) / (2 * hh * Aspect()) + 0.5f, (w.y - v.center.y) / (2 * hh) + 0.5f};
}

Vec2 Camera::ViewportToWorldPoint(Vec2 p) const {
  const View v = view();
  return {v.center.x + (p.x - 0.5f) * 2 * v.size * Aspect(), v.center.y + (p.y - 0.5f) * 2 * v.size};
}

Vec2 Camera::ScreenToViewportPoint(Vec2 s) {
  return {s.x / static_cast<float>(std::max(Screen::width(), 1)),
          s.y / static_cast<float>(std::max(Screen::height(), 1))};
}
Vec2 Camera::ViewportToScreenPoint(Vec2 p) {
  return {p.x * static_cast<float>(Screen::width()), p.y * static_cast<float>(Screen::height())};
}
Vec2 Camera::WorldToScreenPoint(Vec2 w) const { return ViewportToScreenPoint(WorldToViewportPoint(w)); }
Vec2 Camera::ScreenToWorldPoint(Vec2 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Rect Camera::viewRect() const {
  const View v = view();
  const float w = 2 * v.size * Aspect(), h = 2 * v.size;
  return {v.center.x - w / 2, v.center.y - h / 2, w, h};
}

Affine2 Camera::WorldToPixel(int w, int h) const { return WorldToPixel(view(), w, h); }

Affine2 Camera::WorldToPixel(View v, int w, int h) {
  // Pixels per world unit, from the height alone: h = 720 and size 4.5 give 80. The width only
  // centres the picture, and the negative d turns y up into y down.
  const float k = static_cast<float>(h) / (2 * std::max(v.size, 1e-6f));
  Affine2 m;
  m.a = k;
  m.d = -k;
  m.tx = static_cast<float>(w) / 2 - k * v.center.x;
  m.ty = static_cast<float>(h) / 2 + k * v.center.y;
  return m;
}

ENG_REGISTER_COMPONENT(Camera);

}  // namespace eng
