#pragma once
// Typed text between frames: the window pushes what the keyboard types (UTF-8) and Backspace
// and Return; the focused text input takes it. Tests push text directly.
#include <string>
#include <vector>

namespace eng {

struct TextEntryEvent {
  enum class Kind { Text, Backspace, Submit };
  Kind kind = Kind::Text;
  std::string text;
};

class TextEntry {
 public:
  static void Push(TextEntryEvent e);
  static void Type(std::string text) { Push({TextEntryEvent::Kind::Text, std::move(text)}); }
  /// Everything pushed since the last call.
  [[nodiscard]] static std::vector<TextEntryEvent> Take();
  /// The window starts and stops the keyboard's text events while an input has focus.
  static void SetActive(bool on);
  [[nodiscard]] static bool active();
};

}  // namespace eng
