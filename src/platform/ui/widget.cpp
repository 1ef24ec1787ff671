/*
 * Supplies widget geometry, the shared walk over the interface tree and the drawing built on it.
 * The walk starts at the outermost roots and hands alpha, depth and clip down from panel to child,
 * while one counter numbers the objects across all roots. Drawing collects the visited widgets,
 * sorts them back to front and draws each with its clip and combined alpha. The screen conversions
 * share one camera view, with a fixed fallback when there is no interface camera.
 */
#include "platform/ui/widget.h"

#include <algorithm>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/screen.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_tree.h"

namespace eng {

Rect UIPanel::worldClipRect() const {
  // The offset is added in the panel's local units, so the panel's own scale applies to it too.
  Rect r = clipRect;
  r.x += clipOffset.x;
  r.y += clipOffset.y;
  return BoundsOf(transform().localToWorld(), r);
}

Vec2 Widget::size() const {
  // Only zero on both axes selects the natural size; a single zero is kept as it is.
  if (m_size.x != 0 || m_size.y != 0) return m_size;
  return naturalSize();
}

Rect Widget::localRect() const {
  const Vec2 s = size();
  // The pivot is the local origin: a centred 100 by 40 widget spans -50..50 and -20..20.
  return {-m_pivot.x * s.x, -m_pivot.y * s.y, s.x, s.y};
}

float Widget::finalAlpha() const {
  float a = m_color.a;
  for (const Transform* t = &transform(); t; t = t->parent()) {
    // A disabled panel leaves the alpha alone. A panel on the root itself still counts, as the
    // root check comes after it.
    if (auto* p = t->gameObject()->GetComponent<UIPanel>(); p && p->enabled()) a *= p->alpha;
    if (t->gameObject()->GetComponent<UIRoot>()) break;
  }
  return a;
}

namespace ui {
namespace {
Camera::View InterfaceView() {
  if (Camera* c = Camera::ui()) return c->view();
  // The size is half the view's height, so 360 shows 720 units.
  return {{0, 0}, 360.0f};
}

std::optional<Rect> Intersect(const std::optional<Rect>& a, const Rect& b) {
  if (!a) return b;
  const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
  const float x1 = std::min(a->xMax(), b.xMax()), y1 = std::min(a->yMax(), b.yMax());
  // Rectangles that don't meet give a zero size and not nullopt, which would mean no clipping:
  // 0..100 and 150..200 give x 150, width 0.
  return Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The node is passed by copy, so a panel affects its own subtree and not its siblings; the order
// counter is shared by reference. An inactive object ends the walk for everything below it.
void Walk(GameObject* go, UINode node, int& order, const std::function<void(const UINode&)>& visit) {
  if (!go->activeInHierarchy() || go->destroyPending()) return;
  node.object = go;
  node.order = order++;
  if (auto* p = go->GetComponent<UIPanel>(); p && p->enabled()) {
    node.alpha *= p->alpha;
    // A nested panel's depth replaces the outer one, while alpha and clip combine with what was
    // inherited.
    node.panelDepth = p->depth;
    if (p->clipping) node.clip = Intersect(node.clip, p->worldClipRect());
  }
  visit(node);
  for (Transform* ch : go->transform().children()) Walk(ch->gameObject(), node, order, visit);
}

struct DrawItem {
  Widget* widget;
  UINode node;
};

void DrawOverlay(Canvas& canvas, const Camera::View& view, int mask) {
  std::vector<DrawItem> items;
  WalkUI(mask, [&](const UINode& n) {
    for (auto& c : n.object->components())
      if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled()) items.push_back({w, n});
  });
  // Being stable, the sort keeps component order for several widgets of equal depth on one object.
  std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.node.panelDepth != b.node.panelDepth) return a.node.panelDepth < b.node.panelDepth;
    if (a.widget->depth != b.widget->depth) return a.widget->depth < b.widget->depth;
    return a.node.order < b.node.order;
  });
  const Affine2 toPixels = Camera::WorldToPixel(view, canvas.width(), canvas.height());
  for (const DrawItem& it : items) {
    if (it.node.clip) {
      const Rect px = BoundsOf(toPixels, *it.node.clip);
      if (px.width <= 0 || px.height <= 0) continue;
      canvas.SetClip(px);
    } else {
      canvas.SetClip(std::nullopt);
    }
    // The handle's slot goes into the upper 32 bits, with its uid below.
    canvas.SetOwner((static_cast<uint64_t>(it.widget->handleId().slot) << 32) | it.widget->handleId().uid);
    it.widget->DrawWidget(canvas, toPixels * it.widget->transform().localToWorld(),
                          it.widget->color().a * it.node.alpha);
  }
  canvas.SetClip(std::nullopt);
}

