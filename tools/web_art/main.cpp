// tavrin_web_art ART OUTDIR [SCALE]: rasterises every SVG picture under ART with the game's own
// renderer into OUTDIR (same relative paths, X.svg -> X.png at SCALE times its size, default 2),
// and writes beside each a stand-in X.svg holding only the root element: size, nine-slice
// borders and pivot. The web build, which has no SVG renderer of its own, reads the pair.
//
// tavrin_web_art --fonts OUTDIR FAMILY...: copies the file the game's font lookup picks for each
// family to OUTDIR/FAMILY.ttf, where the web build looks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/resources.h"
#include "platform/render/font_lookup.h"
#include "platform/render/picture.h"

namespace fs = std::filesystem;

int CopyFonts(const fs::path& out, int count, char** families) {
  fs::create_directories(out);
  int status = 0;
  for (int i = 0; i < count; ++i) {
    const std::string file = eng::FindFontFile(families[i]);
    std::error_code ec;
    if (file.empty() ||
        !fs::copy_file(file, out / (std::string(families[i]) + ".ttf"), fs::copy_options::overwrite_existing, ec)) {
      std::fprintf(stderr, "tavrin_web_art: no font file for \"%s\"%s%s\n", families[i], ec ? ": " : "",
                   ec ? ec.message().c_str() : "");
      status = 1;
    }
  }
  eng::ReleaseFontLookup();
  return status;
}

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--fonts") return CopyFonts(argv[2], argc - 3, argv + 3);
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: tavrin_web_art ART OUTDIR [SCALE]\n");
    return 2;
  }
  const fs::path art = argv[1], out = argv[2];
  const double scale = argc == 4 ? std::atof(argv[3]) : 2.0;
  if (!(scale > 0 && scale <= 8)) {
    std::fprintf(stderr, "tavrin_web_art: SCALE must be above 0 and at most 8\n");
    return 2;
  }
  int made = 0, failed = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(art, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    const fs::path rel = fs::relative(entry.path(), art);
    const fs::path png = (out / rel).replace_extension(".png"), stub = out / rel;
    fs::create_directories(png.parent_path());
    std::string error;
    const auto picture = eng::Picture::LoadFile(entry.path(), &error);
    if (!picture) {
      std::fprintf(stderr, "tavrin_web_art: %s\n", error.c_str());
      ++failed;
      continue;
    }
    const auto size = picture->size();
    const int w = std::max(1, static_cast<int>(std::lround(size.x * scale)));
    const int h = std::max(1, static_cast<int>(std::lround(size.y * scale)));
    if (!eng::WritePictureFile(*picture, png, w, h, &error)) {
      std::fprintf(stderr, "tavrin_web_art: %s\n", error.c_str());
      ++failed;
      continue;
    }
    char root[512];
    int n = std::snprintf(root, sizeof root, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.9g\" height=\"%.9g\"",
                          size.x, size.y);
    if (picture->hasSlice()) {
      const auto& s = picture->slice();
      n += std::snprintf(root + n, sizeof root - n, " data-slice=\"%.9g %.9g %.9g %.9g\"", s.l, s.t, s.r, s.b);
    }
    const auto pivot = picture->pivot();
    std::snprintf(root + n, sizeof root - n, " data-pivot=\"%.9g %.9g\"/>\n", pivot.x, pivot.y);
    if (!eng::WriteFileAtomic(stub, root)) {
      std::fprintf(stderr, "tavrin_web_art: cannot write %s\n", stub.c_str());
      ++failed;
      continue;
    }
    ++made;
  }
  if (ec) {
    std::fprintf(stderr, "tavrin_web_art: cannot read %s: %s\n", art.c_str(), ec.message().c_str());
    return 1;
  }
  std::printf("tavrin_web_art: %d pictures rasterised into %s\n", made, out.c_str());
  return failed == 0 && made > 0 ? 0 : 1;
}
