// The turned copy must look like SDL's own turned copy (SDL_RenderCopyExF on the software
// renderer), which it replaces on software targets. Tolerance: the mean difference per channel
// at most 0.5 (of 255), and at most 0.1 % of the pixels off by more than 16 in any channel;
// SDL 2.26 and this copy agree exactly.
#include "platform/render/turned_copy.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/canvas.h"
#include "platform/render/picture.h"

namespace {

constexpr int kW = 160, kH = 120;

struct Surface {
  SDL_Surface* s;
  Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {}
  ~Surface() { SDL_FreeSurface(s); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  uint32_t& at(int x, int y) const {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x];
  }
};

uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}

struct Difference {
  double mean = 0;   // per channel, of 255
  double share = 0;  // of the pixels, off by more than 16 in a channel
};

Difference Compare(const Surface& a, const Surface& b) {
  double sum = 0;
  int64_t far = 0;
  const int w = a.s->w, h = a.s->h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = a.at(x, y), q = b.at(x, y);
      int worst = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
        sum += d;
        worst = std::max(worst, d);
      }
      far += worst > 16;
    }
  return {sum / (4.0 * w * h), static_cast<double>(far) / (static_cast<double>(w) * h)};
}

void ExpectAlike(const Surface& sdl, const Surface& ours, const std::string& what) {
  const Difference d = Compare(sdl, ours);
  EXPECT_LE(d.mean, 0.5) << what;
  EXPECT_LE(d.share, 0.001) << what;
}

// A source of random colours with see-through and half see-through pixels, over a random
// opaque background: every pixel shows whether it was sampled and blended as SDL does.
struct Fixture {
  Surface source{61, 37};
  Surface background{kW, kH};
  Fixture() {
    uint32_t seed = 7;
    for (int y = 0; y < 37; ++y)
      for (int x = 0; x < 61; ++x) {
        uint32_t a = Next(seed) >> 24;
        if ((x + y) % 5 == 0) a = 255;
        if ((x * 3 + y) % 11 == 0) a = 0;
        source.at(x, y) = (a << 24) | (Next(seed) & 0xFFFFFFu);
      }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) background.at(x, y) = 0xFF000000u | (Next(seed) & 0xFFFFFFu);
  }
  void Reset(const Surface& s) const { std::memcpy(s.s->pixels, background.s->pixels, size_t{4} * kW * kH); }
  // SDL's software renderer drawing the same copy.
  void DrawWithSdl(const Surface& target, const eng::TurnedCopy& c) const {
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(target.s);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, source.s);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    const SDL_Rect src{c.srcX, c.srcY, c.srcW, c.srcH};
    const SDL_FRect dst{c.x, c.y, c.w, c.h};
    const int flip = (c.flipX ? SDL_FLIP_HORIZONTAL : 0) | (c.flipY ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(r, t, &src, &dst, c.angle, nullptr, static_cast<SDL_RendererFlip>(flip));
    SDL_RenderFlush(r);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
  }
};

TEST(TurnedCopy, LooksLikeSdlsTurnedCopy) {
  struct Case {
    double angle;
    bool flipX, flipY;
    float grow;  // drawn this much larger than the source (scaled first, as SDL does)
    uint8_t tint, alpha;
    int srcX, srcW;  // the part of the source drawn
  } cases[] = {
      {7.5, false, false, 0, 255, 255, 0, 61},
      {33, false, false, 0, 255, 255, 0, 61},
      {145, true, false, 0, 255, 255, 0, 61},
      {200.25, false, true, 0, 255, 255, 0, 61},
      {-20.3, true, true, 0, 255, 255, 0, 61},
      {333, false, false, 13.4f, 255, 255, 0, 61},
      {61, false, false, -9.6f, 255, 255, 0, 61},
      {100, false, true, 0, 160, 200, 0, 61},
      {12, false, false, 0, 255, 255, 20, 30},
      {1000.7, true, false, 0.6f, 90, 255, 0, 61},
      // Unturned (the canvas places those on whole pixels): stretched, shrunk, mirrored, tinted.
      {0, false, false, 23, 255, 255, 0, 61},
      {0, true, true, -11, 255, 255, 0, 61},
      {0, true, false, 7, 120, 180, 20, 30},
  };
  Fixture f;
  const Surface sdl(kW, kH), ours(kW, kH);
  for (const Case& k : cases) {
    eng::TurnedCopy c;
    c.srcX = k.srcX;
    c.srcW = k.srcW;
    c.srcH = 37;
    c.x = k.angle == 0 ? 40.0f : 40.6f;
    c.y = k.angle == 0 ? 30.0f : 30.3f;
    c.w = static_cast<float>(k.srcW) + k.grow;
    c.h = 37 + k.grow;
    c.angle = k.angle;
    c.flipX = k.flipX;
    c.flipY = k.flipY;
    c.r = c.b = k.tint;
    c.a = k.alpha;
    ASSERT_TRUE(eng::CanDrawTurned(c));
    f.Reset(sdl);
    f.Reset(ours);
    f.DrawWithSdl(sdl, c);
    eng::DrawTurned(ours.s, f.source.s, c, {0, 0, kW, kH});
    ExpectAlike(sdl, ours, "at " + std::to_string(k.angle) + " degrees, grown " + std::to_string(k.grow));
    // SDL drew something there: the comparison is not of two untouched backgrounds.
    EXPECT_GT(Compare(f.background, sdl).share, 0.03);
  }
}

