#include "platform/render/turned_copy.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace eng {
namespace {

constexpr int kOne = 1 << 16;  // 16.16 fixed point, as SDL steps through the source
constexpr int kMaxSide = 8192;

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// Narrows [k0, k1) to the steps k where lo <= start + k * step <= hi.
void Narrow(int64_t start, int64_t step, int64_t lo, int64_t hi, int64_t& k0, int64_t& k1) {
  if (step == 0) {
    if (start < lo || start > hi) k1 = k0;
    return;
  }
  int64_t a = 0, b = 0;  // the steps inside, inclusive
  if (step > 0) {
    a = CeilDiv(lo - start, step);
    b = FloorDiv(hi - start, step);
  } else {
    a = CeilDiv(hi - start, step);
    b = FloorDiv(lo - start, step);
  }
  k0 = std::max(k0, a);
  k1 = std::min(k1, b + 1);
}

// The turn as SDL's software renderer sets it up: the rectangle's corner truncated to whole
// pixels, the turned box around the rotated pixel centres, and the source steps per target
// pixel in 16.16 fixed point.
struct Setup {
  int x0 = 0, y0 = 0, w = 0, h = 0;            // the unturned rectangle, whole pixels
  int boxX = 0, boxY = 0, boxW = 0, boxH = 0;  // the turned box, relative to (x0, y0)
  double cx = 0, cy = 0;                       // the centre, relative to (x0, y0)
  int isin = 0, icos = 0;
};

Setup Prepare(const TurnedCopy& c) {
  Setup s;
  s.x0 = static_cast<int>(c.x);
  s.y0 = static_cast<int>(c.y);
  s.w = static_cast<int>(c.w);
  s.h = static_cast<int>(c.h);
  s.cx = static_cast<double>(c.w / 2);
  s.cy = static_cast<double>(c.h / 2);
  const double rad = c.angle * (3.14159265358979323846 / 180.0);
  const double sn = std::sin(rad), cs = std::cos(rad);
  double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30;
  for (const double px : {0.5, s.w - 0.5})
    for (const double py : {0.5, s.h - 0.5}) {
      const double dx = px - s.cx, dy = py - s.cy;
      const double rx = cs * dx - sn * dy + s.cx, ry = sn * dx + cs * dy + s.cy;
      x0 = std::min(x0, rx);
      x1 = std::max(x1, rx);
      y0 = std::min(y0, ry);
      y1 = std::max(y1, ry);
    }
  s.boxX = static_cast<int>(std::floor(x0));
  s.boxY = static_cast<int>(std::floor(y0));
  s.boxW = static_cast<int>(std::ceil(x1)) - s.boxX;
  s.boxH = static_cast<int>(std::ceil(y1)) - s.boxY;
  // Target to source is the opposite turn.
  s.isin = static_cast<int>(-sn * kOne);
  s.icos = static_cast<int>(cs * kOne);
  return s;
}

// SDL's blend of straight-alpha ARGB: each channel s * a / 256 + d * (255 - a) / 256, each
// product truncated, and the alpha channel as if the source's were 255.
inline uint32_t Blend(uint32_t s, uint32_t d) {
  const uint32_t a = s >> 24;
  if (a == 0) return d;
  if (a == 255) return s;
  const uint32_t na = 255 - a;
  const uint32_t rb = ((((s & 0xFF00FFu) * a) >> 8) & 0xFF00FFu) + ((((d & 0xFF00FFu) * na) >> 8) & 0xFF00FFu);
  const uint32_t g = ((((s & 0xFF00u) * a) >> 8) & 0xFF00u) + ((((d & 0xFF00u) * na) >> 8) & 0xFF00u);
  const uint32_t al = ((255 * a) >> 8) + (((d >> 24) * na) >> 8);
  return (al << 24) | rb | g;
}

// A run of source pixels blended over a run of the target, as Blend does one by one.
void BlendSpan(uint32_t* out, const uint32_t* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Four pixels at a time, in 16-bit lanes: every product fits (255 * 255), and Blend's
  // truncations are the same shifts. Alpha 0 keeps the target and 255 takes the source.
  const __m128i zero = _mm_setzero_si128(), ff = _mm_set1_epi32(0xFF), alphaOne = _mm_set1_epi32(-16777216);
  const __m128i all = _mm_set1_epi16(255);
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a32 = _mm_srli_epi32(s, 24);
    const __m128i keep = _mm_cmpeq_epi32(a32, zero);
    const __m128i take = _mm_cmpeq_epi32(a32, ff);
    if (_mm_movemask_epi8(keep) == 0xFFFF) continue;
    if (_mm_movemask_epi8(take) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), s);
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    const __m128i s1 = _mm_or_si128(s, alphaOne);  // the alpha channel blends as if the source's were 255
    // Each pixel's alpha in all four of its lanes.
    const auto alphas = [](__m128i wide) {
      return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    };
    const __m128i sLo = _mm_unpacklo_epi8(s1, zero), sHi = _mm_unpackhi_epi8(s1, zero);
    const __m128i dLo = _mm_unpacklo_epi8(d, zero), dHi = _mm_unpackhi_epi8(d, zero);
    const __m128i aLo = alphas(_mm_unpacklo_epi8(s, zero)), aHi = alphas(_mm_unpackhi_epi8(s, zero));
    const __m128i lo = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sLo, aLo), 8),
                                     _mm_srli_epi16(_mm_mullo_epi16(dLo, _mm_sub_epi16(all, aLo)), 8));
    const __m128i hi = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(sHi, aHi), 8),
                                     _mm_srli_epi16(_mm_mullo_epi16(dHi, _mm_sub_epi16(all, aHi)), 8));
    __m128i r = _mm_packus_epi16(lo, hi);
    r = _mm_or_si128(_mm_and_si128(take, s), _mm_andnot_si128(take, r));
    r = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
  }
