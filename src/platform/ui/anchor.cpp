#include "platform/ui/anchor.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/ui/widget.h"

namespace eng {
namespace {
constexpr float kRefHalfWidth = 640, kRefHalfHeight = 360;
}  // namespace

void UIAnchor::Awake() { m_vLaidOut = transform().localPosition(); }

Vec2 UIAnchor::PlacedOn(const Rect& visible) const {
  Vec2 p = m_vLaidOut;
  if (horizontal == AnchorX::Left) p.x += visible.x + kRefHalfWidth;
  if (horizontal == AnchorX::Right) p.x += visible.xMax() - kRefHalfWidth;
  if (vertical == AnchorY::Top) p.y += visible.yMax() - kRefHalfHeight;
  if (vertical == AnchorY::Bottom) p.y += visible.y + kRefHalfHeight;
  return p;
}

// Late, so that it follows a resize in the same frame, before anything is drawn.
void UIAnchor::LateUpdate() { transform().localPosition(PlacedOn(ui::VisibleInterface())); }

ENG_REGISTER_COMPONENT(UIAnchor);

}  // namespace eng
