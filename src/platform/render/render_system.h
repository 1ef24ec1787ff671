#pragma once
// The renderer: owns the window (or, headless, an off-screen surface of Screen::width() ×
// height() drawn by SDL's software renderer) and draws every frame: the cameras in order of
// depth, the stage cameras' sprites and lines by sorting order, the UI camera's widgets by
// depth. Headless runs draw only when a screenshot is asked for (or drawEveryFrame is set),
// but culling and its OnBecameVisible / OnBecameInvisible callbacks run every frame.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/system_registry.h"
#include "platform/render/camera.h"
#include "platform/render/canvas.h"

struct SDL_Surface;

namespace eng {

class Window;

class RenderSystem : public EngineSystem, public ScreenCapture {
 public:
  explicit RenderSystem(Engine& engine);
  ~RenderSystem() override;

  /// The render system of the current engine, or null.
  [[nodiscard]] static RenderSystem* current();

  void OnPollEvents() override;
  void OnRender() override;
  bool SaveScreenshot(const std::string& pngPath) override;

  /// Draws the current state of every loaded scene into the target now.
  void DrawFrame();
  /// Headless: draw every frame (benchmarks), not only for screenshots.
  void drawEveryFrame(bool on) { m_drawEveryFrame = on; }
  [[nodiscard]] Canvas* canvas() const { return m_canvas.get(); }
  [[nodiscard]] bool headless() const { return m_window == nullptr; }

  /// The UI toolkit draws the overlay trees for a UI camera through this hook.
  using OverlayDrawer = std::function<void(Canvas&, const Camera::View&, int cullingMask)>;
  static void SetOverlayDrawer(OverlayDrawer drawer);

 private:
  bool EnsureTarget();
  void DrawCamera(const Camera::View& view, int mask, bool ui);
  void UpdateVisibility();

  Engine& m_engine;
  std::unique_ptr<Window> m_window;
  SDL_Surface* m_surface = nullptr;
  SDL_Renderer* m_softRenderer = nullptr;
  std::unique_ptr<Canvas> m_canvas;
  bool m_drawEveryFrame = false;
};

}  // namespace eng