#endif
  for (; i < n; ++i) {
    const uint32_t p = src[i];
    // The target pixel is read only where it shows through.
    if (p >= 0xFF000000u)
      out[i] = p;
    else if (p >= 0x01000000u)
      out[i] = Blend(p, out[i]);
  }
}

// With a colour or alpha multiplied in, SDL blends through its generic per-channel path.
inline uint32_t BlendModulated(uint32_t s, uint32_t d, uint32_t mr, uint32_t mg, uint32_t mb, uint32_t ma) {
  const uint32_t sa = (s >> 24) * ma / 255;
  if (sa == 0) return d;
  uint32_t sr = ((s >> 16) & 0xFF) * mr / 255, sg = ((s >> 8) & 0xFF) * mg / 255, sb = (s & 0xFF) * mb / 255;
  if (sa < 255) {
    sr = sr * sa / 255;
    sg = sg * sa / 255;
    sb = sb * sa / 255;
  }
  const uint32_t inv = 255 - sa;
  const uint32_t dr = sr + inv * ((d >> 16) & 0xFF) / 255, dg = sg + inv * ((d >> 8) & 0xFF) / 255;
  const uint32_t db = sb + inv * (d & 0xFF) / 255, da = sa + inv * (d >> 24) / 255;
  return (da << 24) | (dr << 16) | (dg << 8) | db;
}

// A run of source pixels with a colour and alpha multiplied in, as BlendModulated does one by
// one (m: ARGB of the colour and alpha).
void BlendModulatedSpan(uint32_t* out, const uint32_t* src, int n, uint32_t m) {
  int i = 0;
#if defined(__SSE2__)
  // x / 255 for x <= 255 * 255, exactly: (x + 1 + (x >> 8)) >> 8.
  const auto div255 = [](__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
  };
  const auto alphas = [](__m128i wide) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
  };
  const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(255);
  const __m128i mod = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m)), zero);
  const __m128i alphaLane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  // Multiplies the pixels in 16-bit lanes of one register (two pixels) and blends them.
  const auto two = [&](__m128i sw, __m128i dw) {
    sw = div255(_mm_mullo_epi16(sw, mod));
    const __m128i sa = alphas(sw);
    // Colour channels take the alpha in, the alpha channel stays sa.
    const __m128i by = _mm_or_si128(_mm_and_si128(alphaLane, all), _mm_andnot_si128(alphaLane, sa));
    sw = div255(_mm_mullo_epi16(sw, by));
    const __m128i r = _mm_add_epi16(sw, div255(_mm_mullo_epi16(dw, _mm_sub_epi16(all, sa))));
    return std::pair{r, sa};
  };
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i));
    const auto [lo, saLo] = two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const auto [hi, saHi] = two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    const __m128i r = _mm_packus_epi16(lo, hi);
    // Where the multiplied alpha is 0 the target stays.
    const __m128i keep = _mm_cmpeq_epi32(_mm_srli_epi32(_mm_packus_epi16(saLo, saHi), 24), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r)));
  }
#endif
  for (; i < n; ++i) out[i] = BlendModulated(src[i], out[i], (m >> 16) & 0xFF, (m >> 8) & 0xFF, m & 0xFF, m >> 24);
}

