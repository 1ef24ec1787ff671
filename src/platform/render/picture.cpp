/*
 * Loads pictures from SVG or bitmap files and turns them into ARGB surfaces of a requested size.
 * Loading by file checks the byte size and picks a loader by extension; loading by name adds a
 * process-wide cache on top. Natively an SVG keeps its vector handle, while in the browser its
 * pixels come from a PNG, so drawing there has only a bitmap to scale. Rasterising and the
 * flat-colour check share one drawing routine, which relies on its callers to hold the picture's
 * raster lock.
 */
#include "platform/render/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#if !defined(__EMSCRIPTEN__)
#include <librsvg/rsvg.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace eng {
namespace {

constexpr uintmax_t kMaxFileBytes = 16u << 20;
constexpr int kMaxSide = 4096;

// Starts at 1, so a loaded picture does not get the 0 that a Picture is constructed with.
std::atomic<uint64_t> g_nextId{1};

// The value of attribute `name` on the root <svg> element, or "".
std::string RootAttribute(const std::string& text, std::string_view name) {
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return {};
  const size_t close = text.find('>', open);
  const std::string tag = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
  // The space, or the line break tried below, keeps `width` from matching the end of
  // `stroke-width`.
  const std::string key = " " + std::string(name) + "=";
  size_t at = tag.find(key);
  if (at == std::string::npos) {
    const std::string nl = "\n" + std::string(name) + "=";
    at = tag.find(nl);
    if (at == std::string::npos) return {};
  }
  at += key.size();
  if (at >= tag.size()) return {};
  // The character that opens the value must also close it, so a value in double quotes may hold
  // single ones.
  const char quote = tag[at];
  const size_t end = tag.find(quote, at + 1);
  if (end == std::string::npos) return {};
  return tag.substr(at + 1, end - at - 1);
}

// Whitespace-separated numbers; false unless exactly `n` parse.
bool ParseNumbers(const std::string& s, float* out, int n) {
  std::istringstream in(s);
  for (int i = 0; i < n; ++i)
    if (!(in >> out[i])) return false;
  std::string rest;
  // One more token makes the text invalid: "1 2 3" fails when two numbers are wanted.
  return !(in >> rest);
}

// Cairo hands out premultiplied pixels; SDL blends straight alpha.
void Unpremultiply(SDL_Surface* s) {
  // Rows are stepped by pitch, in bytes, because a surface row may be longer than its w pixels.
  auto* row = static_cast<uint8_t*>(s->pixels);
  for (int y = 0; y < s->h; ++y, row += s->pitch) {
    auto* p = reinterpret_cast<uint32_t*>(row);
    for (int x = 0; x < s->w; ++x) {
      const uint32_t v = p[x];
      const uint32_t a = v >> 24;
      // Alpha 0 would divide by zero, and at 255 both forms are equal.
      if (a == 0 || a == 255) continue;
      // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) / 128 = 128.
      // The cap holds a channel larger than its alpha to 255, so it cannot spill into the next
      // one.
      const uint32_t r = std::min(255u, (((v >> 16) & 255) * 255 + a / 2) / a);
      const uint32_t g = std::min(255u, (((v >> 8) & 255) * 255 + a / 2) / a);
      const uint32_t b = std::min(255u, ((v & 255) * 255 + a / 2) / a);
      p[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
}

// Asks the file system for the size, so an oversized file is refused before its contents are read.
// Exactly 16 MB still passes.
bool CheckFile(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(file, ec);
  if (ec) {
    *error = "cannot read " + file.string() + ": " + ec.message();
    return false;
  }
  if (bytes > kMaxFileBytes) {
    *error = file.string() + " is larger than 16 MB";
    return false;
  }
  return true;
}

// The picture's kind and size from its first bytes, so that a picture too large is refused
// before any pixel is decoded (a small file can declare a huge picture). Kinds other than
// these are refused too: the decoder would otherwise guess at any bytes. GIF is not among
// them: each of its frames declares a size of its own, which the header does not bound.
struct BitmapHeader {
  const char* type = nullptr;  // SDL_image's name for it
  uint32_t width = 0, height = 0;
};

// These build numbers byte by byte, so neither the machine's byte order nor alignment matters. PNG
// and JPEG store the high byte first, BMP the low one.
uint32_t Big16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const unsigned char* p) { return Big16(p) << 16 | Big16(p + 2); }
uint32_t Little16(const unsigned char* p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t Little32(const unsigned char* p) { return Little16(p + 2) << 16 | Little16(p); }

std::optional<BitmapHeader> ReadBitmapHeader(std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // The signature takes 8 bytes, then come the first chunk's length and type, 4 each, which puts
  // the width at 16 and the height at 20.
  if (n >= 24 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0)
    return BitmapHeader{"PNG", Big32(b + 16), Big32(b + 20)};
  if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    // A negative height marks a BMP stored top row first; only its magnitude is a size. INT32_MIN
    // has no positive counterpart in an int32_t, so its magnitude is written out, and FromBitmap
    // then refuses it as too tall.
    const auto h = static_cast<int32_t>(Little32(b + 22));
    return BitmapHeader{"BMP", Little32(b + 18), h == INT32_MIN ? 0x80000000u : static_cast<uint32_t>(h < 0 ? -h : h)};
  }
  if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
    // Segments up to the first start-of-frame, which holds the size.
    size_t i = 2;
    // Here `i` stands on the 0xFF that begins a segment; the marker and the two length bytes must
    // still fit.
    while (i + 4 <= n) {
      if (b[i] != 0xFF) return std::nullopt;
      const unsigned char marker = b[i + 1];
      // A marker may be preceded by extra 0xFF fill bytes, so move on by one and look again.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      const size_t length = Big16(b + i + 2);
      // C4, C8 and CC lie in the start-of-frame range but do not begin a frame.
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      // After marker, length and one precision byte, the height comes at 5 and the width at 7,
      // hence the swapped order.
      if (frame && i + 9 <= n) return BitmapHeader{"JPG", Big16(b + i + 7), Big16(b + i + 5)};
      // The length counts its own two bytes but not the marker: a segment of length 16 moves `i`
      // on by 18.
      if (length < 2) return std::nullopt;
      i += 2 + length;
    }
  }
  return std::nullopt;
}

}  // namespace

Picture::~Picture() {
#if !defined(__EMSCRIPTEN__)
  if (m_svg) g_object_unref(static_cast<RsvgHandle*>(m_svg));
#endif
  if (m_bitmap) SDL_FreeSurface(m_bitmap);
}

// A missing size fails the load, while a malformed data-slice or data-pivot is only logged and
// leaves the default in place.
std::shared_ptr<Picture> Picture::FromSvg(const std::filesystem::path& file, std::string* error) {
  auto text = ReadFile(file);
  if (!text) {
    *error = "cannot read " + file.string();
    return nullptr;
  }
#if defined(__EMSCRIPTEN__)
  // No librsvg in the browser: the build rasterised the picture beside its file (X.png, twice
  // the size) and left in the file the root element alone, which keeps size, slice and pivot.
  std::shared_ptr<Picture> p = FromBitmap(std::filesystem::path(file).replace_extension(".png"), error);
  if (!p) return nullptr;
  float size[2];
  // Joining both attributes lets one call check them: a missing one leaves too few numbers, and a
  // unit, as in "64px", makes the parse fail.
  if (!ParseNumbers(RootAttribute(*text, "width") + " " + RootAttribute(*text, "height"), size, 2) || size[0] <= 0 ||
      size[1] <= 0) {
    *error = file.string() + ": the root <svg> needs a width and a height";
    return nullptr;
  }
  // Replaces the bitmap's pixel size: art 64 wide has a PNG 128 wide but must still report 64, as
  // it does natively.
  p->m_size = {size[0], size[1]};
#else
  GError* gerr = nullptr;
  RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text->data()), text->size(), &gerr);
  if (!h) {
    *error = file.string() + ": " + (gerr ? gerr->message : "not an SVG picture");
    if (gerr) g_error_free(gerr);
    return nullptr;
  }
  std::shared_ptr<Picture> p(new Picture());
  // From here the Picture owns the handle, so the early return below frees it through the
  // destructor.
  p->m_svg = h;
  double w = 0, hgt = 0;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt) || w <= 0 || hgt <= 0) {
    *error = file.string() + ": the root <svg> needs a width and a height";
    return nullptr;
  }
  p->m_size = {static_cast<float>(w), static_cast<float>(hgt)};
