#include "platform/render/font_lookup.h"

#include <filesystem>

namespace eng {

// The page's data holds each family the game names as /fonts/FAMILY.ttf, the file fontconfig
// chose for it when the web build was made, so both builds draw with the same faces.
std::string FindFontFile(std::string_view family) {
  std::filesystem::path file = "/fonts/" + std::string(family) + ".ttf";
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) ? file.string() : std::string();
}

void PrepareFontLookup() {}

void ReleaseFontLookup() {}

}  // namespace eng
