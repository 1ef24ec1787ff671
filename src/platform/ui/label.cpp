/*
 * Measures a text and hands it to the canvas in a rectangle placed by the pivot. Measuring is
 * cached and shared by layout and drawing.
 */
#include "platform/ui/label.h"

#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"

namespace eng {

Vec2 UILabel::printedSize() const {
  // Setters do not invalidate anything; comparing text and style here catches a change.
  if (!m_measured || m_measuredText != m_text || !(m_measuredStyle == m_style)) {
    m_printed = m_text.empty() ? Vec2{0, 0} : Text::Measure(m_text, m_style);
    m_measuredText = m_text;
    m_measuredStyle = m_style;
    m_measured = true;
  }
  return m_printed;
}

Vec2 UILabel::naturalSize() const { return printedSize(); }

void UILabel::DrawWidget(Canvas& canvas, const Affine2& toPixels, float alpha) {
  if (m_text.empty()) return;
  Canvas::TextDraw d;
  d.owner = (static_cast<uint64_t>(handleId().slot) << 32) | handleId().uid;
  d.text = &m_text;
  d.style = &m_style;
  d.toPixels = toPixels;
  const Vec2 s = printedSize();
  // A 100 by 20 text with pivot (0.5, 0.5) gets the rectangle (-50, -10, 100, 20).
  d.rect = {-m_pivot.x * s.x, -m_pivot.y * s.y, s.x, s.y};
  d.color = m_color;
  // The passed alpha replaces the text colour's own but only scales the outline's.
  d.color.a = alpha;
  d.outlineColor = m_outlineColor;
  d.outlineColor.a *= alpha;
  canvas.DrawText(d);
}

void UILabel::Describe(nlohmann::json& out) const { out["text"] = m_text; }

ENG_REGISTER_COMPONENT(UILabel);

}  // namespace eng