#endif
  if (auto s = RootAttribute(*text, "data-slice"); !s.empty()) {
    float v[4];
    // Left plus right is held against the width, top plus bottom against the height. Four borders
    // of 20 on a 64 x 40 picture are refused, since 20 + 20 leaves no middle row.
    if (!ParseNumbers(s, v, 4) || v[0] + v[2] >= p->m_size.x || v[1] + v[3] >= p->m_size.y)
      log::warn("# {}: data-slice \"{}\" is not four borders smaller than the picture; drawn unsliced", file.string(),
                s);
    else
      p->m_slice = {v[0], v[1], v[2], v[3]};
  }
  if (auto s = RootAttribute(*text, "data-pivot"); !s.empty()) {
    float v[2];
    if (!ParseNumbers(s, v, 2))
      log::warn("# {}: data-pivot \"{}\" is not two fractions; the centre is used", file.string(), s);
    else
      p->m_pivot = {v[0], v[1]};
  }
  return p;
}

std::shared_ptr<Picture> Picture::FromBitmap(const std::filesystem::path& file, std::string* error) {
  const std::optional<std::string> bytes = ReadFile(file);
  if (!bytes) {
    *error = "cannot read " + file.string();
    return nullptr;
  }
  const std::optional<BitmapHeader> header = ReadBitmapHeader(*bytes);
  if (!header) {
    *error = file.string() + ": not a PNG, JPEG or BMP picture";
    return nullptr;
  }
  if (header->width == 0 || header->height == 0 || header->width > kMaxSide || header->height > kMaxSide) {
    *error = file.string() + ": " + std::to_string(header->width) + " x " + std::to_string(header->height) +
             " pixels; pictures must be 1 to 4096 pixels on each side";
    return nullptr;
  }
  // The stream only points into `bytes`, which therefore has to outlive the decoding.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  // The 1 hands `rw` over to be closed by the call, on failure as well. The type found in the
  // header selects the decoder, whatever the file is called.
  SDL_Surface* raw = rw ? IMG_LoadTyped_RW(rw, 1, header->type) : nullptr;
  if (!raw) {
    *error = file.string() + ": " + IMG_GetError();
    return nullptr;
  }
  // The decoder reads the size on its own, so its result is held to the same limit as the header.
  if (raw->w > kMaxSide || raw->h > kMaxSide) {
    *error = file.string() + " is larger than 4096 x 4096 pixels";
    SDL_FreeSurface(raw);
    return nullptr;
  }
  // Bitmaps are kept in the format Draw produces, so its scaling works between surfaces of one
  // format.
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  if (!conv) {
    *error = file.string() + ": " + SDL_GetError();
    return nullptr;
  }
  std::shared_ptr<Picture> p(new Picture());
  p->m_bitmap = conv;
  p->m_size = {static_cast<float>(conv->w), static_cast<float>(conv->h)};
  return p;
}

