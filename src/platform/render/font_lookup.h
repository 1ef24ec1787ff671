#pragma once
// Which file holds a font family ("DejaVu Sans", "NanumGothic Bold"): fontconfig's answer
// natively; in the web build, the file packed for it under a fixed name.
#include <string>
#include <string_view>

namespace eng {

/// Starts fontconfig's set-up (reading its configuration and caches, a few milliseconds) on a
/// thread of its own, so that the first text drawn does not wait for all of it.
void PrepareFontLookup();
/// The font file for `family` (a trailing " Bold" asks for the bold face); "" when none.
[[nodiscard]] std::string FindFontFile(std::string_view family);
/// Frees what the lookup holds, at exit once every font is closed.
void ReleaseFontLookup();

}  // namespace eng