// Straight copies (unturned, 1:1, on whole pixels) take a faster road, several pixels at a
// time: it must give SDL's own copy's pixels exactly, over runs of every length the clip
// leaves, opaque art and tinted or faded copies included.
TEST(TurnedCopy, StraightCopiesGiveSdlsPixelsExactly) {
  struct Case {
    int x, y;
    eng::PixelRect clip;
    bool opaqueArt;
    uint8_t tint = 255, alpha = 255;  // red and blue, and alpha, multiplied in
  } cases[] = {
      {40, 30, {0, 0, kW, kH}, false, 160, 200},
      {41, 31, {43, 0, 50, kH}, false, 255, 90},
      {9, 3, {0, 0, kW, kH}, true, 70, 255},
      {40, 30, {0, 0, kW, kH}, false},
      {-5, 90, {0, 0, kW, kH}, false},
      {41, 31, {43, 0, 46, kH}, false},
      {120, 10, {0, 0, kW, kH}, false},
      {7, 20, {10, 25, 67, 40}, false},
      {40, 30, {0, 0, kW, kH}, true},
      {13, 50, {15, 0, 22, kH}, true},
  };
  for (const Case& k : cases) {
    Fixture f;
    if (k.opaqueArt)
      for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 61; ++x) f.source.at(x, y) |= 0xFF000000u;
    eng::TurnedCopy c;
    c.srcW = 61;
    c.srcH = 37;
    c.x = static_cast<float>(k.x);
    c.y = static_cast<float>(k.y);
    c.w = 61;
    c.h = 37;
    c.r = c.b = k.tint;
    c.a = k.alpha;
    c.opaque = k.opaqueArt && k.alpha == 255;
    const Surface sdl(kW, kH), ours(kW, kH);
    f.Reset(sdl);
    f.Reset(ours);
    {
      // SDL's plain copy under the same clip.
      SDL_Renderer* r = SDL_CreateSoftwareRenderer(sdl.s);
      SDL_Texture* t = SDL_CreateTextureFromSurface(r, f.source.s);
      SDL_SetTextureBlendMode(t, c.opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      SDL_SetTextureColorMod(t, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(t, c.a);
      const SDL_Rect clip{k.clip.x0, k.clip.y0, k.clip.x1 - k.clip.x0, k.clip.y1 - k.clip.y0};
      SDL_RenderSetClipRect(r, &clip);
      const SDL_Rect dst{k.x, k.y, 61, 37};
      SDL_RenderCopy(r, t, nullptr, &dst);
      SDL_RenderFlush(r);
      SDL_DestroyTexture(t);
      SDL_DestroyRenderer(r);
    }
    eng::DrawTurned(ours.s, f.source.s, c, k.clip);
    int64_t differing = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) differing += sdl.at(x, y) != ours.at(x, y);
    EXPECT_EQ(differing, 0) << "at " << k.x << ", " << k.y;
    EXPECT_GT(Compare(f.background, sdl).share, 0.001) << "SDL drew nothing at " << k.x << ", " << k.y;
  }
}

// Damage redraws a copy rectangle by rectangle: drawn in pieces it must give the whole copy's
// pixels, touch nothing outside its clip, and stay inside the bounds it reports.
TEST(TurnedCopy, DrawsOnlyInsideItsClipAndItsBounds) {
  Fixture f;
  eng::TurnedCopy c;
  c.srcW = 61;
  c.srcH = 37;
  c.x = 52.2f;
  c.y = 41.7f;
  c.w = 61;
  c.h = 37;
  c.angle = 38;
  const Surface whole(kW, kH), pieces(kW, kH);
  f.Reset(whole);
  f.Reset(pieces);
  eng::DrawTurned(whole.s, f.source.s, c, {0, 0, kW, kH});
  const eng::PixelRect clips[] = {{0, 0, 77, 50}, {77, 0, kW, 50}, {0, 50, 77, kH}, {77, 50, kW, kH}};
  for (const eng::PixelRect& clip : clips) eng::DrawTurned(pieces.s, f.source.s, c, clip);
  EXPECT_EQ(std::memcmp(whole.s->pixels, pieces.s->pixels, size_t{4} * kW * kH), 0);

  const eng::PixelRect bounds = eng::TurnedBounds(c);
  const eng::PixelRect clip{60, 20, 100, 70};
  const Surface clipped(kW, kH);
  f.Reset(clipped);
  eng::DrawTurned(clipped.s, f.source.s, c, clip);
  int changed = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool inBounds = x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1;
      const bool inClip = x >= clip.x0 && x < clip.x1 && y >= clip.y0 && y < clip.y1;
      if (whole.at(x, y) != f.background.at(x, y)) {
        EXPECT_TRUE(inBounds) << x << ", " << y;
      }
      const uint32_t expected = inClip ? whole.at(x, y) : f.background.at(x, y);
      EXPECT_EQ(clipped.at(x, y), expected) << x << ", " << y;
      changed += clipped.at(x, y) != f.background.at(x, y);
    }
  EXPECT_GT(changed, 500);
}

