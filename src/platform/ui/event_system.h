#pragma once
// Input dispatch to the interface. Each frame, right after the input edges, the press,
// release, click and drag of the pointer go to the touch areas under it: the press to the
// front-most area, the release to the pressed one, a click when the release is over the
// pressed object and the pointer did not drag, drags to the nearest handler that scrolls
// (the pressed object or an ancestor). The object named "EventSystem" carries the component
// that switches dispatch on; while it is off (or missing) only trees whose UIRoot has
// ownInput receive touches.
//
// Components receive the pointer by implementing PointerHandler; other components of the
// touched object get the by-name messages "OnPress" (bool), "OnClick" and "OnDrag" (Vec2).
#include "platform/core/fields.h"
#include "platform/core/game_object.h"

namespace eng {

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown() {}
  virtual void OnPointerUp() {}
  virtual void OnPointerClick() {}
  /// Only handlers that answer true take drags; `delta` is in interface units.
  [[nodiscard]] virtual bool WantsDrag() const { return false; }
  virtual void OnPointerDrag(Vec2 /*delta*/) {}
  virtual void OnPointerDragEnd() {}
};

class EventSystem : public Component {
  ENG_COMPONENT(EventSystem)
 public:
  /// Interface units the pointer must travel before a press becomes a drag.
  float dragThreshold = 10;
  template <class V>
  void Fields(V& v) {
    v("dragThreshold", dragThreshold);
  }

  /// The enabled EventSystem of the loaded scenes, or null.
  [[nodiscard]] static EventSystem* current();
  /// The pointer is over a touch area that would take a press now.
  [[nodiscard]] static bool IsPointerOverWidget();
  /// The current press (held pointer) began on a touch area; game input should ignore it.
  [[nodiscard]] static bool pressConsumed();
  /// The object the held pointer pressed, or null.
  [[nodiscard]] static GameObject* pressedObject();
};

}  // namespace eng
