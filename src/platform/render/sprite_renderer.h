#pragma once
// A picture in the stage: "stage/wood_block" drawn at its art size (80 reference pixels per
// world unit) or at `size` world units, about the art's pivot, tinted by `color` (alpha
// included). A negative scale of the transform mirrors it. Sliced drawing keeps the art's
// nine-slice borders at their drawn size while `size` stretches the rest.
#include <string>

#include "platform/core/fields.h"
#include "platform/render/picture.h"
#include "platform/render/renderer2d.h"

namespace eng {

enum class SpriteDrawMode { Simple, Sliced };
template <>
struct EnumNames<SpriteDrawMode> {
  static constexpr std::string_view names[] = {"Simple", "Sliced"};
};

class SpriteRenderer : public Renderer2D {
  ENG_COMPONENT(SpriteRenderer)
 public:
  static constexpr float kPixelsPerUnit = 80.0f;

  template <class V>
  void Fields(V& v) {
    v("sprite", m_sprite);
    v("color", m_color);
    v("sortingOrder", sortingOrder);
    v("size", m_size, Between(0, kMaxExtent));
    v("drawMode", m_drawMode);
  }

  [[nodiscard]] const std::string& sprite() const { return m_sprite; }
  /// Changes the picture by name; "" shows nothing.
  void sprite(std::string name);
  [[nodiscard]] Color color() const { return m_color; }
  void color(Color c) { m_color = c; }
  /// World size: `size` when set, else the art's size.
  [[nodiscard]] Vec2 size() const;
  void size(Vec2 s) { m_size = s; }
  [[nodiscard]] SpriteDrawMode drawMode() const { return m_drawMode; }
  void drawMode(SpriteDrawMode m) { m_drawMode = m; }
  [[nodiscard]] const Picture* picture() const;

  void Draw(Canvas& canvas, const Affine2& worldToPixels) override;
  [[nodiscard]] Rect worldBounds() const override;
  void Describe(nlohmann::json& out) const override;

 private:
  [[nodiscard]] Rect localRect() const;
  std::string m_sprite;
  Color m_color = Color::white;
  Vec2 m_size{};
  SpriteDrawMode m_drawMode = SpriteDrawMode::Simple;
  mutable PictureRef m_picture;
  mutable std::string m_loaded;
  // The last bounds worked out, and what they were worked out from.
  mutable Affine2 m_boundsMap;
  mutable Rect m_boundsLocal;
  mutable Rect m_bounds;
  mutable bool m_boundsKnown = false;
};

}  // namespace eng