PictureRef Picture::LoadFile(const std::filesystem::path& file, std::string* error) {
  std::string local;
  // The helpers write to `error` without testing it, so a null one is pointed at a local string.
  if (!error) error = &local;
  if (!CheckFile(file, error)) return nullptr;
  std::string ext = file.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only SVG depends on the extension; a PNG named .jpg still loads, because FromBitmap goes by
  // the contents.
  auto p = ext == ".svg" ? FromSvg(file, error) : FromBitmap(file, error);
  if (!p) return nullptr;
  p->m_name = file.string();
  p->m_id = g_nextId++;
  return p;
}

PictureRef Picture::Find(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, PictureRef, std::less<>> cache;
  // Held through the loading too, so a second thread asking for the same name waits and then finds
  // the entry instead of loading it again.
  std::lock_guard lock(mutex);
  if (auto it = cache.find(name); it != cache.end()) return it->second;
  PictureRef result;
  auto file = Resources::Find("art/" + std::string(name), {".svg", ".png"});
  if (!file) {
    log::warn("# no picture \"{}\" (looked for resources/art/{}.svg and .png)", name, name);
  } else {
    std::string error;
    // The object was created non-const; the cast allows the file path in its name to be replaced
    // by the art name.
    auto p = std::const_pointer_cast<Picture>(LoadFile(*file, &error));
    if (!p)
      log::warn("# picture \"{}\": {}", name, error);
    else
      p->m_name = std::string(name);
    result = p;
  }
  // Misses are stored as well, so a name that failed is not searched for again, even if its file
  // appears later.
  cache.emplace(std::string(name), result);
  return result;
}

SDL_Surface* Picture::Rasterise(int w, int h) const {
  const std::lock_guard lock(m_rasterLock);
  // Set before drawing, so an attempt that fails counts too. Relaxed order is enough because the
  // flag publishes no other data.
  m_rasterisedOnce.store(true, std::memory_order_relaxed);
  return Draw(w, h);
}

SDL_Surface* Picture::Draw(int w, int h) const {
  // The result can differ from the size asked for: 0 x 5000 gives a surface of 1 x 4096.
  w = std::clamp(w, 1, kMaxSide);
  h = std::clamp(h, 1, kMaxSide);
  if (m_bitmap) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    // With blending off, alpha is copied along with the colour instead of being mixed into the
    // empty target.
    SDL_SetSurfaceBlendMode(m_bitmap, SDL_BLENDMODE_NONE);
#if defined(__EMSCRIPTEN__)
    // The art comes rasterised at twice its size: a filtered scale keeps its edges smooth.
    SDL_SoftStretchLinear(m_bitmap, nullptr, out, nullptr);
#else
    SDL_BlitScaled(m_bitmap, nullptr, out, nullptr);
#endif
    return out;
  }
#if defined(__EMSCRIPTEN__)
  return nullptr;
