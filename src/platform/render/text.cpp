/*
 * Lays out text with SDL_ttf and rasterises it into white surfaces. Measure and Render both go
 * through MakeLayout, which opens the fonts, splits the text into lines and each line into runs of
 * one font, and totals the pixel sizes; Render then draws those runs once for the fill and once
 * for the outline. Open fonts sit in one shared table, and each public function takes the same
 * mutex before touching it, so the helpers here rely on their caller holding the lock.
 */
#include "platform/render/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "platform/core/log.h"
#include "platform/render/font_lookup.h"

namespace eng {
namespace {

// Recursive because Measure and Render hold it when OpenFont calls Text::FontFile, which locks it
// again; a plain mutex would deadlock.
std::recursive_mutex g_mutex;

bool EnsureTtf() {
  if (TTF_WasInit()) return true;
  if (TTF_Init() != 0) {
    log::error("text cannot be drawn: {}", TTF_GetError());
    return false;
  }
  return true;
}

// The size test also refuses a name that is nothing but the suffix.
bool IsBold(std::string_view family) { return family.size() > 5 && family.substr(family.size() - 5) == " Bold"; }

using FontKey = std::tuple<std::string, int, int>;
// Open fonts live for the whole run; they close at exit so that leak checks stay quiet.
struct FontTable {
  std::map<FontKey, TTF_Font*> fonts;
  ~FontTable() {
    // Fonts must be closed before TTF_Quit, which tears down the library they belong to. Failed
    // opens are stored as null, hence the test.
    for (auto& [k, f] : fonts)
      if (f) TTF_CloseFont(f);
    fonts.clear();
    if (TTF_WasInit()) TTF_Quit();
    ReleaseFontLookup();
  }
};
std::map<FontKey, TTF_Font*>& Fonts() {
  static FontTable table;
  return table.fonts;
}

// The table keeps ownership of the returned font. The outline width is part of the key because it
// is a setting of the font itself: sharing one font would make fill and outline change each other.
TTF_Font* OpenFont(std::string_view family, int px, int outline) {
  if (!EnsureTtf()) return nullptr;
  const std::string file = Text::FontFile(family);
  if (file.empty()) return nullptr;
  px = std::max(px, 1);
  const FontKey key{file, px, outline};
  auto& fonts = Fonts();
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  TTF_Font* f = TTF_OpenFont(file.c_str(), px);
  if (!f)
    log::error("cannot open the font {}: {}", file, TTF_GetError());
  else if (outline > 0)
    TTF_SetFontOutline(f, outline);
  // A failure is stored as well, so a broken file is tried and logged once per size and outline
  // until CloseFonts empties the table.
  fonts.emplace(key, f);
  return f;
}

// Decodes one UTF-8 code point at `i`, advancing it; invalid bytes read as U+FFFD.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A bad lead byte or a sequence cut off by the end consumes one byte, so the callers' loops keep
  // moving. Callers must pass i below s.size().
  if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload bits. For ED 95 9C, len is 3 and the mask 0x0F: 0xD,
  // then 0x355, then 0xD55C.
  uint32_t cp = len == 1 ? c : c & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += static_cast<size_t>(len);
  return cp;
}

struct Run {
  std::string text;
  bool fallback = false;
  int width = 0;  // advance in pixels, measured once by the layout
};

// Splits a line into runs of the main font and the fallback font, by which has the glyph.
std::vector<Run> Runs(std::string_view line, TTF_Font* main, TTF_Font* fallback) {
  std::vector<Run> runs;
  size_t i = 0;
  while (i < line.size()) {
    const size_t start = i;
    const uint32_t cp = NextCodePoint(line, i);
    // A character that neither font has stays with the main font, as does everything when fallback
    // is null.
    const bool fb = fallback && !TTF_GlyphIsProvided32(main, cp) && TTF_GlyphIsProvided32(fallback, cp);
    if (runs.empty() || runs.back().fallback != fb) runs.push_back({{}, fb});
    runs.back().text.append(line.substr(start, i - start));
  }
  return runs;
}

bool ProvidesAll(TTF_Font* font, std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const uint32_t cp = NextCodePoint(text, i);
    // Newlines are ignored because Lines removes them before anything is drawn.
    if (cp != '\n' && !TTF_GlyphIsProvided32(font, cp)) return false;
  }
  return true;
}