// Source pixels gathered a run at a time, then blended together.
template <bool kModulated, class Sample>
void GatherRow(uint32_t* out, int64_t k0, int64_t k1, const TurnedCopy& c, Sample&& sample) {
  uint32_t run[64];
  const uint32_t m = (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b;
  for (int64_t k = k0; k < k1;) {
    const int n = static_cast<int>(std::min<int64_t>(64, k1 - k));
    for (int i = 0; i < n; ++i) run[i] = sample(k + i);
    if constexpr (kModulated)
      BlendModulatedSpan(out + k, run, n, m);
    else if (c.opaque)
      std::memcpy(out + k, run, sizeof(uint32_t) * static_cast<size_t>(n));
    else
      BlendSpan(out + k, run, n);
    k += n;
  }
}

template <bool kScaled, bool kModulated>
void Rows(SDL_Surface* target, const SDL_Surface* source, const TurnedCopy& c, const Setup& s, PixelRect area) {
  const int64_t xLimit = int64_t{s.w} * kOne - 1, yLimit = int64_t{s.h} * kOne - 1;
  // Nearest steps from the rectangle's pixels to the source's when their sizes differ.
  const int64_t incX = (int64_t{c.srcW} << 16) / s.w, incY = (int64_t{c.srcH} << 16) / s.h;
  const size_t srcPitch = static_cast<size_t>(source->pitch) / 4;
  const uint32_t* src = static_cast<const uint32_t*>(source->pixels) + static_cast<size_t>(c.srcY) * srcPitch +
                        static_cast<size_t>(c.srcX);
  auto* dst = static_cast<uint8_t*>(target->pixels);
  const int dstPitch = target->pitch;
  const int half = kOne / 2;
  const int boxLeft = s.x0 + s.boxX;
  const double ccx = static_cast<int>(s.cx * kOne), ccy = static_cast<int>(s.cy * kOne);
  const bool flipX = c.flipX, flipY = c.flipY;
  // A mirror runs the fixed-point coordinate backwards: (w << 16) - 1 - v lands on w - 1 - (v >> 16).
  const int stepX = flipX ? -s.icos : s.icos, stepY = flipY ? -s.isin : s.isin;
  const auto scale = [](size_t i, int64_t inc) {
    if constexpr (kScaled) return static_cast<size_t>((static_cast<int64_t>(i) * inc + inc / 2) >> 16);
    return i;
  };
  if (s.isin == 0) {
    // Not turned (a stretched post, a mirrored picture): every row samples the same columns,
    // worked out once, the same steps as below.
    const double fx = s.boxX + 0.5 - s.cx;
    const int sdx0 = static_cast<int>(s.icos * fx + ccx - half);
    int64_t k0 = area.x0 - boxLeft, k1 = area.x1 - boxLeft;
    Narrow(sdx0, s.icos, 0, xLimit, k0, k1);
    if (k0 >= k1) return;
    thread_local std::vector<size_t> columns;
    columns.resize(static_cast<size_t>(k1 - k0));
    int u = static_cast<int>(sdx0 + k0 * s.icos);
    if (flipX) u = static_cast<int>(xLimit) - u;
    for (size_t i = 0; i < columns.size(); ++i, u += stepX) columns[i] = scale(static_cast<size_t>(u >> 16), incX);
    for (int y = area.y0; y < area.y1; ++y) {
      const double fy = (y - s.y0) + 0.5 - s.cy;
      const int sdy0 = static_cast<int>(s.isin * fx + s.icos * fy + ccy - half);
      int64_t r0 = k0, r1 = k1;
      Narrow(sdy0, s.isin, 0, yLimit, r0, r1);
      if (r0 >= r1) continue;
      const int v = flipY ? static_cast<int>(yLimit) - sdy0 : sdy0;
      const uint32_t* row = src + scale(static_cast<size_t>(v >> 16), incY) * srcPitch;
      uint32_t* out = reinterpret_cast<uint32_t*>(dst + y * dstPitch) + boxLeft;
      const size_t* col = columns.data() - k0;
      GatherRow<kModulated>(out, k0, k1, c, [&](int64_t k) { return row[col[k]]; });
    }
    return;
  }
  for (int y = area.y0; y < area.y1; ++y) {
    const double fx = s.boxX + 0.5 - s.cx, fy = (y - s.y0) + 0.5 - s.cy;
    const int sdx0 = static_cast<int>(s.icos * fx - s.isin * fy + ccx - half);
    const int sdy0 = static_cast<int>(s.isin * fx + s.icos * fy + ccy - half);
    // Steps from the box's left edge that land inside the rectangle and the area.
    int64_t k0 = area.x0 - boxLeft, k1 = area.x1 - boxLeft;
    Narrow(sdx0, s.icos, 0, xLimit, k0, k1);
    Narrow(sdy0, s.isin, 0, yLimit, k0, k1);
    if (k0 >= k1) continue;
    uint32_t* out = reinterpret_cast<uint32_t*>(dst + y * dstPitch) + boxLeft;
    int u = static_cast<int>(sdx0 + k0 * s.icos), v = static_cast<int>(sdy0 + k0 * s.isin);
    if (flipX) u = static_cast<int>(xLimit) - u;
    if (flipY) v = static_cast<int>(yLimit) - v;
    // Called once per pixel in order, so the coordinates simply step.
    GatherRow<kModulated>(out, k0, k1, c, [&](int64_t) {
      const uint32_t p =
          src[scale(static_cast<size_t>(v >> 16), incY) * srcPitch + scale(static_cast<size_t>(u >> 16), incX)];
      u += stepX;
      v += stepY;
      return p;
    });
  }
}

// Neither turned, mirrored nor scaled: source rows are copied or blended as they lie.
void Straight(SDL_Surface* target, const SDL_Surface* source, const TurnedCopy& c, const Setup& s, PixelRect area) {
  const bool modulated = (c.r & c.g & c.b & c.a) != 255;
  const int n = area.x1 - area.x0;
  for (int y = area.y0; y < area.y1; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(source->pixels) +
                                                       (c.srcY + y - s.y0) * source->pitch) +
                     (c.srcX + area.x0 - s.x0);
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch) + area.x0;
    if (modulated)
      BlendModulatedSpan(out, in, n, (uint32_t{c.a} << 24) | (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b);
    else if (c.opaque)
      std::memcpy(out, in, sizeof(uint32_t) * static_cast<size_t>(n));
    else
      BlendSpan(out, in, n);
  }
}

}  // namespace

