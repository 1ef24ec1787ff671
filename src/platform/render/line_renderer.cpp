/*
 * Draws a line as one filled quad: both ends are brought to world units, pushed half the width to
 * either side, then mapped to pixels.
 */
#include "platform/render/line_renderer.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/render/canvas.h"

namespace eng {

void LineRenderer::WorldEnds(Vec2& a, Vec2& b) const {
  if (m_useWorldSpace) {
    a = m_start;
    b = m_end;
  } else {
    a = transform().TransformPoint(m_start);
    b = transform().TransformPoint(m_end);
  }
}

void LineRenderer::Draw(Canvas& canvas, const Affine2& worldToPixels) {
  Vec2 a, b;
  WorldEnds(a, b);
  const Vec2 dir = (b - a).Normalized();
  // Without a direction there is no normal to widen along.
  if (dir == Vec2{}) return;
  const Vec2 n = Vec2{-dir.y, dir.x} * (m_width * 0.5f);
  const Vec2 q[4] = {worldToPixels.Apply(a + n), worldToPixels.Apply(b + n), worldToPixels.Apply(b - n),
                     worldToPixels.Apply(a - n)};
  canvas.FillQuad(q, m_color);
}

Rect LineRenderer::worldBounds() const {
  Vec2 a, b;
  WorldEnds(a, b);
  const float h = m_width * 0.5f;
  // Half the width on every side covers any angle: (0,0) to (3,4), width 2, gives -1, -1, 5, 6.
  return {std::min(a.x, b.x) - h, std::min(a.y, b.y) - h, std::fabs(b.x - a.x) + m_width,
          std::fabs(b.y - a.y) + m_width};
}

ENG_REGISTER_COMPONENT(LineRenderer);

}  // namespace eng