#else
  // Cairo draws straight into the surface's pixels: its ARGB32 is SDL's ARGB8888 (both a
  // native 32-bit word), so no second picture-sized buffer is held while many are made.
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  // Cairo borrows these pixels and does not own them, so `cs` has to be destroyed before `out` is
  // freed.
  cairo_surface_t* cs = cairo_image_surface_create_for_data(static_cast<unsigned char*>(out->pixels),
                                                            CAIRO_FORMAT_ARGB32, w, h, out->pitch);
  if (cairo_surface_status(cs) != CAIRO_STATUS_SUCCESS) {
    log::warn("# picture \"{}\" could not be drawn at {} x {}: {}", m_name, w, h,
              cairo_status_to_string(cairo_surface_status(cs)));
    cairo_surface_destroy(cs);
    SDL_FreeSurface(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(cs);
  // Each axis scales on its own, which stretches the art to fit: 64 x 32 drawn at 128 x 128 scales
  // by 2 and 4. The viewport below stays in reference units.
  cairo_scale(cr, w / static_cast<double>(m_size.x), h / static_cast<double>(m_size.y));
  const RsvgRectangle viewport{0, 0, m_size.x, m_size.y};
  GError* gerr = nullptr;
  const bool ok = rsvg_handle_render_document(static_cast<RsvgHandle*>(m_svg), cr, &viewport, &gerr);
  if (!ok) {
    log::warn("# picture \"{}\" could not be drawn: {}", m_name, gerr ? gerr->message : "unknown reason");
    if (gerr) g_error_free(gerr);
  }
  // Cairo has to finish with the pixels before Unpremultiply rewrites them in place.
  cairo_destroy(cr);
  cairo_surface_flush(cs);
  cairo_surface_destroy(cs);
  Unpremultiply(out);
  return out;
#endif
}

std::optional<uint32_t> Picture::uniformColor() const {
  std::call_once(m_uniformOnce, [this] {
    constexpr float kMaxCheckSide = 256;
    // Art of 63.5 x 1000 is checked at 64 x 256.
    const int w = static_cast<int>(std::ceil(std::clamp(m_size.x, 1.0f, kMaxCheckSide)));
    const int h = static_cast<int>(std::ceil(std::clamp(m_size.y, 1.0f, kMaxCheckSide)));
    // Not counted as a first rasterisation: that one still goes to the canvas's workers.
    SDL_Surface* s = nullptr;
    {
      // Draw does not lock, and the vector handle may be in use by a Rasterise on another thread.
      const std::lock_guard lock(m_rasterLock);
      s = Draw(w, h);
    }
    // A failed raster leaves the answer at nullopt for good, since call_once does not run this
    // again after a normal return.
    if (!s) return;
    const uint32_t first = *static_cast<const uint32_t*>(s->pixels);
    // A first pixel that is not opaque settles the answer and skips both loops; otherwise they
    // stop at the first pixel that differs.
    bool same = (first >> 24) == 255;
    const auto* row = static_cast<const uint8_t*>(s->pixels);
    for (int y = 0; y < s->h && same; ++y, row += s->pitch) {
      const auto* p = reinterpret_cast<const uint32_t*>(row);
      for (int x = 0; x < s->w && same; ++x) same = p[x] == first;
    }
    SDL_FreeSurface(s);
    if (same) m_uniform = first;
  });
  // Read without a lock: call_once makes the write visible to its callers, and nothing changes the
  // value afterwards.
  return m_uniform;
}

bool WritePictureFile(const Picture& picture, const std::filesystem::path& file, int w, int h, std::string* error) {
  std::string local;
  if (!error) error = &local;
  SDL_Surface* surface = picture.Rasterise(w, h);
  if (!surface) {
    *error = "cannot rasterise " + picture.name() + " at " + std::to_string(w) + " x " + std::to_string(h);
    return false;
  }
  std::string ext = file.extension().string();
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Written beside the target, so the rename stays within one directory and replaces an existing
  // file in one step. The format comes from `ext`, as the temporary name ends in ".part".
  const std::filesystem::path temp = file.string() + ".part";
  const bool jpeg = ext == ".jpg" || ext == ".jpeg";
  const int rc = jpeg ? IMG_SaveJPG(surface, temp.c_str(), 90) : IMG_SavePNG(surface, temp.c_str());
  SDL_FreeSurface(surface);
  std::error_code ec;
  if (rc != 0) {
    *error = file.string() + ": " + IMG_GetError();
    std::filesystem::remove(temp, ec);
    return false;
  }
  std::filesystem::rename(temp, file, ec);
  // The message is built before the clean-up, because remove overwrites `ec`.
  if (ec) {
    *error = file.string() + ": " + ec.message();
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace eng
