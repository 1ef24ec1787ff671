#pragma once
// Text: fonts found through fontconfig by family name ("DejaVu Sans", "DejaVu Sans Bold",
// "NanumGothic"), with Hangul and other glyphs a font lacks taken from NanumGothic. Text is
// measured at its nominal size in interface units and rasterised in white at the pixel size it
// is drawn, so colour and alpha changes never rasterise again.
#include <string>
#include <string_view>

#include "platform/core/math.h"

struct SDL_Surface;

namespace eng {

enum class TextAlign { Left, Center, Right };

struct TextStyle {
  std::string font = "DejaVu Sans";
  int size = 24;  // nominal pixel height of a line's glyphs, in interface units
  TextAlign align = TextAlign::Left;
  float outline = 0;      // outline width, interface units; 0: none
  float lineSpacing = 0;  // extra space between lines, interface units
  bool operator==(const TextStyle&) const = default;
};

class Text {
 public:
  /// Printed width and height of `text` (lines split at '\n'), in interface units; includes
  /// the outline.
  [[nodiscard]] static Vec2 Measure(std::string_view text, const TextStyle& style);
  /// White glyphs and, when the style has an outline, a white outline image of the same size,
  /// rasterised at `scale` pixels per interface unit. The caller frees both surfaces.
  struct Images {
    SDL_Surface* fill = nullptr;
    SDL_Surface* outline = nullptr;
  };
  [[nodiscard]] static Images Render(std::string_view text, const TextStyle& style, float scale);
  /// The font file fontconfig picks for a family name ("" when there is none).
  [[nodiscard]] static std::string FontFile(std::string_view family);
  /// Releases every open font (the render system calls it at shutdown).
  static void CloseFonts();
};

}  // namespace eng
