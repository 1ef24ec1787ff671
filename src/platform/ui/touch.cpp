/*
 * Finds which touch areas lie under a screen point. The point is turned into interface units once,
 * then the shared tree walk tests it against each area's clip and, through the inverse of the
 * object's transform, against its local rectangle. Hits are gathered with their sort keys and
 * returned topmost first.
 */
#include "platform/ui/touch.h"

#include <algorithm>

#include "platform/core/component_registry.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_tree.h"
#include "platform/ui/widget.h"

namespace eng {

Rect UITouchArea::localRect() const {
  if (m_size.x == 0 && m_size.y == 0)
    if (auto* w = GetComponent<Widget>()) return w->localRect();
  return {m_center.x - m_size.x / 2, m_center.y - m_size.y / 2, m_size.x, m_size.y};
}

int UITouchArea::depth() const {
  if (auto* w = GetComponent<Widget>()) return w->depth;
  // An area without its own widget sits at the back of what it holds.
  int best = 0;
  // Without this flag the initial 0 would win over widgets at depths 5 and 7, where the answer is
  // 5. With no widgets the result stays 0.
  bool any = false;
  for (Widget* w : gameObject()->GetComponentsInChildren<Widget>()) {
    best = any ? std::min(best, w->depth) : w->depth;
    any = true;
  }
  return best;
}

namespace ui {

std::vector<UIHit> RaycastAll(const Camera* cam, Vec2 screen) {
  // Interface point under the pointer, through the given camera.
  Vec2 p;
  int mask = -1;
  if (cam) {
    p = cam->ScreenToWorldPoint(screen);
    mask = cam->cullingMask;
  } else {
    p = ScreenToInterface(screen);
  }
  struct Candidate {
    UIHit hit;
    int panelDepth, depth, order;
  };
  std::vector<Candidate> found;
  WalkUI(mask, [&](const UINode& n) {
    auto* area = n.object->GetComponent<UITouchArea>();
    if (!area || !area->enabled()) return;
    if (n.clip && !n.clip->Contains(p)) return;
    const Affine2 m = n.object->transform().localToWorld();
    // An object scaled to zero has no inverse transform and covers no area, so it cannot be hit.
    if (std::fabs(m.Determinant()) < 1e-12f) return;
    if (!area->localRect().Contains(m.Inverse().Apply(p))) return;
    found.push_back({{n.object, area, n.ownInput}, n.panelDepth, area->depth(), n.order});
  });
  // This is the draw order reversed: the higher panel depth wins whatever the widget depths, and
  // at equal depths the object later in the tree comes first.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    if (a.panelDepth != b.panelDepth) return a.panelDepth > b.panelDepth;
    if (a.depth != b.depth) return a.depth > b.depth;
    return a.order > b.order;
  });
  std::vector<UIHit> out;
  out.reserve(found.size());
  for (auto& c : found) out.push_back(c.hit);
  return out;
}

std::vector<UIHit> RaycastAll(Vec2 screen) { return RaycastAll(Camera::ui(), screen); }

}  // namespace ui

ENG_REGISTER_COMPONENT(UITouchArea);

}  // namespace eng
