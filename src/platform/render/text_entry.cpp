/*
 * Keeps one process-wide queue of typed events, which Push appends to and Take empties, and a flag
 * that turns SDL's text events on and off.
 */
#include "platform/render/text_entry.h"

#include <SDL.h>

namespace eng {
namespace {
std::vector<TextEntryEvent>& Queue() {
  static std::vector<TextEntryEvent> q;
  return q;
}
bool g_active = false;
}  // namespace

void TextEntry::Push(TextEntryEvent e) { Queue().push_back(std::move(e)); }

std::vector<TextEntryEvent> TextEntry::Take() {
  std::vector<TextEntryEvent> out;
  out.swap(Queue());
  return out;
}

void TextEntry::SetActive(bool on) {
  if (on == g_active) return;
  g_active = on;
  // Without SDL video the flag still changes and SDL is left alone.
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
}

bool TextEntry::active() { return g_active; }

}  // namespace eng
