/*
 * Draws still pictures into widget rectangles. Both components find a picture in their own way,
 * one lazily by name and one by loading a path, then hand it to the same helper, which fills in a
 * draw request for the canvas. The alpha passed in at draw time already combines the widget's own
 * with its panels', so it replaces the colour's alpha instead of multiplying it.
 */
#include "platform/ui/sprite.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace eng {

void DrawWidgetPicture(Canvas& canvas, const Picture* p, const Affine2& toPixels, Rect rect, Color tint, bool sliced,
                       float fill) {
  if (!p) return;
  Canvas::PictureDraw d;
  d.picture = p;
  d.toPixels = toPixels;
  d.rect = rect;
  d.tint = tint;
  d.sliced = sliced;
  d.fillX = fill;
  canvas.DrawPicture(d);
}

const Picture* UISprite::picture() const {
  // The name is recorded even when the lookup yields nothing, so a missing picture is not searched
  // for on each draw, only after the name changes.
  if (m_loaded != m_sprite) {
    m_loaded = m_sprite;
    m_picture = m_sprite.empty() ? nullptr : Picture::Find(m_sprite);
  }
  return m_picture.get();
}

Vec2 UISprite::naturalSize() const {
  const Picture* p = picture();
  return p ? p->size() : Vec2{};
}

void UISprite::DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) {
  Color tint = m_color;
  tint.a = alpha;
  const Picture* p = picture();
  // A filled bar keeps its rounded ends when the art is sliced.
  DrawWidgetPicture(canvas, p, toPixels, localRect(), tint,
                    m_type == SpriteType::Sliced || (m_type == SpriteType::Filled && p && p->hasSlice()),
                    m_type == SpriteType::Filled ? m_fillAmount : 1.0f);
}

void UISprite::Describe(nlohmann::json& out) const { out["sprite"] = m_sprite; }

void UIPicture::Start() {
  // A picture handed over before the start is kept rather than reloaded from its path.
  if (!m_path.empty() && !m_picture) Load(m_path);
}

bool UIPicture::Load(const std::string& path) {
  m_path = path;
  m_error.clear();
  // A failed load still drops the previous picture, while the path stays.
  m_picture = Picture::LoadFile(path, &m_error);
  if (!m_picture) log::warn("# picture not shown on '{}': {}", gameObject()->path(), m_error);
  return m_picture != nullptr;
}

void UIPicture::Clear() {
  m_picture.reset();
  m_path.clear();
}

Vec2 UIPicture::naturalSize() const { return m_picture ? m_picture->size() : Vec2{}; }

void UIPicture::DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) {
  Color tint = m_color;
  tint.a = alpha;
  DrawWidgetPicture(canvas, m_picture.get(), toPixels, localRect(), tint, false, 1.0f);
}

ENG_REGISTER_COMPONENT(UISprite);
ENG_REGISTER_COMPONENT(UIPicture);

}  // namespace eng