// Runs during static initialisation to hook the drawing into the render system; the flag exists
// only to trigger the call.
const bool s_drawerSet = [] {
  RenderSystem::SetOverlayDrawer(&DrawOverlay);
  return true;
}();
}  // namespace

// The UI roots in the order of the object tree. The render system keeps them in a list; the
// tree order is only looked up when there are several.
static std::vector<UIRoot*> RootsInTreeOrder() {
  RenderSystem* rs = RenderSystem::current();
  if (!rs) return FindObjectsOfType<UIRoot>();
  std::vector<UIRoot*> roots;
  for (OverlayRoot* o : rs->overlayRoots())
    if (auto* r = dynamic_cast<UIRoot*>(o); r && r->gameObject()->activeInHierarchy()) roots.push_back(r);
  if (roots.size() < 2) return roots;
  std::vector<std::pair<size_t, UIRoot*>> ranked;
  for (UIRoot* r : roots) ranked.emplace_back(rs->TreeRank(r->gameObject()), r);
  std::sort(ranked.begin(), ranked.end());
  for (size_t i = 0; i < roots.size(); ++i) roots[i] = ranked[i].second;
  return roots;
}

void WalkUI(int mask, const std::function<void(const UINode&)>& visit) {
  // The count runs on across roots, so at equal depths a later root draws over an earlier one.
  int order = 0;
  for (UIRoot* root : RootsInTreeOrder()) {
    if (!root->enabled() || !((mask >> root->gameObject()->layer()) & 1)) continue;
    // A root nested in another root's tree is walked with it.
    const Transform* up = root->transform().parent();
    bool nested = false;
    for (; up; up = up->parent())
      if (up->gameObject()->GetComponent<UIRoot>()) nested = true;
    if (nested) continue;
    UINode start;
    start.ownInput = root->ownInput;
    Walk(root->gameObject(), start, order, visit);
  }
}

Vec2 ScreenToInterface(Vec2 s) {
  const Camera::View v = InterfaceView();
  const Vec2 vp = Camera::ScreenToViewportPoint(s);
  const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(std::max(Screen::height(), 1));
  // Viewport 0..1 becomes an offset from the view centre: at 16:9, size 360 and centre (0, 0), the
  // top right corner (1, 1) gives (640, 360).
  return {v.center.x + (vp.x - 0.5f) * 2 * v.size * aspect, v.center.y + (vp.y - 0.5f) * 2 * v.size};
}

Rect VisibleInterface() {
  const Camera::View v = InterfaceView();
  const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(std::max(Screen::height(), 1));
  const float w = 2 * v.size * aspect, h = 2 * v.size;
  return {v.center.x - w / 2, v.center.y - h / 2, w, h};
}

Vec2 InterfaceToScreen(Vec2 p) {
  const Camera::View v = InterfaceView();
  const float aspect = static_cast<float>(Screen::width()) / static_cast<float>(std::max(Screen::height(), 1));
  // Undoes ScreenToInterface step by step, so the two must change together.
  const Vec2 vp{(p.x - v.center.x) / (2 * v.size * aspect) + 0.5f, (p.y - v.center.y) / (2 * v.size) + 0.5f};
  return Camera::ViewportToScreenPoint(vp);
}
}  // namespace ui

ENG_REGISTER_COMPONENT(UIRoot);
ENG_REGISTER_COMPONENT(UIPanel);

}  // namespace eng
