#pragma once
// Base of what the stage cameras draw (sprites, lines), and the marker of a tree that the UI
// camera draws instead (the UI toolkit's root).
#include "platform/core/component.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"

namespace eng {

class Canvas;

class Renderer2D : public Component {
 public:
  int sortingOrder = 0;  // lower draws first within a camera

  /// Draws with `worldToPixels` (the camera's map).
  virtual void Draw(Canvas& canvas, const Affine2& worldToPixels) = 0;
  /// World-space bounding box, for culling.
  [[nodiscard]] virtual Rect worldBounds() const = 0;
  /// True while some camera sees it (updated once a frame by the render system, which sends
  /// OnBecameVisible and OnBecameInvisible to the object's components on a change).
  [[nodiscard]] bool isVisible() const { return m_visible; }

 private:
  friend class RenderSystem;
  bool m_visible = false;
};

/// A tree drawn by the UI camera in interface units rather than by the stage cameras.
class OverlayRoot : public Component {};

/// Bounding box of a local rectangle under a map.
[[nodiscard]] Rect BoundsOf(const Affine2& m, Rect local);

}  // namespace eng
