#pragma once
// The game window: resizable, letterboxed to 16:9, fullscreen on F11 or Alt+Enter. It feeds
// pointer and key events into the engine's input state, in screen pixels of the letterboxed
// game area (origin bottom left, y up).
#include <string>

#include "platform/core/engine.h"

struct SDL_Window;
struct SDL_Renderer;

namespace eng {

class Window {
 public:
  Window() = default;
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Opens the window; false (with a logged reason) when no display is available.
  bool Open(const std::string& title, int width, int height);
  /// Reads pending SDL events into `input`; answers false once the user closed the window.
  bool PumpEvents(InputState& input);
  void ToggleFullscreen();
  [[nodiscard]] SDL_Window* sdlWindow() const { return m_window; }
  [[nodiscard]] SDL_Renderer* renderer() const { return m_renderer; }
  /// The letterboxed game area inside the window, in window pixels.
  struct Viewport {
    int x = 0, y = 0, w = 1280, h = 720;
  };
  [[nodiscard]] Viewport viewport() const { return m_viewport; }
  void UpdateViewport();
  /// Draws into the letterboxed area from now on (origin at its top left).
  void ApplyViewport();
  /// Screen::SetResolution: a new window size, or fullscreen on the desktop's size.
  void Resize(int width, int height, bool fullScreen);

 private:
  Vec2 ToScreen(int wx, int wy) const;
  SDL_Window* m_window = nullptr;
  SDL_Renderer* m_renderer = nullptr;
  Viewport m_viewport;
};

}  // namespace eng
