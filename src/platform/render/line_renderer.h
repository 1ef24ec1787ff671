#pragma once
// A straight line between two points (world units, or the object's own units when
// useWorldSpace is off), `width` world units wide, in one colour.
#include "platform/core/fields.h"
#include "platform/render/renderer2d.h"

namespace eng {

class LineRenderer : public Renderer2D {
  ENG_COMPONENT(LineRenderer)
 public:
  template <class V>
  void Fields(V& v) {
    v("start", m_start);
    v("end", m_end);
    v("width", m_width, Between(0, kMaxExtent));
    v("color", m_color);
    v("useWorldSpace", m_useWorldSpace);
    v("sortingOrder", sortingOrder);
  }

  void SetPositions(Vec2 start, Vec2 end) {
    m_start = start;
    m_end = end;
  }
  [[nodiscard]] Vec2 start() const { return m_start; }
  [[nodiscard]] Vec2 end() const { return m_end; }
  [[nodiscard]] float width() const { return m_width; }
  void width(float w) { m_width = w; }
  [[nodiscard]] Color color() const { return m_color; }
  void color(Color c) { m_color = c; }
  [[nodiscard]] bool useWorldSpace() const { return m_useWorldSpace; }
  void useWorldSpace(bool on) { m_useWorldSpace = on; }

  void Draw(Canvas& canvas, const Affine2& worldToPixels) override;
  [[nodiscard]] Rect worldBounds() const override;

 private:
  void WorldEnds(Vec2& a, Vec2& b) const;
  Vec2 m_start{}, m_end{1, 0};
  float m_width = 0.05f;
  Color m_color = Color::white;
  bool m_useWorldSpace = true;
};

}  // namespace eng
