#pragma once
// Touch areas: rectangles on interface objects that take presses. A ray cast from the UI
// camera through a screen point answers every touch area under it, front to back (panel
// depth, then the depth of the area's widget, then tree order), leaving out areas that a
// clipping panel cuts away at that point.
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/game_object.h"

namespace eng {

class Camera;

class UITouchArea : public Component {
  ENG_COMPONENT(UITouchArea)
 public:
  template <class V>
  void Fields(V& v) {
    v("center", m_center);
    v("size", m_size);
  }
  /// Local rectangle: `size` about `center`, or the widget's rectangle on the same object when
  /// no size is set.
  [[nodiscard]] Rect localRect() const;
  void size(Vec2 s) { m_size = s; }
  void center(Vec2 c) { m_center = c; }
  /// Depth used for ordering: its widget's depth, else the lowest depth of the widgets below it.
  [[nodiscard]] int depth() const;

 private:
  Vec2 m_center{};
  Vec2 m_size{};
};

struct UIHit {
  GameObject* gameObject = nullptr;
  UITouchArea* area = nullptr;
  bool ownInput = false;  // under a root that takes touches while the EventSystem is off
};

namespace ui {
/// Every touch area under the screen point (pixels, origin bottom left), front to back, over
/// the UI camera's layers (all layers when there is no UI camera).
[[nodiscard]] std::vector<UIHit> RaycastAll(Vec2 screenPoint);
/// The same through a given UI camera (its position, size and layers).
[[nodiscard]] std::vector<UIHit> RaycastAll(const Camera* uiCamera, Vec2 screenPoint);
}  // namespace ui

}  // namespace eng
