#pragma once
// A text label: font, size, colour, alignment, several lines ('\n'), an optional outline.
// Its size is always its printed size; the pivot places it.
#include <string>

#include "platform/core/fields.h"
#include "platform/render/text.h"
#include "platform/ui/widget.h"

namespace eng {

template <>
struct EnumNames<TextAlign> {
  static constexpr std::string_view names[] = {"Left", "Center", "Right"};
};

class UILabel : public Widget {
  ENG_COMPONENT(UILabel)
 public:
  template <class V>
  void Fields(V& v) {
    Widget::Fields(v);
    v("text", m_text);
    v("font", m_style.font);
    v("fontSize", m_style.size, Between(1, 512));
    v("alignment", m_style.align);
    v("outline", m_style.outline, Between(0, 64));
    v("outlineColor", m_outlineColor);
    v("lineSpacing", m_style.lineSpacing, Between(-kMaxExtent, kMaxExtent));
  }

  [[nodiscard]] const std::string& text() const { return m_text; }
  void text(std::string t) { m_text = std::move(t); }
  [[nodiscard]] const TextStyle& style() const { return m_style; }
  void style(const TextStyle& s) { m_style = s; }
  [[nodiscard]] int fontSize() const { return m_style.size; }
  void fontSize(int s) { m_style.size = s; }
  [[nodiscard]] Color outlineColor() const { return m_outlineColor; }
  void outlineColor(Color c) { m_outlineColor = c; }
  /// Width and height of the text as printed, interface units.
  [[nodiscard]] Vec2 printedSize() const;

  [[nodiscard]] Vec2 naturalSize() const override;
  void DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) override;
  void Describe(nlohmann::json& out) const override;

 private:
  std::string m_text;
  TextStyle m_style;
  Color m_outlineColor = Color::RGBA8(0x2B, 0x23, 0x40);
  mutable std::string m_measuredText;
  mutable TextStyle m_measuredStyle;
  mutable Vec2 m_printed{};
  mutable bool m_measured = false;
};

}  // namespace eng
