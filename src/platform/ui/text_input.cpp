/*
 * Feeds typed text into the one input that holds the focus. A file-wide reference names that
 * input, so focusing one releases another; Focus switches text entry on and Unfocus switches it
 * off. Each update drains the queued events and routes edits through the value setter, which
 * refreshes the label before running the change actions.
 */
#include "platform/ui/text_input.h"

#include "platform/core/component_registry.h"
#include "platform/render/text_entry.h"

namespace eng {
namespace {
Ref<UIInput> g_focused;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a two-byte "é" counts
// once.
size_t CodePoints(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void PopCodePoint(std::string& s) {
  // Bytes come off the end until a lead byte has gone, so no partial character stays behind.
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

UIInput* UIInput::focused() { return g_focused.Get(); }
bool UIInput::isFocused() const { return g_focused.Get() == this; }

void UIInput::NoticePress(GameObject* pressed) {
  UIInput* f = focused();
  if (f && (!pressed || f->gameObject() != pressed)) f->Unfocus();
}

void UIInput::Focus() {
  if (UIInput* other = focused(); other && other != this) other->Unfocus();
  g_focused = this;
  (void)TextEntry::Take();  // what was typed before the focus is not ours
  TextEntry::SetActive(true);
  ShowValue();
}

void UIInput::Unfocus() {
  if (!isFocused()) return;
  g_focused = {};
  TextEntry::SetActive(false);
  ShowValue();
}

void UIInput::OnDisable() { Unfocus(); }

void UIInput::value(std::string v) {
  if (v == m_value) return;
  m_value = std::move(v);
  ShowValue();
  Execute(onChange);
}

void UIInput::ShowValue() {
  if (UILabel* l = label.Get()) l->text(isFocused() ? m_value + "|" : m_value);
}

void UIInput::Update() {
  if (!isFocused()) return;
  for (TextEntryEvent& e : TextEntry::Take()) {
    std::string v = m_value;
    switch (e.kind) {
      case TextEntryEvent::Kind::Text:
        for (char c : e.text) {
          if (static_cast<unsigned char>(c) < 0x20) continue;  // no control characters in a line
          const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          // The limit is tested at lead bytes only, so a character is not cut in the middle. The
          // break leaves the loop over the text, and what fitted is still stored.
          if (starts && characterLimit > 0 && CodePoints(v) >= static_cast<size_t>(characterLimit)) break;
          v.push_back(c);
        }
        value(std::move(v));
        break;
      case TextEntryEvent::Kind::Backspace:
        PopCodePoint(v);
        value(std::move(v));
        break;
      case TextEntryEvent::Kind::Submit:
        // The focus goes first, so a submit action can focus another input without losing it again
        // here.
        Unfocus();
        Execute(onSubmit);
        return;
    }
  }
}

ENG_REGISTER_COMPONENT(UIInput);

}  // namespace eng
