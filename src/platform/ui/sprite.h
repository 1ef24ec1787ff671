#pragma once
// Interface pictures. `UISprite` shows art by name ("ui/panel"), simple, nine-sliced (the
// art's data-slice borders keep their size) or filled from the left by `fillAmount`.
// `UIPicture` shows a picture file loaded at run time (a downloaded promotion, a flag).
#include <string>

#include "platform/core/fields.h"
#include "platform/render/picture.h"
#include "platform/ui/widget.h"

namespace eng {

enum class SpriteType { Simple, Sliced, Filled };
template <>
struct EnumNames<SpriteType> {
  static constexpr std::string_view names[] = {"Simple", "Sliced", "Filled"};
};

class UISprite : public Widget {
  ENG_COMPONENT(UISprite)
 public:
  template <class V>
  void Fields(V& v) {
    Widget::Fields(v);
    v("sprite", m_sprite);
    v("drawMode", m_type);
    v("fillAmount", m_fillAmount, Between(0, 1));
  }

  [[nodiscard]] const std::string& spriteName() const { return m_sprite; }
  void spriteName(std::string name) { m_sprite = std::move(name); }
  [[nodiscard]] SpriteType type() const { return m_type; }
  void type(SpriteType t) { m_type = t; }
  /// 0..1 of the width shown from the left (type Filled).
  [[nodiscard]] float fillAmount() const { return m_fillAmount; }
  void fillAmount(float f) { m_fillAmount = mathf::Clamp01(f); }
  [[nodiscard]] const Picture* picture() const;

  [[nodiscard]] Vec2 naturalSize() const override;
  void DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) override;
  void Describe(nlohmann::json& out) const override;

 private:
  std::string m_sprite;
  SpriteType m_type = SpriteType::Simple;
  float m_fillAmount = 1;
  mutable PictureRef m_picture;
  mutable std::string m_loaded;
};

class UIPicture : public Widget {
  ENG_COMPONENT(UIPicture)
 public:
  template <class V>
  void Fields(V& v) {
    Widget::Fields(v);
    v("path", m_path);
  }

  void Start() override;
  /// Loads a picture file; false (logged, with lastError()) when it cannot, and the widget then
  /// shows nothing.
  bool Load(const std::string& path);
  void Clear();
  /// Shows a picture loaded earlier (kept in memory by its owner).
  void picture(PictureRef p, std::string path = {}) {
    m_picture = std::move(p);
    m_path = std::move(path);
    m_error.clear();
  }
  [[nodiscard]] bool hasPicture() const { return m_picture != nullptr; }
  [[nodiscard]] const std::string& lastError() const { return m_error; }

  [[nodiscard]] Vec2 naturalSize() const override;
  void DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) override;

 private:
  std::string m_path;
  std::string m_error;
  PictureRef m_picture;
};

/// Draws a picture into a widget's rectangle (shared by sprites, pictures and animations).
void DrawWidgetPicture(Canvas& canvas, const Picture* p, const Affine2& toPixels, Rect rect, Color tint, bool sliced,
                       float fill);

}  // namespace eng
