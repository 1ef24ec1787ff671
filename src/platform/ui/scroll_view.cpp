/*
 * Moves scroll content by drag, glide and spring-back, and lays out grid cells. Drag events move
 * the content directly and build up a velocity; once the drag ends, Update spends that velocity
 * and pulls the content back within its bounds. Both run on unscaled time, so a change of time
 * scale does not affect scrolling.
 */
#include "platform/ui/scroll_view.h"

#include <cmath>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"

namespace eng {

Transform* UIScrollView::contentTransform() const {
  if (GameObject* go = content.Get()) return &go->transform();
  return transform().childCount() > 0 ? transform().GetChild(0) : nullptr;
}

Vec2 UIScrollView::Mask(Vec2 v) const {
  switch (movement) {
    case ScrollMovement::Horizontal:
      return {v.x, 0};
    case ScrollMovement::Vertical:
      return {0, v.y};
    default:
      return v;
  }
}

Vec2 UIScrollView::Clamped(Vec2 p) const {
  if (!restrictWithinBounds) return p;
  return {mathf::Clamp(p.x, boundsMin.x, boundsMax.x), mathf::Clamp(p.y, boundsMin.y, boundsMax.y)};
}

void UIScrollView::OnPointerDown() { m_velocity = {}; }

void UIScrollView::OnPointerDrag(Vec2 delta) {
  Transform* c = contentTransform();
  if (!c) return;
  // The drag is in interface units; the content moves in its parent's units.
  Vec2 d = delta;
  // Converted as a vector, so the parent's scale and rotation count but its position does not.
  if (Transform* parent = c->parent()) d = parent->worldToLocal().ApplyVector(delta);
  d = Mask(d);
  Vec2 p = c->localPosition();
  const Vec2 before = p;
  p += d;
  if (restrictWithinBounds) {
    // Past the bounds the content follows at half the drag and springs back on release.
    const Vec2 over = p - Clamped(p), wasOver = before - Clamped(before);
    // With boundsMax.x at 0 and the content at 10, a drag of 20 reaches 30; half of the 20 gained
    // outside is taken back, leaving 20. Dragging inwards is not slowed, as the excess shrinks.
    if (std::fabs(over.x) > std::fabs(wasOver.x)) p.x -= (over.x - wasOver.x) * 0.5f;
    if (std::fabs(over.y) > std::fabs(wasOver.y)) p.y -= (over.y - wasOver.y) * 0.5f;
  }
  c->localPosition(p);
  const double now = Time::unscaledTime();
  // The floor avoids a division by zero when two drags share a timestamp and limits the speed of a
  // very short one.
  const float dt = std::max(static_cast<float>(now - m_lastDragTime), 1.0f / 120.0f);
  const Vec2 v = d / dt;
  m_velocity = m_dragging ? Vec2::Lerp(m_velocity, v, 0.5f) : v;
  m_lastDragTime = now;
  m_dragging = true;
}

void UIScrollView::OnPointerDragEnd() {
  m_dragging = false;
  if (!momentum) m_velocity = {};
}

// Does not clamp; a position outside the bounds is pulled back by later updates.
void UIScrollView::MoveRelative(Vec2 delta) {
  m_velocity = {};
  if (Transform* c = contentTransform()) c->localPosition(c->localPosition() + Mask(delta));
}

void UIScrollView::Update() {
  Transform* c = contentTransform();
  // The spring must not pull against the finger.
  if (!c || m_dragging) return;
  const float dt = Time::unscaledDeltaTime();
  Vec2 p = c->localPosition();
  if (m_velocity.LengthSquared() > 1.0f) {
    p += m_velocity * dt;
    // At the default dampen of 6, a 1/60 s frame keeps about 90% of the speed at any velocity.
    m_velocity *= std::exp(-dampen * dt);
  } else {
    m_velocity = {};
  }
  const Vec2 in = Clamped(p);
  if (!(in == p)) {
    // Back inside, quickly and without overshoot.
    p = Vec2::Lerp(p, in, 1.0f - std::exp(-14.0f * dt));
    if ((p - in).Length() < 0.5f) p = in;
    // Matching signs mean the glide still heads outwards, so that axis stops.
    if ((p.x - in.x) * m_velocity.x > 0) m_velocity.x = 0;
    if ((p.y - in.y) * m_velocity.y > 0) m_velocity.y = 0;
  }
  if (!(p == c->localPosition())) c->localPosition(p);
}

void UIGrid::Reposition() {
  int i = 0;
  for (Transform* ch : transform().children()) {
    // Skipped children do not advance `i`, so they leave no empty cell.
    if (hideInactive && !ch->gameObject()->activeSelf()) continue;
    int col = i, row = 0;
    if (maxPerLine > 0) {
      // With three per line, index 5 lands in column 2, row 1 when Horizontal and in column 1, row
      // 2 when Vertical.
      col = arrangement == GridArrangement::Horizontal ? i % maxPerLine : i / maxPerLine;
      row = arrangement == GridArrangement::Horizontal ? i / maxPerLine : i % maxPerLine;
    } else if (arrangement == GridArrangement::Vertical) {
      col = 0;
      row = i;
    }
    ch->localPosition({static_cast<float>(col) * cellWidth, -static_cast<float>(row) * cellHeight});
    ++i;
  }
}

ENG_REGISTER_COMPONENT(UIScrollView);
ENG_REGISTER_COMPONENT(UIGrid);

}  // namespace eng
