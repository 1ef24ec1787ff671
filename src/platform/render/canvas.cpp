#include "platform/render/canvas.h"

#include <SDL.h>

#include <cmath>

namespace eng {
namespace {
constexpr uint64_t kKeepFrames = 300;

// Rasterisation sizes go in quarter-octave steps above the drawn size.
int Bucket(float pixels) {
  if (pixels <= 1) return 1;
  const float step = std::exp2(std::ceil(std::log2(pixels) * 4.0f) / 4.0f);
  return std::min(4096, static_cast<int>(std::ceil(step)));
}

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }
}  // namespace

Vec2 PixelScale(const Affine2& m) { return {std::hypot(m.a, m.b), std::hypot(m.c, m.d)}; }

Canvas::~Canvas() {
  for (auto& [k, t] : m_pictures) SDL_DestroyTexture(t.texture);
  for (auto& [k, t] : m_texts) {
    if (t.fill.texture) SDL_DestroyTexture(t.fill.texture);
    if (t.outline.texture) SDL_DestroyTexture(t.outline.texture);
  }
}

void Canvas::BeginFrame(int width, int height) {
  m_width = width;
  m_height = height;
  ++m_frame;
  SetClip(std::nullopt);
}

void Canvas::SetClip(std::optional<Rect> px) {
  if (!px) {
    SDL_RenderSetClipRect(m_renderer, nullptr);
    return;
  }
  SDL_Rect r{static_cast<int>(std::floor(px->x)), static_cast<int>(std::floor(px->y)),
             std::max(0, static_cast<int>(std::ceil(px->width))), std::max(0, static_cast<int>(std::ceil(px->height)))};
  // An empty clip would draw everywhere in SDL; keep it empty.
  if (r.w == 0 || r.h == 0) r = {-10, -10, 1, 1};
  SDL_RenderSetClipRect(m_renderer, &r);
}

SDL_Texture* Canvas::MakeTexture(SDL_Surface* s, int* w, int* h) {
  if (!s) return nullptr;
  SDL_Texture* t = SDL_CreateTextureFromSurface(m_renderer, s);
  *w = s->w;
  *h = s->h;
  SDL_FreeSurface(s);
  if (t) SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  return t;
}

Canvas::CachedTexture* Canvas::PictureTexture(const Picture& p, int w, int h) {
  const auto key = std::make_tuple(p.id(), w, h);
  auto it = m_pictures.find(key);
  if (it == m_pictures.end()) {
    CachedTexture t;
    t.texture = MakeTexture(p.Rasterise(w, h), &t.w, &t.h);
    if (!t.texture) return nullptr;
    it = m_pictures.emplace(key, t).first;
  }
  it->second.lastUsed = m_frame;
  return &it->second;
}

