/*
 * Turns pointer events into action lists. A button tints its widget between press and release; a
 * toggle updates its faces before onChange, so handlers read the new value. Both publish
 * themselves in a static pointer while their actions run.
 */
#include "platform/ui/button.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"
#include "platform/ui/widget.h"

namespace eng {

void UIButton::OnPointerDown() {
  if (!isEnabled) return;
  // A second press without a release must not save the tinted colour as the resting one.
  if (auto* w = GetComponent<Widget>(); w && !m_tinted) {
    m_restColor = w->color();
    w->color(m_restColor * pressedTint);
    m_tinted = true;
  }
  Execute(onPress);
}

void UIButton::OnPointerUp() {
  // Enabled state is not checked, so a button disabled while held still regains its colour.
  if (!m_tinted) return;
  m_tinted = false;
  if (auto* w = GetComponent<Widget>()) w->color(m_restColor);
}

namespace {
UIButton* g_clicking = nullptr;
}

UIButton* UIButton::current() { return g_clicking; }

void UIButton::OnPointerClick() {
  if (!isEnabled) return;
  // Restored afterwards, so a click run from inside another handler leaves the outer button
  // current.
  UIButton* outer = g_clicking;
  g_clicking = this;
  Execute(onClick);
  g_clicking = outer;
}

void UIButton::Describe(nlohmann::json& out) const { out["isEnabled"] = isEnabled; }

namespace {
UIToggle* g_current = nullptr;
}

UIToggle* UIToggle::current() { return g_current; }

void UIToggle::ShowState() {
  if (GameObject* on = objOn.Get()) on->SetActive(m_value);
  if (GameObject* off = objOff.Get()) off->SetActive(!m_value);
}

void UIToggle::SetSilently(bool on) {
  m_value = on;
  ShowState();
}

void UIToggle::value(bool on) {
  if (on == m_value) return;
  SetSilently(on);
  UIToggle* outer = g_current;
  g_current = this;
  Execute(onChange);
  g_current = outer;
}

void UIToggle::Describe(nlohmann::json& out) const { out["value"] = m_value; }

ENG_REGISTER_COMPONENT(UIButton);
ENG_REGISTER_COMPONENT(UIToggle);

}  // namespace eng