// Yields at least one line, and "a\n" yields "a" and an empty one. The views point into the
// caller's text.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string FallbackFamily(std::string_view family) { return IsBold(family) ? "NanumGothic Bold" : "NanumGothic"; }

// Everything needed to lay text out at one pixel size.
struct Layout {
  TTF_Font* main = nullptr;
  TTF_Font* fallback = nullptr;
  TTF_Font* mainOutline = nullptr;
  TTF_Font* fallbackOutline = nullptr;
  int outline = 0;
  int lineSkip = 0;
  int spacing = 0;
  std::vector<std::vector<Run>> lines;
  std::vector<int> widths;
  int width = 0, height = 0;
};

// Fails only when the main font cannot be opened; a missing fallback or outline font leaves its
// pointer null and the layout goes on.
bool MakeLayout(std::string_view text, const TextStyle& style, float scale, Layout& l) {
  const int px = std::max(1, static_cast<int>(std::lround(style.size * scale)));
  l.main = OpenFont(style.font, px, 0);
  if (!l.main) return false;
  // The fallback face is opened only for text the main one cannot show: a face costs a few
  // hundred kilobytes at every size, and most texts never need it.
  const bool needsFallback = !ProvidesAll(l.main, text);
  if (needsFallback) l.fallback = OpenFont(FallbackFamily(style.font), px, 0);
  // A thin outline is kept to at least one pixel: 0.4 at scale 1 rounds to 0 and becomes 1.
  l.outline = style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline * scale))) : 0;
  if (l.outline) {
    l.mainOutline = OpenFont(style.font, px, l.outline);
    if (needsFallback) l.fallbackOutline = OpenFont(FallbackFamily(style.font), px, l.outline);
  }
  l.lineSkip = TTF_FontLineSkip(l.main);
  l.spacing = static_cast<int>(std::lround(style.lineSpacing * scale));
  for (std::string_view line : Lines(text)) {
    auto runs = Runs(line, l.main, l.fallback);
    int w = 0;
    for (Run& r : runs) {
      int rh = 0;
      // Measured with the plain fonts even when there is an outline, so both images advance by the
      // same widths and stay aligned.
      TTF_SizeUTF8(r.fallback ? l.fallback : l.main, r.text.c_str(), &r.width, &rh);
      w += r.width;
    }
    l.widths.push_back(w);
    l.width = std::max(l.width, w);
    l.lines.push_back(std::move(runs));
  }
  const int n = static_cast<int>(l.lines.size());
  l.width += 2 * l.outline;
  // Spacing falls only between lines, the outline on both edges: two lines with skip 30, spacing 4
  // and outline 2 make 60 + 4 + 4 = 68.
  l.height = n * l.lineSkip + (n - 1) * l.spacing + 2 * l.outline;
  return true;
}

// Glyph images are white; where runs overlap, the stronger coverage wins.
void MaxBlit(SDL_Surface* src, SDL_Surface* dst, int dx, int dy) {
  SDL_Surface* s = src->format->format == SDL_PIXELFORMAT_ARGB8888
                       ? src
                       : SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!s) return;
  // Clips to both surfaces in source coordinates: with dx = -3 copying starts at source column 3.
  const int x0 = std::max(0, -dx), x1 = std::min(s->w, dst->w - dx);
  const int y0 = std::max(0, -dy), y1 = std::min(s->h, dst->h - dy);
  for (int y = y0; y < y1; ++y) {
    auto* sp = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    auto* dp = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + (dy + y) * dst->pitch);
    // Coverage 200 over 120 stays 200, so overlapping glyph edges do not build up.
    for (int x = x0; x < x1; ++x) dp[dx + x] = (std::max(sp[x] >> 24, dp[dx + x] >> 24) << 24) | 0xFFFFFFu;
  }
  // Only the converted copy is freed here; src remains the caller's.
  if (s != src) SDL_FreeSurface(s);
}

