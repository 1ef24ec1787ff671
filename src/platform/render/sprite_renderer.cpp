/*
 * Draws one named picture in the stage and reports its world box for culling. The name is only
 * stored when set; picture() resolves it on the next use, and size, local rectangle, drawing and
 * bounds all go through that result. Draw and worldBounds both start from localRect, so what is
 * culled matches what is drawn.
 */
#include "platform/render/sprite_renderer.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/render/canvas.h"

namespace eng {

Rect BoundsOf(const Affine2& m, Rect r) {
  const Vec2 p[4] = {m.Apply({r.x, r.y}), m.Apply({r.xMax(), r.y}), m.Apply({r.x, r.yMax()}),
                     m.Apply({r.xMax(), r.yMax()})};
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (const Vec2& q : p) {
    x0 = std::min(x0, q.x);
    x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y);
    y1 = std::max(y1, q.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void SpriteRenderer::sprite(std::string name) { m_sprite = std::move(name); }

// Compares names here because Fields can write m_sprite without the setter. The result of Find,
// even a null one, is kept until the name changes.
const Picture* SpriteRenderer::picture() const {
  if (m_loaded != m_sprite) {
    m_loaded = m_sprite;
    m_picture = m_sprite.empty() ? nullptr : Picture::Find(m_sprite);
  }
  return m_picture.get();
}

Vec2 SpriteRenderer::size() const {
  // One nonzero axis is enough to override the art: (2, 0) has zero height.
  if (m_size.x != 0 || m_size.y != 0) return m_size;
  const Picture* p = picture();
  return p ? p->size() / kPixelsPerUnit : Vec2{};
}

// Local y points up. A 2 by 1 sprite with pivot (0, 0) gives {0, -1, 2, 1}, hanging below its
// origin.
Rect SpriteRenderer::localRect() const {
  const Picture* p = picture();
  const Vec2 s = m_size.x != 0 || m_size.y != 0 ? m_size : p ? p->size() / kPixelsPerUnit : Vec2{};
  const Vec2 pivot = p ? p->pivot() : Vec2{0.5f, 0.5f};
  // The art's pivot is measured from the top-left corner.
  return {-pivot.x * s.x, -(1 - pivot.y) * s.y, s.x, s.y};
}

void SpriteRenderer::Draw(Canvas& canvas, const Affine2& worldToPixels) {
  const Picture* p = picture();
  if (!p) return;
  Canvas::PictureDraw d;
  d.picture = p;
  d.toPixels = worldToPixels * transform().localToWorld();
  d.rect = localRect();
  d.tint = m_color;
  d.unitsPerRefPixel = 1.0f / kPixelsPerUnit;
  d.sliced = m_drawMode == SpriteDrawMode::Sliced;
  canvas.DrawPicture(d);
}

Rect SpriteRenderer::worldBounds() const {
  // Asked for every sprite every frame by the visibility pass, and most sprites stand still.
  const Affine2 m = transform().localToWorld();
  const Rect local = localRect();
  const Affine2& k = m_boundsMap;
  // The local rectangle is compared too, since a new picture or size changes the box while the
  // transform stands still.
  if (!(m.a == k.a && m.b == k.b && m.c == k.c && m.d == k.d && m.tx == k.tx && m.ty == k.ty) ||
      !(local == m_boundsLocal) || !m_boundsKnown) {
    m_boundsMap = m;
    m_boundsLocal = local;
    m_bounds = BoundsOf(m, local);
    m_boundsKnown = true;
  }
  return m_bounds;
}

void SpriteRenderer::Describe(nlohmann::json& out) const { out["sprite"] = m_sprite; }

ENG_REGISTER_COMPONENT(SpriteRenderer);

}  // namespace eng