bool CanDrawTurned(const TurnedCopy& c) {
  if (!std::isfinite(c.angle) || !std::isfinite(c.x) || !std::isfinite(c.y) || !(c.w >= 1) || !(c.h >= 1) ||
      c.w > kMaxSide || c.h > kMaxSide || std::fabs(c.x) > 1e6f || std::fabs(c.y) > 1e6f)
    return false;
  if (c.srcW <= 0 || c.srcH <= 0 || c.srcW > kMaxSide || c.srcH > kMaxSide) return false;
  const double quarter = c.angle / 90;
  return c.angle == 0 || static_cast<double>(static_cast<int64_t>(quarter)) != quarter;
}

PixelRect TurnedBounds(const TurnedCopy& c) {
  if (!CanDrawTurned(c)) return {};
  const Setup s = Prepare(c);
  return {s.x0 + s.boxX, s.y0 + s.boxY, s.x0 + s.boxX + s.boxW, s.y0 + s.boxY + s.boxH};
}

void DrawTurned(SDL_Surface* target, const SDL_Surface* source, const TurnedCopy& c, PixelRect clip) {
  if (!target || !source || !CanDrawTurned(c)) return;
  if (c.srcX < 0 || c.srcY < 0 || c.srcX + c.srcW > source->w || c.srcY + c.srcH > source->h) return;
  const Setup s = Prepare(c);
  const PixelRect area = clip.Intersect({0, 0, target->w, target->h})
                             .Intersect({s.x0 + s.boxX, s.y0 + s.boxY, s.x0 + s.boxX + s.boxW, s.y0 + s.boxY + s.boxH});
  if (area.empty()) return;
  const bool scaled = c.srcW != s.w || c.srcH != s.h;
  const bool modulated = (c.r & c.g & c.b & c.a) != 255;
  const bool whole =
      c.x == std::floor(c.x) && c.y == std::floor(c.y) && c.w == std::floor(c.w) && c.h == std::floor(c.h);
  if (!scaled && whole && c.angle == 0 && !c.flipX && !c.flipY)
    Straight(target, source, c, s, area);
  else if (scaled)
    modulated ? Rows<true, true>(target, source, c, s, area) : Rows<true, false>(target, source, c, s, area);
  else
    modulated ? Rows<false, true>(target, source, c, s, area) : Rows<false, false>(target, source, c, s, area);
}

}  // namespace eng
