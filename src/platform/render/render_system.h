#pragma once
// The renderer: owns the window (or, headless, an off-screen surface of Screen::width() ×
// height() drawn by SDL's software renderer) and draws every frame: the cameras in order of
// depth, the stage cameras' sprites and lines by sorting order, the UI camera's widgets by
// depth. Headless runs draw only when a screenshot is asked for (or drawEveryFrame is set),
// but culling and its OnBecameVisible / OnBecameInvisible callbacks run every frame.
//
// A frame is recorded as a display list and compared with the last one. On a target that
// keeps its pixels (the off-screen surface, and a window drawn in software) only the damaged
// rectangles are drawn again; on a GPU every frame is drawn whole.
//
// The cameras and renderers are kept in lists as they are added and removed, so a frame never
// scans the objects for them.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/system_registry.h"
#include "platform/render/camera.h"
#include "platform/render/canvas.h"

struct SDL_Surface;

namespace eng {

class Window;
class Renderer2D;
class OverlayRoot;

class RenderSystem : public EngineSystem, public ScreenCapture {
 public:
  explicit RenderSystem(Engine& engine);
  ~RenderSystem() override;

  /// The render system of the current engine, or null.
  [[nodiscard]] static RenderSystem* current();

  void OnPollEvents() override;
  void OnRender() override;
  void OnComponentAdded(Component* c) override;
  void OnComponentRemoved(Component* c) override;
  bool SaveScreenshot(const std::string& pngPath) override;

  /// Draws the current state of every loaded scene into the target now.
  /// False when nothing was shown: no target, or pictures still being rasterised.
  bool DrawFrame();
  /// Headless: draw every frame (benchmarks), not only for screenshots.
  void drawEveryFrame(bool on) { m_drawEveryFrame = on; }
  /// Off: every frame is drawn whole, as on a GPU (tests compare the two).
  void redrawOnlyDamage(bool on) { m_damageOnly = on; }
  [[nodiscard]] Canvas* canvas() const { return m_canvas.get(); }
  [[nodiscard]] bool headless() const { return m_window == nullptr; }
  /// The pixels drawn last frame: the whole target, or the damaged part of it.
  [[nodiscard]] int64_t lastDrawnPixels() const { return m_lastDrawnPixels; }
  /// The off-screen target (headless, or a window drawn in software); null on a GPU.
  [[nodiscard]] SDL_Surface* surface() const { return m_surface; }

  /// Every camera component, enabled or not, in the order they were added.
  [[nodiscard]] const std::vector<Camera*>& cameras() const { return m_cameras; }
  /// Every overlay root (UI tree), in the order they were added.
  [[nodiscard]] const std::vector<OverlayRoot*>& overlayRoots() const { return m_overlays; }

  /// The place of an object in the order of the object tree (scenes in order, each depth first),
  /// which breaks ties in drawing order. Worked out once per drawn frame, when first asked.
  [[nodiscard]] size_t TreeRank(const GameObject* go);

  /// The UI toolkit draws the overlay trees for a UI camera through this hook.
  using OverlayDrawer = std::function<void(Canvas&, const Camera::View&, int cullingMask)>;
  static void SetOverlayDrawer(OverlayDrawer drawer);

 private:
  bool EnsureTarget();
  void DrawCamera(const Camera::View& view, int mask, bool ui);
  void UpdateVisibility();
  void Track(Component* c, bool add);
  [[nodiscard]] bool UnderOverlay(const GameObject* go) const;

  Engine& m_engine;
  std::unique_ptr<Window> m_window;
  SDL_Surface* m_surface = nullptr;
  SDL_Renderer* m_softRenderer = nullptr;
  std::unique_ptr<Canvas> m_canvas;
  bool m_drawEveryFrame = false;
  bool m_damageOnly = true;
  int64_t m_lastDrawnPixels = 0;
  uint64_t m_lastPresent = 0;  // performance counter at the last software present
  bool m_shownOnce = false;    // a frame has reached the window
  std::vector<Camera*> m_cameras;
  std::vector<Renderer2D*> m_renderers;
  std::vector<OverlayRoot*> m_overlays;
  struct ShownItem {
    int order;
    size_t tree;
    size_t added;
    Renderer2D* renderer;
  };
  std::vector<ShownItem> m_shown;                            // this camera's renderers, drawn in order
  std::vector<std::pair<const GameObject*, size_t>> m_tree;  // objects and their rank, by address
  bool m_drawing = false;                                    // inside DrawFrame: the tree stands still
  bool m_treeRanked = false;                                 // m_tree holds this drawn frame's ranks
};

}  // namespace eng
