#pragma once
// The UI toolkit's base pieces. A tree under a `UIRoot` is interface: its positions are
// interface units (1280 × 720, origin at the centre, y up) and the UI camera draws it, widget
// by widget in order of (panel depth, widget depth, tree order). `UIPanel` groups widgets: its
// alpha multiplies theirs, its depth orders it against other panels, and a clipping panel cuts
// away what lies outside its clip rectangle (for drawing and for touches alike).
#include <optional>

#include "platform/core/fields.h"
#include "platform/render/canvas.h"
#include "platform/render/renderer2d.h"

namespace eng {

class UIRoot : public OverlayRoot {
  ENG_COMPONENT(UIRoot)
 public:
  /// Touches reach this tree even while the scene's "EventSystem" is switched off (the
  /// message box overlay, which switches it off to make itself modal).
  bool ownInput = false;
  template <class V>
  void Fields(V& v) {
    v("ownInput", ownInput);
  }
};

class UIPanel : public Component {
  ENG_COMPONENT(UIPanel)
 public:
  float alpha = 1;
  int depth = 0;
  bool clipping = false;
  Rect clipRect{-640, -360, 1280, 720};  // local units, x and y its bottom-left corner
  Vec2 clipOffset{};                     // shifts the clip rectangle within the panel

  template <class V>
  void Fields(V& v) {
    v("alpha", alpha, Between(0, 1));
    v("depth", depth);
    v("clipping", clipping);
    v("clipRect", clipRect);
    v("clipOffset", clipOffset);
  }
  /// The clip rectangle in interface units (its bounds, should the panel be rotated).
  [[nodiscard]] Rect worldClipRect() const;
};

/// Something drawn in the interface, with a depth, a pivot (0..1 of its size from the bottom
/// left), a size in interface units (zero: its natural size) and a colour whose alpha is the
/// widget's alpha.
class Widget : public Component {
 public:
  int depth = 0;

  template <class V>
  void Fields(V& v) {
    v("depth", depth);
    v("pivot", m_pivot);
    v("size", m_size, Between(0, kMaxExtent));
    v("color", m_color);
  }

  [[nodiscard]] Vec2 pivot() const { return m_pivot; }
  void pivot(Vec2 p) { m_pivot = p; }
  [[nodiscard]] Vec2 size() const;
  void size(Vec2 s) { m_size = s; }
  [[nodiscard]] float width() const { return size().x; }
  void width(float w) { m_size = {w, size().y}; }
  [[nodiscard]] Color color() const { return m_color; }
  void color(Color c) { m_color = c; }
  [[nodiscard]] float alpha() const { return m_color.a; }
  void alpha(float a) { m_color.a = a; }
  /// Alpha as drawn: its own times every enclosing panel's.
  [[nodiscard]] float finalAlpha() const;
  /// The widget's rectangle in its own units.
  [[nodiscard]] Rect localRect() const;
  [[nodiscard]] virtual Vec2 naturalSize() const { return {}; }
  virtual void DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) = 0;

 protected:
  Vec2 m_pivot{0.5f, 0.5f};
  Vec2 m_size{};
  Color m_color = Color::white;
};

namespace ui {
/// Screen pixels (origin bottom left) to interface units through the UI camera (or the
/// default interface view when there is none).
[[nodiscard]] Vec2 ScreenToInterface(Vec2 screen);
[[nodiscard]] Vec2 InterfaceToScreen(Vec2 ui);
/// The interface rectangle the screen shows now: 1280 × 720 on a 16:9 screen, wider or taller
/// on others (never less than the reference area).
[[nodiscard]] Rect VisibleInterface();
}  // namespace ui

}  // namespace eng