void Canvas::Blit(SDL_Texture* tex, int texW, int texH, Rect src, const Affine2& m, Rect dst, Color tint) {
  if (!tex || dst.width == 0 || dst.height == 0 || src.width <= 0 || src.height <= 0 || tint.a <= 0) return;
  const Vec2 tl = m.Apply({dst.x, dst.yMax()}), br = m.Apply({dst.xMax(), dst.y});
  if (std::fabs(m.b) < 1e-5f && std::fabs(m.c) < 1e-5f) {
    // Axis-aligned: the fast path of every renderer.
    SDL_SetTextureColorMod(tex, Channel(tint.r), Channel(tint.g), Channel(tint.b));
    SDL_SetTextureAlphaMod(tex, Channel(tint.a));
    const SDL_Rect s{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
                     std::max(1, static_cast<int>(std::lround(src.width))), std::max(1, static_cast<int>(std::lround(src.height)))};
    const SDL_FRect d{std::min(tl.x, br.x), std::min(tl.y, br.y), std::fabs(br.x - tl.x), std::fabs(br.y - tl.y)};
    int flip = SDL_FLIP_NONE;
    if (br.x < tl.x) flip |= SDL_FLIP_HORIZONTAL;
    if (br.y < tl.y) flip |= SDL_FLIP_VERTICAL;
    SDL_RenderCopyExF(m_renderer, tex, &s, &d, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
    return;
  }
  const Vec2 across = m.ApplyVector({dst.width, 0}), down = m.ApplyVector({0, -dst.height});
  const float w = across.Length(), h = down.Length();
  if (std::fabs(across.x * down.x + across.y * down.y) <= 1e-3f * w * h) {
    // Rotated, scaled or mirrored but not sheared: a rotated copy, which every renderer does
    // far faster than the same quad as triangles (the software one fills those pixel by pixel).
    SDL_SetTextureColorMod(tex, Channel(tint.r), Channel(tint.g), Channel(tint.b));
    SDL_SetTextureAlphaMod(tex, Channel(tint.a));
    const SDL_Rect s{static_cast<int>(std::lround(src.x)), static_cast<int>(std::lround(src.y)),
                     std::max(1, static_cast<int>(std::lround(src.width))), std::max(1, static_cast<int>(std::lround(src.height)))};
    const Vec2 centre = m.Apply({dst.x + dst.width * 0.5f, dst.y + dst.height * 0.5f});
    const SDL_FRect d{centre.x - w * 0.5f, centre.y - h * 0.5f, w, h};
    const double degrees = std::atan2(across.y, across.x) * (180.0 / 3.14159265358979323846);
    // Turned so that `across` points right, the picture's top is up unless the map mirrors it.
    const bool mirrored = across.x * down.y - across.y * down.x < 0;
    SDL_RenderCopyExF(m_renderer, tex, &s, &d, degrees, nullptr, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
    return;
  }
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  const SDL_Color c{Channel(tint.r), Channel(tint.g), Channel(tint.b), Channel(tint.a)};
  const float u0 = src.x / static_cast<float>(texW), u1 = (src.x + src.width) / static_cast<float>(texW);
  const float v0 = src.y / static_cast<float>(texH), v1 = (src.y + src.height) / static_cast<float>(texH);
  const Vec2 tr = m.Apply({dst.xMax(), dst.yMax()}), bl = m.Apply({dst.x, dst.y});
  const SDL_Vertex v[4] = {{{tl.x, tl.y}, c, {u0, v0}}, {{tr.x, tr.y}, c, {u1, v0}},
                           {{br.x, br.y}, c, {u1, v1}}, {{bl.x, bl.y}, c, {u0, v1}}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_RenderGeometry(m_renderer, tex, v, 4, idx, 6);
}

void Canvas::DrawPicture(const PictureDraw& d) {
  if (!d.picture || d.rect.width == 0 || d.rect.height == 0 || d.fillX <= 0) return;
  const Picture& p = *d.picture;
  const Vec2 px = PixelScale(d.toPixels);
  if (d.sliced && p.hasSlice()) {
    // Corners keep their drawn size; the texture is rasterised at one uniform scale.
    const float refToPx = std::max(px.x, px.y) * d.unitsPerRefPixel;
    const int tw = Bucket(p.size().x * refToPx);
    const float s = static_cast<float>(tw) / p.size().x;
    const int th = std::max(1, static_cast<int>(std::lround(p.size().y * s)));
    CachedTexture* t = PictureTexture(p, tw, th);
    if (!t) return;
    const auto& sl = p.slice();
    const float w = std::fabs(d.rect.width), h = std::fabs(d.rect.height);
    float bl = sl.l * d.unitsPerRefPixel, br = sl.r * d.unitsPerRefPixel;
    float bt = sl.t * d.unitsPerRefPixel, bb = sl.b * d.unitsPerRefPixel;
    if (bl + br > w) { const float k = w / (bl + br); bl *= k; br *= k; }
    if (bt + bb > h) { const float k = h / (bt + bb); bt *= k; bb *= k; }
    const float sx[4] = {0, sl.l * s, static_cast<float>(t->w) - sl.r * s, static_cast<float>(t->w)};
    const float sy[4] = {0, sl.t * s, static_cast<float>(t->h) - sl.b * s, static_cast<float>(t->h)};
    const float dx[4] = {d.rect.x, d.rect.x + bl, d.rect.x + w - br, d.rect.x + w};
    const float dy[4] = {d.rect.y + h, d.rect.y + h - bt, d.rect.y + bb, d.rect.y};  // top to bottom
    const float xLimit = d.rect.x + w * mathf::Clamp01(d.fillX);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (dx[i] >= xLimit) continue;
        const float cut = std::min(1.0f, (xLimit - dx[i]) / std::max(dx[i + 1] - dx[i], 1e-6f));
        const Rect src{sx[i], sy[j], (sx[i + 1] - sx[i]) * cut, sy[j + 1] - sy[j]};
        const Rect dst{dx[i], dy[j + 1], (dx[i + 1] - dx[i]) * cut, dy[j] - dy[j + 1]};
        Blit(t->texture, t->w, t->h, src, d.toPixels, dst, d.tint);
      }
    return;
  }
  const int tw = Bucket(std::fabs(d.rect.width) * px.x);
  const int th = Bucket(std::fabs(d.rect.height) * px.y);
  CachedTexture* t = PictureTexture(p, tw, th);
  if (!t) return;
  const float f = mathf::Clamp01(d.fillX);
  Blit(t->texture, t->w, t->h, {0, 0, static_cast<float>(t->w) * f, static_cast<float>(t->h)}, d.toPixels,
       {d.rect.x, d.rect.y, d.rect.width * f, d.rect.height}, d.tint);
}

void Canvas::DrawText(const TextDraw& d) {
  if (!d.text || !d.style || d.text->empty()) return;
  const float scale = PixelScale(d.toPixels).y;
  if (scale <= 0) return;
  CachedText& c = m_texts[d.owner];
  if (c.text != *d.text || !(c.style == *d.style) || std::fabs(c.scale - scale) > 1e-3f || !c.fill.texture) {
    if (c.fill.texture) SDL_DestroyTexture(c.fill.texture);
    if (c.outline.texture) SDL_DestroyTexture(c.outline.texture);
    c.fill = {};
    c.outline = {};
    Text::Images img = Text::Render(*d.text, *d.style, scale);
    c.fill.texture = MakeTexture(img.fill, &c.fill.w, &c.fill.h);
    c.outline.texture = MakeTexture(img.outline, &c.outline.w, &c.outline.h);
    c.text = *d.text;
    c.style = *d.style;
    c.scale = scale;
    ++m_textRasters;
  }
  c.fill.lastUsed = m_frame;
  if (c.outline.texture)
    Blit(c.outline.texture, c.outline.w, c.outline.h, {0, 0, float(c.outline.w), float(c.outline.h)}, d.toPixels, d.rect,
         d.outlineColor);
  Blit(c.fill.texture, c.fill.w, c.fill.h, {0, 0, float(c.fill.w), float(c.fill.h)}, d.toPixels, d.rect, d.color);
}

void Canvas::FillQuad(const Vec2 q[4], Color color) {
  if (color.a <= 0) return;
  const SDL_Color c{Channel(color.r), Channel(color.g), Channel(color.b), Channel(color.a)};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i) v[i] = {{q[i].x, q[i].y}, c, {0, 0}};
  const int idx[6] = {0, 1, 2, 0, 2, 3};
  SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(m_renderer, nullptr, v, 4, idx, 6);
}

void Canvas::Trim() {
  if (m_frame % 60 != 0) return;
  for (auto it = m_pictures.begin(); it != m_pictures.end();) {
    if (m_frame - it->second.lastUsed > kKeepFrames) {
      SDL_DestroyTexture(it->second.texture);
      it = m_pictures.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_texts.begin(); it != m_texts.end();) {
    if (m_frame - it->second.fill.lastUsed > kKeepFrames) {
      if (it->second.fill.texture) SDL_DestroyTexture(it->second.fill.texture);
      if (it->second.outline.texture) SDL_DestroyTexture(it->second.outline.texture);
      it = m_texts.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace eng
