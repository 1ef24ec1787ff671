#pragma once
// The game window: resizable, letterboxed to 16:9, fullscreen on F11 or Alt+Enter. It feeds
// pointer and key events into the engine's input state, in screen pixels of the letterboxed
// game area (origin bottom left, y up).
//
// It draws through the GPU where there is a real one. Where there is none, or the only
// accelerated renderer is a software rasteriser behind OpenGL, it is drawn in software
// instead: the frame is drawn off screen and only its changed rectangles are copied to the
// window, which is faster than the rasteriser and leaves its large libraries unloaded.
// TAVRIN_RENDERER=gpu or software overrides the choice.
#include <string>
#include <vector>

#include "platform/render/display_list.h"

#include "platform/core/engine.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;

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
  /// The GPU renderer; null when the window is drawn in software.
  [[nodiscard]] SDL_Renderer* renderer() const { return m_renderer; }
  [[nodiscard]] bool software() const { return m_renderer == nullptr; }
  /// Software drawing: shows `frame` (the game area) in the window, only `damage` of it when
  /// given and the window has kept its last picture.
  void Present(SDL_Surface* frame, const std::vector<PixelRect>* damage);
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
  void OutputSize(int* w, int* h) const;
  bool ChooseRenderer();
  SDL_Window* m_window = nullptr;
  bool m_presentWhole = true;  // the window lost its picture (opened, resized, exposed)
  SDL_Renderer* m_renderer = nullptr;
  Viewport m_viewport;
};

}  // namespace eng
