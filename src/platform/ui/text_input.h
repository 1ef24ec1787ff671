#pragma once
// A one-line text input: a click gives it the keyboard focus; typed text goes into `value`
// (shown on its label, with a caret while focused) up to characterLimit code points;
// Return runs onSubmit and gives the focus up, as does a press anywhere else.
#include <string>
#include <vector>

#include "platform/ui/event_action.h"
#include "platform/ui/event_system.h"
#include "platform/ui/label.h"

namespace eng {

class UIInput : public Component, public PointerHandler {
  ENG_COMPONENT(UIInput)
 public:
  Ref<UILabel> label;
  int characterLimit = 0;  // 0: no limit
  std::vector<EventAction> onSubmit;
  std::vector<EventAction> onChange;

  template <class V>
  void Fields(V& v) {
    v("label", label);
    v("value", m_value);
    v("characterLimit", characterLimit);
    v("onSubmit", onSubmit);
    v("onChange", onChange);
  }

  void Start() override { ShowValue(); }
  void Update() override;
  void OnDisable() override;
  void OnPointerClick() override { Focus(); }

  [[nodiscard]] const std::string& value() const { return m_value; }
  void value(std::string v);
  void Focus();
  void Unfocus();
  [[nodiscard]] bool isFocused() const;
  /// The focused input, or null.
  [[nodiscard]] static UIInput* focused();
  /// The event system tells the focused input about every press (it lets go when elsewhere).
  static void NoticePress(GameObject* pressed);

 private:
  void ShowValue();
  std::string m_value;
};

}  // namespace eng
