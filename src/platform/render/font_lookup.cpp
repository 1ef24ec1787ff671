#include "platform/render/font_lookup.h"

#include <fontconfig/fontconfig.h>

namespace eng {
namespace {

bool g_fontconfigUsed = false;

bool IsBold(std::string_view family) { return family.size() > 5 && family.substr(family.size() - 5) == " Bold"; }

}  // namespace

std::string FindFontFile(std::string_view family) {
  std::string pattern(family);
  if (IsBold(family)) pattern = std::string(family.substr(0, family.size() - 5)) + ":style=Bold";
  if (!FcInit()) return {};
  g_fontconfigUsed = true;
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return {};
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    FcChar8* f = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

void ReleaseFontLookup() {
  if (g_fontconfigUsed) FcFini();
  g_fontconfigUsed = false;
}

}  // namespace eng
