#pragma once
// Buttons and toggles. A button runs its onClick actions in order when clicked (and onPress
// when pressed); a disabled button ignores the pointer. A toggle flips its value on a click,
// shows objOn or objOff to match, and runs onChange whenever the value changes.
#include <vector>

#include "platform/ui/event_action.h"
#include "platform/ui/event_system.h"

namespace eng {

class UIButton : public Component, public PointerHandler {
  ENG_COMPONENT(UIButton)
 public:
  std::vector<EventAction> onClick;
  std::vector<EventAction> onPress;
  bool isEnabled = true;
  /// Multiplies the colour of the object's widget while pressed.
  Color pressedTint = Color{0.82f, 0.82f, 0.82f, 1};

  template <class V>
  void Fields(V& v) {
    v("onClick", onClick);
    v("onPress", onPress);
    v("isEnabled", isEnabled);
    v("pressedTint", pressedTint);
  }

  void OnPointerDown() override;
  void OnPointerUp() override;
  void OnPointerClick() override;
  void OnDisable() override { OnPointerUp(); }
  void Describe(nlohmann::json& out) const override;
  /// The button whose onClick is running (null outside a click), so one handler can serve a
  /// row of buttons that differ only by name.
  [[nodiscard]] static UIButton* current();

 private:
  bool m_tinted = false;
  Color m_restColor;
};

class UIToggle : public Component, public PointerHandler {
  ENG_COMPONENT(UIToggle)
 public:
  std::vector<EventAction> onChange;
  ObjectRef objOn, objOff;

  template <class V>
  void Fields(V& v) {
    v("value", m_value);
    v("onChange", onChange);
    v("objOn", objOn);
    v("objOff", objOff);
  }

  void Start() override { ShowState(); }
  [[nodiscard]] bool value() const { return m_value; }
  /// Sets the value; a change shows the matching face and runs onChange.
  void value(bool on);
  /// Sets the value without running onChange.
  void SetSilently(bool on);
  void OnPointerClick() override { value(!m_value); }
  void Describe(nlohmann::json& out) const override;
  /// The toggle whose onChange is running (null outside a change).
  [[nodiscard]] static UIToggle* current();

 private:
  void ShowState();
  bool m_value = false;
};

}  // namespace eng