// A quarter turn exactly is SDL's own special case: left to it (none at all is a stretch).
TEST(TurnedCopy, LeavesExactQuarterTurnsAndBadRectanglesToSdl) {
  eng::TurnedCopy c;
  c.srcW = c.srcH = 10;
  c.w = c.h = 10;
  for (const double angle : {90.0, -180.0, 270.0}) {
    c.angle = angle;
    EXPECT_FALSE(eng::CanDrawTurned(c)) << angle;
    EXPECT_TRUE(eng::TurnedBounds(c).empty());
  }
  for (const double angle : {0.0, 30.0}) {
    c.angle = angle;
    EXPECT_TRUE(eng::CanDrawTurned(c)) << angle;
  }
  c.w = std::nanf("");
  EXPECT_FALSE(eng::CanDrawTurned(c));
  c.w = 0.5f;
  EXPECT_FALSE(eng::CanDrawTurned(c));
}

// Draws one picture through a canvas on `target` after a plain clear: with the canvas's own
// copies when `ownCopy`, else through SDL alone.
void DrawThroughCanvas(const Surface& target, bool ownCopy, const eng::Canvas::PictureDraw& d) {
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target.s);
  {
    eng::Canvas canvas(r, ownCopy ? target.s : nullptr);
    canvas.BeginFrame(kW, kH);
    canvas.Clear({0.3f, 0.6f, 0.9f, 1});
    canvas.DrawPicture(d);
    (void)canvas.TakeDamage();
    canvas.Play(nullptr);
  }
  SDL_DestroyRenderer(r);
}

// The canvas draws turned art on a software target with the turned copy; without the target's
// surface it leaves the turn to SDL. Both must show the same stage art.
TEST(TurnedCopy, CanvasDrawsTurnedArtAsSdlDoes) {
  eng::Engine engine;  // the art root
  for (const char* name : {"stage/windmill_sails", "characters/captive_body_2"}) {
    const auto picture = eng::Picture::Find(name);
    ASSERT_TRUE(picture) << name;
    for (const float degrees : {3.0f, 27.5f, 118.0f, 241.0f}) {
      const Surface sdl(kW, kH), ours(kW, kH);
      eng::Canvas::PictureDraw d;
      d.picture = picture.get();
      const float rad = degrees * 3.14159265f / 180;
      // Turned about the middle of the target, y up, with a mirror on the second picture.
      const float mirror = name[0] == 'c' ? -1.0f : 1.0f;
      d.toPixels.a = std::cos(rad) * mirror;
      d.toPixels.b = -std::sin(rad) * mirror;
      d.toPixels.c = -std::sin(rad);
      d.toPixels.d = -std::cos(rad);
      d.toPixels.tx = 80.4f;
      d.toPixels.ty = 60.2f;
      d.rect = {-45, -45, 90, 90};
      DrawThroughCanvas(sdl, false, d);
      DrawThroughCanvas(ours, true, d);
      ExpectAlike(sdl, ours, std::string(name) + " at " + std::to_string(degrees));
      Surface plain(kW, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) plain.at(x, y) = sdl.at(0, 0);
      EXPECT_GT(Compare(plain, sdl).share, 0.05) << name << ": the art was drawn";
    }
  }
}

}  // namespace

// Stretched slices are sampled by the turned copy too on a software target, so that a damaged
// rectangle never cuts SDL's scaled copy (which samples from where its clip starts). It blends
// a little differently from SDL's scaled copy (by one here and there): same tolerance as above.
TEST(TurnedCopy, CanvasDrawsStretchedSlicesAsSdlDoes) {
  eng::Engine engine;  // the art root
  for (const char* name : {"stage/wooden_post", "ui/panel"}) {
    const auto picture = eng::Picture::Find(name);
    ASSERT_TRUE(picture && picture->hasSlice()) << name;
    for (const eng::Rect rect : {eng::Rect{10, 10, 40, 100}, eng::Rect{5, 20, 150, 63}, eng::Rect{30, 2, 97, 117}}) {
      const Surface sdl(kW, kH), ours(kW, kH);
      eng::Canvas::PictureDraw d;
      d.picture = picture.get();
      d.toPixels.d = -1;
      d.toPixels.ty = kH;
      d.rect = rect;
      d.sliced = true;
      DrawThroughCanvas(sdl, false, d);
      DrawThroughCanvas(ours, true, d);
      ExpectAlike(sdl, ours, std::string(name) + " " + std::to_string(rect.width) + " wide");
    }
  }
}