// Starts as white with zero alpha, which MaxBlit needs as its empty coverage. Sides are at least
// one pixel, and the result is null if SDL cannot create it.
SDL_Surface* NewImage(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, std::max(w, 1), std::max(h, 1), 32, SDL_PIXELFORMAT_ARGB8888);
  if (s) SDL_FillRect(s, nullptr, 0x00FFFFFFu);
  return s;
}

void DrawRuns(const Layout& l, const TextStyle& style, SDL_Surface* dst, bool outline) {
  const SDL_Color white{255, 255, 255, 255};
  const int inner = l.width - 2 * l.outline;
  for (size_t i = 0; i < l.lines.size(); ++i) {
    int x = style.align == TextAlign::Left     ? 0
            : style.align == TextAlign::Center ? (inner - l.widths[i]) / 2
                                               : inner - l.widths[i];
    const int y = static_cast<int>(i) * (l.lineSkip + l.spacing);
    for (const Run& r : l.lines[i]) {
      TTF_Font* f = r.fallback ? l.fallback : l.main;
      TTF_Font* drawWith = outline ? (r.fallback ? l.fallbackOutline : l.mainOutline) : f;
      if (drawWith && !r.text.empty()) {
        if (SDL_Surface* g = TTF_RenderUTF8_Blended(drawWith, r.text.c_str(), white)) {
          // An outlined glyph image is larger by the outline on each side, so it goes at the bare
          // position while the fill is shifted inwards to sit in its middle.
          MaxBlit(g, dst, outline ? x : x + l.outline, outline ? y : y + l.outline);
          SDL_FreeSurface(g);
        }
      }
      // Advances even when the run was not drawn, so later runs keep their measured places.
      x += r.width;
    }
  }
}

}  // namespace

std::string Text::FontFile(std::string_view family) {
  std::lock_guard lock(g_mutex);
  static std::map<std::string, std::string, std::less<>> files;
  if (auto it = files.find(family); it != files.end()) return it->second;
  std::string file = FindFontFile(family);
  if (file.empty()) log::error("no font for \"{}\" (is fontconfig set up and fonts-dejavu-core installed?)", family);
  // An empty result is remembered too, so an unknown family is looked up and logged once.
  files.emplace(std::string(family), file);
  return file;
}

// Returns zero size without a main font. Empty text still has the height of one line.
Vec2 Text::Measure(std::string_view text, const TextStyle& style) {
  std::lock_guard lock(g_mutex);
  Layout l;
  if (!MakeLayout(text, style, 1.0f, l)) return {};
  return {static_cast<float>(l.width), static_cast<float>(l.height)};
}

Text::Images Text::Render(std::string_view text, const TextStyle& style, float scale) {
  std::lock_guard lock(g_mutex);
  Images out;
  Layout l;
  // Empty text without an outline has no width and returns two null surfaces.
  if (!MakeLayout(text, style, scale, l) || l.width <= 0) return out;
  out.fill = NewImage(l.width, l.height);
  if (out.fill) DrawRuns(l, style, out.fill, false);
  if (l.outline) {
    out.outline = NewImage(l.width, l.height);
    if (out.outline) DrawRuns(l, style, out.outline, true);
  }
  return out;
}

// Clearing the table drops the closed pointers, so its destructor cannot close them twice and the
// next OpenFont opens them afresh.
void Text::CloseFonts() {
  std::lock_guard lock(g_mutex);
  for (auto& [k, f] : Fonts())
    if (f) TTF_CloseFont(f);
  Fonts().clear();
}

}  // namespace eng
