#include "platform/render/canvas.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/render/turned_copy.h"

namespace eng {
namespace {
constexpr uint64_t kKeepFrames = 300;
// A picture texture that served only a moment (a size passed through while animating) is not
// kept as long: a tween leaves one per size step behind.
constexpr uint64_t kPassingFrames = 60;
// A drawn size that changed this recently counts as animated (drawn from a size step).
constexpr uint64_t kSettleFrames = 8;
// A tint this old is multiplied into a copy of a picture of at least kPreTintArea pixels: a
// colour that drifts (a health bar's) would make a copy at every step.
constexpr uint64_t kSteadyTintFrames = 30;
constexpr int kPreTintArea = 128 * 128;
// Milliseconds of new text a window's frame renders before it leaves the rest to the next.
constexpr double kTextBudgetMs = 6;
// The backdrop layer is chosen from how the operations changed over this many frames, and
// renewed at most this often (a renewal draws a frame whole).
constexpr uint64_t kSteadyBackdropFrames = 30;
constexpr uint64_t kRenewBackdropFrames = 300;
// In a picture key's flip: keep the pixels of a picture drawn turned rather than a texture.
constexpr int kTurnedPixels = 4;

// Size steps of a quarter octave, for pictures whose drawn size keeps changing.
int Bucket(float pixels) {
  if (pixels <= 1) return 1;
  const float step = std::exp2(std::ceil(std::log2(pixels) * 4.0f) / 4.0f);
  return std::min(4096, static_cast<int>(std::ceil(step)));
}

uint8_t Channel(float v) { return static_cast<uint8_t>(std::lround(mathf::Clamp01(v) * 255.0f)); }

int Round(float v) { return static_cast<int>(std::lround(v)); }

bool IsOpaque(const SDL_Surface* s) {
  const auto* row = static_cast<const uint8_t*>(s->pixels);
  for (int y = 0; y < s->h; ++y, row += s->pitch) {
    const auto* p = reinterpret_cast<const uint32_t*>(row);
    for (int x = 0; x < s->w; ++x)
      if ((p[x] >> 24) != 255) return false;
  }
  return true;
}

void Mirror(SDL_Surface* s, int flip) {
  auto* base = static_cast<uint8_t*>(s->pixels);
  if (flip & SDL_FLIP_HORIZONTAL)
    for (int y = 0; y < s->h; ++y) {
      auto* p = reinterpret_cast<uint32_t*>(base + y * s->pitch);
      std::reverse(p, p + s->w);
    }
  if (flip & SDL_FLIP_VERTICAL) {
    std::vector<uint8_t> tmp(static_cast<size_t>(s->pitch));
    for (int y = 0; y < s->h / 2; ++y) {
      uint8_t* a = base + y * s->pitch;
      uint8_t* b = base + (s->h - 1 - y) * s->pitch;
      std::memcpy(tmp.data(), a, tmp.size());
      std::memcpy(a, b, tmp.size());
      std::memcpy(b, tmp.data(), tmp.size());
    }
  }
}

// White coverage to the tint: the texture is then copied with no colour or alpha modulation,
// which the software renderer does on its fastest path.
SDL_Surface* Tinted(const SDL_Surface* white, uint32_t argb) {
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, white->w, white->h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  const uint32_t a = argb >> 24, rgb = argb & 0xFFFFFFu;
  for (int y = 0; y < white->h; ++y) {
    const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(white->pixels) + y * white->pitch);
    auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
    for (int x = 0; x < white->w; ++x) d[x] = ((((s[x] >> 24) * a + 127) / 255) << 24) | rgb;
  }
  return out;
}

// The colour multiplied into the pixels as the software blitters multiply it while they copy,
// so a pre-tinted copy looks like the tinted one.
void Modulate(SDL_Surface* s, uint32_t rgb) {
  const uint32_t mr = (rgb >> 16) & 0xFF, mg = (rgb >> 8) & 0xFF, mb = rgb & 0xFF;
  for (int y = 0; y < s->h; ++y) {
    auto* p = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time; c * m / 255 exactly as (c * m + 1 + (c * m >> 8)) >> 8.
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    const __m128i mod = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(0xFF000000u | rgb)), zero);
    const auto times = [&](__m128i wide) {
      const __m128i v = _mm_mullo_epi16(wide, mod);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
    };
    for (; x + 4 <= s->w; x += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      const __m128i r = _mm_packus_epi16(times(_mm_unpacklo_epi8(c, zero)), times(_mm_unpackhi_epi8(c, zero)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + x), r);
    }
#endif
    for (; x < s->w; ++x) {
      const uint32_t c = p[x];
      p[x] = (c & 0xFF000000u) | ((((c >> 16) & 0xFF) * mr / 255) << 16) | ((((c >> 8) & 0xFF) * mg / 255) << 8) |
             ((c & 0xFF) * mb / 255);
    }
  }
}

// A map that turns a w × h rectangle by so little that no corner moves a quarter of a pixel is
// drawn as a straight copy: a hanging captive at rest is never exactly upright, and a turned
// copy costs many times a straight one.
bool NearlyAxisAligned(const Affine2& m, float w, float h) {
  return std::fabs(m.b) * std::fabs(w) + std::fabs(m.c) * std::fabs(h) <= 0.25f;
}

// A map that only turns, scales or mirrors (no shear), for a w × h rectangle.
bool Unsheared(const Affine2& m, float w, float h) {
  const Vec2 across = m.ApplyVector({w, 0}), down = m.ApplyVector({0, -h});
  return std::fabs(across.x * down.x + across.y * down.y) <= 1e-3f * across.Length() * down.Length();
}

bool SameOp(const DrawKey& a, const DrawKey& b) { return a.owner == b.owner && a.hash == b.hash; }

uint32_t Argb(Color c) {
  return (uint32_t{Channel(c.a)} << 24) | (uint32_t{Channel(c.r)} << 16) | (uint32_t{Channel(c.g)} << 8) | Channel(c.b);
}

PixelRect Around(const Vec2* p, int n, int margin) {
  float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, p[i].x);
    x1 = std::max(x1, p[i].x);
    y0 = std::min(y0, p[i].y);
    y1 = std::max(y1, p[i].y);
  }
  auto lo = [&](float v) { return static_cast<int>(std::max(-1e6f, std::floor(v))) - margin; };
  auto hi = [&](float v) { return static_cast<int>(std::min(1e6f, std::ceil(v))) + margin; };
  return {lo(x0), lo(y0), hi(x1), hi(y1)};
}
}  // namespace

struct Canvas::Op {
  enum class Kind : uint8_t { Fill, Copy, CopyEx, Geometry, Turned };
  Kind kind = Kind::Fill;
  bool blend = true;
  uint8_t r = 255, g = 255, b = 255, a = 255;
  int flip = 0;
  SDL_Texture* texture = nullptr;
  const SDL_Surface* pixels = nullptr;  // Turned
  uint64_t textureId = 0;
  SDL_Rect src{}, dst{};
  SDL_FRect dstF{};
  double angle = 0;
  uint32_t firstVertex = 0;  // geometry: four vertices of x, y, u, v in m_vertexData
  bool clipped = false;
  PixelRect clip;
  DrawKey key;
};

// An operation that leaves every pixel of its bounds its own colour: what lies under it in the
// list cannot show there.
bool Canvas::Covers(const Op& op) {
  if (op.kind == Op::Kind::Fill) return true;
  if (op.blend) return false;
  return op.kind == Op::Kind::Copy || (op.kind == Op::Kind::Turned && op.angle == 0);
}

// Workers that rasterise pictures (and mirror them) while frames go on; textures are made from
// the results on the drawing thread.
class Canvas::RasterJobs {
 public:
  RasterJobs() {
#if !defined(__EMSCRIPTEN__)  // the browser gives no threads: Take rasterises at once there
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::min(4u, cores - 1); ++i) m_threads.emplace_back([this] { Work(); });
#endif
  }
  ~RasterJobs() {
    {
      const std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
    for (auto& [key, job] : m_jobs)
      if (job.result) SDL_FreeSurface(job.result);
  }
  RasterJobs(const RasterJobs&) = delete;
  RasterJobs& operator=(const RasterJobs&) = delete;

  enum class State { Absent, Queued, Done };
  // A finished job hands over its surface (null when the rasterisation failed) and is
  // forgotten; without a job, one is queued when `queue` says so.
  State Take(const PictureKey& key, const Picture& picture, bool queue, SDL_Surface** result) {
    const std::lock_guard lock(m_mutex);
    auto it = m_jobs.find(key);
    if (it == m_jobs.end()) {
      if (!queue) return State::Absent;
      if (m_threads.empty()) {
        *result = Make(key, picture);
        return State::Done;
      }
      m_jobs.emplace(key, Job{picture.shared_from_this()});
      m_queue.push_back(key);
      m_wake.notify_one();
      return State::Queued;
    }
    if (!it->second.done) return State::Queued;
    *result = it->second.result;
    m_jobs.erase(it);
    return State::Done;
  }

 private:
  struct Job {
    std::shared_ptr<const Picture> picture;
    SDL_Surface* result = nullptr;
    bool done = false;
  };
  static SDL_Surface* Make(const PictureKey& key, const Picture& picture) {
    const auto [id, w, h, flip, rgb] = key;
    SDL_Surface* s = picture.Rasterise(w, h);
    if (s) Mirror(s, flip);
    if (s && rgb != 0xFFFFFFu) Modulate(s, rgb);
    return s;
  }
  void Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
      if (m_stop) return;
      const PictureKey key = m_queue.front();
      m_queue.pop_front();
      const std::shared_ptr<const Picture> picture = m_jobs.at(key).picture;
      lock.unlock();
      SDL_Surface* s = Make(key, *picture);
      lock.lock();
      Job& job = m_jobs.at(key);
      job.result = s;
      job.done = true;
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<PictureKey> m_queue;
  std::map<PictureKey, Job> m_jobs;
  std::vector<std::thread> m_threads;
  bool m_stop = false;
};

Vec2 PixelScale(const Affine2& m) { return {std::hypot(m.a, m.b), std::hypot(m.c, m.d)}; }

Canvas::Canvas(SDL_Renderer* r, SDL_Surface* target) : m_renderer(r), m_target(target) {
  // The turned copy writes ARGB8888 pixels itself.
  if (m_target && m_target->format->format != SDL_PIXELFORMAT_ARGB8888) m_target = nullptr;
}

void Canvas::RasteriseInBackground(bool on) {
  if (!on)
    m_jobs.reset();
  else if (!m_jobs)
    m_jobs = std::make_unique<RasterJobs>();
}

size_t Canvas::operationCount() const { return m_ops.size(); }

Canvas::~Canvas() {
  if (m_layer) SDL_FreeSurface(m_layer);
  for (auto& [k, t] : m_pictures) Drop(t);
  for (auto& [k, t] : m_texts) {
    Drop(t.fill);
    Drop(t.outline);
    if (t.white) SDL_FreeSurface(t.white);
    if (t.whiteOutline) SDL_FreeSurface(t.whiteOutline);
  }
}

void Canvas::Drop(CachedTexture& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
  if (t.pixels) SDL_FreeSurface(t.pixels);
  t.pixels = nullptr;
}

void Canvas::BeginFrame(int width, int height) {
  m_width = width;
  m_height = height;
  ++m_frame;
  m_incomplete = false;
  m_textMs = 0;
  m_ops.clear();
  m_vertexData.clear();
  m_owner = 0;
  m_ownerIndex = 0;
  m_clip.reset();
}

void Canvas::SetOwner(uint64_t owner) {
  m_owner = owner;
  m_ownerIndex = 0;
}

void Canvas::SetClip(std::optional<Rect> px) {
  if (!px) {
    m_clip.reset();
    return;
  }
  const int x = static_cast<int>(std::floor(px->x)), y = static_cast<int>(std::floor(px->y));
  m_clip = PixelRect{x, y, x + std::max(0, static_cast<int>(std::ceil(px->width))),
                     y + std::max(0, static_cast<int>(std::ceil(px->height)))};
}

void Canvas::Record(Op& op, PixelRect bounds) {
  bounds = bounds.Intersect({0, 0, m_width, m_height});
  if (m_clip) {
    op.clipped = true;
    op.clip = *m_clip;
    bounds = bounds.Intersect(*m_clip);
  }
  if (bounds.empty()) return;
  Hasher h;
  h << op.kind << op.blend << op.r << op.g << op.b << op.a << op.flip << op.textureId << op.src << op.dst << op.dstF
    << op.angle << op.clipped << op.clip << bounds;
  if (op.kind == Op::Kind::Geometry)
    for (int i = 0; i < 16; ++i) h << m_vertexData[op.firstVertex + static_cast<uint32_t>(i)];
  op.key.owner = (Hasher() << m_owner << m_ownerIndex++).value();
  op.key.hash = h.value();
  op.key.bounds = bounds;
  m_ops.push_back(op);
}

void Canvas::Clear(Color color) {
  Op op;
  op.kind = Op::Kind::Fill;
  op.blend = false;
  op.r = Channel(color.r);
  op.g = Channel(color.g);
  op.b = Channel(color.b);
  op.dst = {0, 0, m_width, m_height};
  Record(op, {0, 0, m_width, m_height});
}

void Canvas::MakeTexture(SDL_Surface* s, CachedTexture& out, bool keepSurface) {
  if (!s) return;
  out.texture = SDL_CreateTextureFromSurface(m_renderer, s);
  out.id = m_nextTextureId++;
  out.w = s->w;
  out.h = s->h;
  out.opaque = IsOpaque(s);
  if (!keepSurface) SDL_FreeSurface(s);
}

Canvas::CachedTexture* Canvas::TintedTexture(const Picture& p, int w, int h, int flip, uint32_t rgb) {
  return Texture(p, {p.id(), w, h, flip, rgb});
}

std::optional<uint32_t> Canvas::SteadyTint(uint64_t pictureId, Color tint) {
  const uint32_t rgb = Argb(tint) & 0xFFFFFFu;
  const uint64_t key = (Hasher() << m_owner << m_ownerIndex << pictureId << 0x7147u).value();
  auto [it, fresh] = m_tints.try_emplace(key);
  SizeHistory& h = it->second;
  if (fresh || static_cast<uint32_t>(h.w) != rgb) {
    h.w = static_cast<int>(rgb);
    h.changedAt = m_frame;
  }
  if (rgb == 0xFFFFFFu || m_frame - h.changedAt < kSteadyTintFrames) return std::nullopt;
  return rgb;
}

Canvas::CachedTexture* Canvas::PictureTexture(const Picture& p, int w, int h, int flip) {
  return Texture(p, {p.id(), w, h, flip, 0xFFFFFFu});
}

Canvas::CachedTexture* Canvas::Texture(const Picture& p, const PictureKey& key) {
  const auto [id, w, h, flip, rgb] = key;
  const bool tinted = rgb != 0xFFFFFFu;
  auto it = m_pictures.find(key);
  if (it == m_pictures.end()) {
    SDL_Surface* s = nullptr;
    // A picture seen for the first time (a scene is loading) goes to the workers and its frame
    // waits; later sizes (a resize, a tween) are made at once, as before, so that no frame
    // waits for them. A tinted copy always goes to the workers: the plain picture, tinted as
    // it is drawn, stands in meanwhile.
    RasterJobs::State state = RasterJobs::State::Absent;
    if (m_jobs) {
      if (m_failed.contains(key)) return nullptr;
      state = m_jobs->Take(key, p, tinted || !p.rasterisedOnce(), &s);
    }
    if (state == RasterJobs::State::Queued) {
      if (!tinted) m_incomplete = true;
      return nullptr;
    }
    if (state == RasterJobs::State::Done) {
      if (!s) {
        m_failed.insert(key);
        return nullptr;
      }
    } else {
      // A tinted copy of pixels already kept is made from them: the same pixels, without
      // rasterising the art again (a backdrop's sky is the largest picture of a stage).
      const auto plain = tinted ? m_pictures.find({id, w, h, flip, 0xFFFFFFu}) : m_pictures.end();
      if (plain != m_pictures.end() && plain->second.pixels)
        s = SDL_ConvertSurfaceFormat(plain->second.pixels, SDL_PIXELFORMAT_ARGB8888, 0);
      if (!s) {
        s = p.Rasterise(w, h);
        if (!s) return nullptr;
        Mirror(s, flip);
      }
      if (tinted) Modulate(s, rgb);
    }
    CachedTexture t;
    if (flip & kTurnedPixels) {
      t.pixels = s;
      t.id = m_nextTextureId++;
      t.w = s->w;
      t.h = s->h;
      t.opaque = IsOpaque(s);
    } else {
      MakeTexture(s, t, false);
      if (!t.texture) return nullptr;
    }
    t.made = m_frame;
    it = m_pictures.emplace(key, t).first;
  }
  it->second.lastUsed = m_frame;
  return &it->second;
}

bool Canvas::Animating(uint64_t pictureId, int w, int h) {
  const uint64_t key = (Hasher() << m_owner << m_ownerIndex << pictureId).value();
  auto [it, fresh] = m_sizes.try_emplace(key);
  SizeHistory& s = it->second;
  if (!fresh && (s.w != w || s.h != h)) s.changedAt = m_frame;
  s.w = w;
  s.h = h;
  return s.changedAt != 0 && m_frame - s.changedAt < kSettleFrames;
}

void Canvas::Blit(CachedTexture& tex, Rect src, const Affine2& m, Rect dst, Color tint, bool preflipped) {
  if ((!tex.texture && !tex.pixels) || dst.width == 0 || dst.height == 0 || src.width <= 0 || src.height <= 0 ||
      tint.a <= 0)
    return;
  Op op;
  op.texture = tex.texture;
  op.textureId = tex.id;
  op.r = Channel(tint.r);
  op.g = Channel(tint.g);
  op.b = Channel(tint.b);
  op.a = Channel(tint.a);
  op.blend = !(tex.opaque && op.a == 255);
  op.src = {Round(src.x), Round(src.y), std::max(1, Round(src.width)), std::max(1, Round(src.height))};
  const Vec2 tl = m.Apply({dst.x, dst.yMax()}), br = m.Apply({dst.xMax(), dst.y});
  if (NearlyAxisAligned(m, dst.width, dst.height)) {
    // Axis-aligned, snapped to whole pixels: edges shared by neighbours (slices) round alike.
    const int x0 = Round(std::min(tl.x, br.x)), x1 = Round(std::max(tl.x, br.x));
    const int y0 = Round(std::min(tl.y, br.y)), y1 = Round(std::max(tl.y, br.y));
    if (x1 == x0 || y1 == y0) return;  // thinner than half a pixel: nothing shows
    op.dst = {x0, y0, x1 - x0, y1 - y0};
    if (!preflipped) {
      if (br.x < tl.x) op.flip |= SDL_FLIP_HORIZONTAL;
      if (br.y < tl.y) op.flip |= SDL_FLIP_VERTICAL;
    }
    op.kind = op.flip ? Op::Kind::CopyEx : Op::Kind::Copy;
    op.dstF = {static_cast<float>(op.dst.x), static_cast<float>(op.dst.y), static_cast<float>(op.dst.w),
               static_cast<float>(op.dst.h)};
    if (tex.pixels && m_target && CanDrawTurned(TurnedOf(op))) {
      // Copied by the turned copy (unturned): its blend runs several pixels at a time, and a
      // stretch gives the same pixels however a damaged rectangle cuts it, unlike SDL's.
      op.kind = Op::Kind::Turned;
      op.pixels = tex.pixels;
      Record(op, {op.dst.x, op.dst.y, op.dst.x + op.dst.w, op.dst.y + op.dst.h});
      return;
    }
    if (!EnsureTexture(tex)) return;
    op.texture = tex.texture;
    Record(op, {op.dst.x, op.dst.y, op.dst.x + op.dst.w, op.dst.y + op.dst.h});
    return;
  }
  const Vec2 across = m.ApplyVector({dst.width, 0}), down = m.ApplyVector({0, -dst.height});
  const float w = across.Length(), h = down.Length();
  if (Unsheared(m, dst.width, dst.height)) {
    // Rotated, scaled or mirrored but not sheared: a rotated copy, which every renderer does
    // far faster than the same quad as triangles (the software one fills those pixel by pixel).
    // Drawn at the source's size when that is within a pixel, so that nothing is scaled.
    const float dw = std::fabs(w - static_cast<float>(op.src.w)) < 1 ? static_cast<float>(op.src.w) : w;
    const float dh = std::fabs(h - static_cast<float>(op.src.h)) < 1 ? static_cast<float>(op.src.h) : h;
    const Vec2 centre = m.Apply({dst.x + dst.width * 0.5f, dst.y + dst.height * 0.5f});
    op.kind = Op::Kind::CopyEx;
    op.dstF = {centre.x - dw * 0.5f, centre.y - dh * 0.5f, dw, dh};
    op.angle = std::atan2(across.y, across.x) * (180.0 / 3.14159265358979323846);
    // Turned so that `across` points right, the picture's top is up unless the map mirrors it.
    op.flip = across.x * down.y - across.y * down.x < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    if (tex.pixels && m_target) {
      const TurnedCopy c = TurnedOf(op);
      if (CanDrawTurned(c)) {
        op.kind = Op::Kind::Turned;
        op.pixels = tex.pixels;
        op.texture = nullptr;
        Record(op, TurnedBounds(c));
        return;
      }
    }
    if (!EnsureTexture(tex)) return;
    op.texture = tex.texture;
    const float r = 0.5f * std::hypot(dw, dh);
    const Vec2 box[2] = {{centre.x - r, centre.y - r}, {centre.x + r, centre.y + r}};
    Record(op, Around(box, 2, 2));
    return;
  }
  if (!EnsureTexture(tex)) return;
  op.texture = tex.texture;
  op.kind = Op::Kind::Geometry;
  op.blend = true;
  const float u0 = src.x / static_cast<float>(tex.w), u1 = (src.x + src.width) / static_cast<float>(tex.w);
  const float v0 = src.y / static_cast<float>(tex.h), v1 = (src.y + src.height) / static_cast<float>(tex.h);
  const Vec2 tr = m.Apply({dst.xMax(), dst.yMax()}), bl = m.Apply({dst.x, dst.y});
  op.firstVertex = static_cast<uint32_t>(m_vertexData.size());
  m_vertexData.insert(m_vertexData.end(),
                      {tl.x, tl.y, u0, v0, tr.x, tr.y, u1, v0, br.x, br.y, u1, v1, bl.x, bl.y, u0, v1});
  const Vec2 corners[4] = {tl, tr, br, bl};
  Record(op, Around(corners, 4, 1));
}

bool Canvas::EnsureTexture(CachedTexture& t) {
  // A picture kept as pixels for turning, drawn another way this once (a quarter turn exactly).
  if (!t.texture && t.pixels) {
    t.texture = SDL_CreateTextureFromSurface(m_renderer, t.pixels);
  }
  return t.texture != nullptr;
}

TurnedCopy Canvas::TurnedOf(const Op& op) {
  TurnedCopy c;
  c.srcX = op.src.x;
  c.srcY = op.src.y;
  c.srcW = op.src.w;
  c.srcH = op.src.h;
  c.x = op.dstF.x;
  c.y = op.dstF.y;
  c.w = op.dstF.w;
  c.h = op.dstF.h;
  c.angle = op.angle;
  c.flipX = (op.flip & SDL_FLIP_HORIZONTAL) != 0;
  c.flipY = (op.flip & SDL_FLIP_VERTICAL) != 0;
  c.r = op.r;
  c.g = op.g;
  c.b = op.b;
  c.a = op.a;
  c.opaque = !op.blend;
  return c;
}

void Canvas::PreTint(const Picture& p, int w, int h, int flip, CachedTexture*& t, Color& tint) {
  if (w * h < kPreTintArea) return;
  // A steady tint (a backdrop's colour of the hour) is multiplied in once: copying tinted
  // pixels is several times slower than copying plain ones. A changing tint stays a tint.
  if (const auto rgb = SteadyTint(p.id(), tint))
    if (CachedTexture* tinted = TintedTexture(p, w, h, flip, *rgb)) {
      t = tinted;
      tint = {1, 1, 1, tint.a};
    }
}

bool Canvas::FlatFill(const Picture& p, const PictureDraw& d, int w, int h) {
  // Only where a texture would outgrow the screen is the art asked whether it is flat: the
  // soil under the ground is one colour stretched over several screens.
  if (int64_t{w} * h <= int64_t{m_width} * m_height || d.fillX < 1) return false;
  if (Argb(d.tint) != 0xFFFFFFFFu) return false;
  const std::optional<uint32_t> argb = p.uniformColor();
  if (!argb) return false;
  const Affine2& m = d.toPixels;
  const Vec2 tl = m.Apply({d.rect.x, d.rect.yMax()}), br = m.Apply({d.rect.xMax(), d.rect.y});
  const int x0 = Round(std::min(tl.x, br.x)), x1 = Round(std::max(tl.x, br.x));
  const int y0 = Round(std::min(tl.y, br.y)), y1 = Round(std::max(tl.y, br.y));
  Op op;
  op.kind = Op::Kind::Fill;
  op.blend = false;
  op.r = static_cast<uint8_t>(*argb >> 16);
  op.g = static_cast<uint8_t>(*argb >> 8);
  op.b = static_cast<uint8_t>(*argb);
  op.dst = {x0, y0, x1 - x0, y1 - y0};
  Record(op, {x0, y0, x1, y1});
  return true;
}

void Canvas::DrawPicture(const PictureDraw& d) {
  if (!d.picture || d.rect.width == 0 || d.rect.height == 0 || d.fillX <= 0) return;
  const Picture& p = *d.picture;
  const Vec2 px = PixelScale(d.toPixels);
  if (d.sliced && p.hasSlice()) {
    // Corners keep their drawn size; the texture is rasterised at one uniform scale.
    const float refToPx = std::max(px.x, px.y) * d.unitsPerRefPixel;
    const int exact = std::max(1, Round(p.size().x * refToPx));
    const int tw = Animating(p.id(), exact, 0) ? Bucket(p.size().x * refToPx) : exact;
    const float s = static_cast<float>(tw) / p.size().x;
    const int th = std::max(1, Round(p.size().y * s));
    // On a software target the slices are drawn from the picture's pixels (see Blit).
    const int keep = m_target ? kTurnedPixels : 0;
    CachedTexture* t = PictureTexture(p, tw, th, keep);
    if (!t) return;
    Color tint = d.tint;
    PreTint(p, tw, th, keep, t, tint);
    const auto& sl = p.slice();
    const float w = std::fabs(d.rect.width), h = std::fabs(d.rect.height);
    float bl = sl.l * d.unitsPerRefPixel, br = sl.r * d.unitsPerRefPixel;
    float bt = sl.t * d.unitsPerRefPixel, bb = sl.b * d.unitsPerRefPixel;
    if (bl + br > w) {
      const float k = w / (bl + br);
      bl *= k;
      br *= k;
    }
    if (bt + bb > h) {
      const float k = h / (bt + bb);
      bt *= k;
      bb *= k;
    }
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
        Blit(*t, src, d.toPixels, dst, tint, false);
      }
    return;
  }
  const Affine2& m = d.toPixels;
  const bool aligned = NearlyAxisAligned(m, d.rect.width, d.rect.height);
  int exactW = 0, exactH = 0, flip = 0;
  if (aligned) {
    // The size of the snapped pixel rectangle, so that the copy is 1:1; mirrored art is
    // mirrored once here rather than on every copy.
    const Vec2 tl = m.Apply({d.rect.x, d.rect.yMax()}), br = m.Apply({d.rect.xMax(), d.rect.y});
    exactW = std::abs(Round(br.x) - Round(tl.x));
    exactH = std::abs(Round(br.y) - Round(tl.y));
    if (exactW == 0 || exactH == 0) return;
    if (br.x < tl.x) flip |= SDL_FLIP_HORIZONTAL;
    if (br.y < tl.y) flip |= SDL_FLIP_VERTICAL;
  } else {
    exactW = Round(std::fabs(d.rect.width) * px.x);
    exactH = Round(std::fabs(d.rect.height) * px.y);
  }
  // On a known software target, straight and turned pictures are drawn from their own pixels.
  if (m_target && (aligned || Unsheared(m, d.rect.width, d.rect.height))) flip |= kTurnedPixels;
  exactW = std::max(1, exactW);
  exactH = std::max(1, exactH);
  if (aligned && FlatFill(p, d, exactW, exactH)) return;
  int tw = exactW, th = exactH;
  if (Animating(p.id(), exactW, exactH)) {
    tw = Bucket(std::fabs(d.rect.width) * px.x);
    th = Bucket(std::fabs(d.rect.height) * px.y);
  }
  CachedTexture* t = PictureTexture(p, tw, th, flip);
  if (!t) return;
  Color tint = d.tint;
  PreTint(p, tw, th, flip, t, tint);
  const float f = mathf::Clamp01(d.fillX);
  const float shown = static_cast<float>(t->w) * f;
  const float srcX = (flip & SDL_FLIP_HORIZONTAL) ? static_cast<float>(t->w) - shown : 0.0f;
  Blit(*t, {srcX, 0, shown, static_cast<float>(t->h)}, m, {d.rect.x, d.rect.y, d.rect.width * f, d.rect.height}, tint,
       aligned);
}

void Canvas::Tint(CachedText& c, bool outline, uint32_t argb) {
  CachedTexture& t = outline ? c.outline : c.fill;
  SDL_Surface* white = outline ? c.whiteOutline : c.white;
  uint32_t& current = outline ? c.outlineTint : c.fillTint;
  if (!white || ((t.texture || t.pixels) && current == argb)) return;
  Drop(t);
  SDL_Surface* tinted = Tinted(white, argb);
  if (m_target && tinted) {
    // Text is copied by the turned copy too; a texture is made only if SDL must draw it.
    t.pixels = tinted;
    t.id = m_nextTextureId++;
    t.w = tinted->w;
    t.h = tinted->h;
  } else {
    MakeTexture(tinted, t, false);
  }
  t.opaque = false;
  current = argb;
}

void Canvas::DrawText(const TextDraw& d) {
  if (!d.text || !d.style || d.text->empty()) return;
  const float scale = PixelScale(d.toPixels).y;
  if (scale <= 0) return;
  CachedText& c = m_texts[d.owner];
  if (c.text != *d.text || !(c.style == *d.style) || std::fabs(c.scale - scale) > 1e-3f || !c.white) {
    // In a window, a scene's worth of new labels is spread over frames as its pictures are:
    // past the budget the frame is left unfinished and the rest is rendered in the next. Only
    // labels never drawn wait; one whose text changes every frame (a timer) would wait forever.
    if (m_jobs && !c.white && m_textMs >= kTextBudgetMs) {
      m_incomplete = true;
      return;
    }
    const uint64_t started = SDL_GetPerformanceCounter();
    Drop(c.fill);
    Drop(c.outline);
    if (c.white) SDL_FreeSurface(c.white);
    if (c.whiteOutline) SDL_FreeSurface(c.whiteOutline);
    Text::Images img = Text::Render(*d.text, *d.style, scale);
    c.white = img.fill;
    c.whiteOutline = img.outline;
    c.text = *d.text;
    c.style = *d.style;
    c.scale = scale;
    ++m_textRasters;
    m_textMs += static_cast<double>(SDL_GetPerformanceCounter() - started) * 1000.0 /
                static_cast<double>(SDL_GetPerformanceFrequency());
  }
  if (!c.white) return;
  c.fill.lastUsed = m_frame;
  const Rect whole{0, 0, static_cast<float>(c.white->w), static_cast<float>(c.white->h)};
  if (c.whiteOutline && d.outlineColor.a > 0) {
    Tint(c, true, Argb(d.outlineColor));
    Blit(c.outline, whole, d.toPixels, d.rect, Color::white, false);
  }
  if (d.color.a > 0) {
    Tint(c, false, Argb(d.color));
    Blit(c.fill, whole, d.toPixels, d.rect, Color::white, false);
  }
}

void Canvas::FillQuad(const Vec2 q[4], Color color) {
  if (color.a <= 0) return;
  Op op;
  op.kind = Op::Kind::Geometry;
  op.r = Channel(color.r);
  op.g = Channel(color.g);
  op.b = Channel(color.b);
  op.a = Channel(color.a);
  op.firstVertex = static_cast<uint32_t>(m_vertexData.size());
  for (int i = 0; i < 4; ++i) m_vertexData.insert(m_vertexData.end(), {q[i].x, q[i].y, 0.0f, 0.0f});
  Record(op, Around(q, 4, 1));
}

std::optional<std::vector<PixelRect>> Canvas::TakeDamage() {
  std::vector<DrawKey> keys = std::move(m_spareKeys);  // last frame's but one: its memory serves again
  keys.clear();
  for (const Op& op : m_ops) keys.push_back(op.key);
  std::optional<std::vector<PixelRect>> damage;
  const bool comparable = m_lastValid && m_lastWidth == m_width && m_lastHeight == m_height;
  if (comparable) {
    damage = Damage(m_lastKeys, keys, {0, 0, m_width, m_height});
    if (damage) GrowAroundScaledCopies(*damage);
  }
  FollowBackdrop(keys, comparable);
  if (m_buildLayer) damage.reset();  // drawn whole, to keep its backdrop
  // A frame drawn whole anyway keeps the backdrop it passes, fresh, for the frames after.
  if (!damage && !m_buildLayer && m_layerOps > 0) m_buildLayer = m_layerOps;
  std::swap(m_lastKeys, keys);
  m_spareKeys = std::move(keys);
  m_lastValid = true;
  m_lastWidth = m_width;
  m_lastHeight = m_height;
  return damage;
}

void Canvas::GrowAroundScaledCopies(std::vector<PixelRect>& rects) const {
  // SDL's scaled copy samples from where its clip starts, so a scaled copy cut by a damaged
  // rectangle would not match the same copy drawn whole: such a rectangle takes in the whole
  // copy, and rectangles that come to overlap are joined (no pixel may be drawn twice).
  for (bool grown = true; grown;) {
    grown = false;
    for (PixelRect& r : rects)
      for (const Op& op : m_ops)
        if (op.kind == Op::Kind::Copy && (op.src.w != op.dst.w || op.src.h != op.dst.h) && op.key.bounds.Overlaps(r) &&
            !r.Contains(op.key.bounds)) {
          r = r.Union(op.key.bounds);
          grown = true;
        }
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j)
        if (rects[i].Overlaps(rects[j])) {
          rects[i] = rects[i].Union(rects[j]);
          rects[j] = rects.back();
          rects.pop_back();
          grown = true;
          j = i;
        }
  }
}

void Canvas::FollowBackdrop(const std::vector<DrawKey>& keys, bool comparable) {
  if (!m_target) return;
  m_stale.clear();
  m_staleOps.clear();
  if (m_layerOps > 0) {
    // The kept backdrop serves while the same owners start the frame; where one of them has
    // changed since (a drifting cloud), it is stale at that one's old and new places, until a
    // damaged rectangle drawn from under the backdrop's end passes there (see Play).
    bool same = keys.size() >= m_layerOps && m_layer->w == m_width && m_layer->h == m_height;
    for (size_t i = 0; same && i < m_layerOps; ++i) {
      if (keys[i].owner != m_layerKeys[i].owner) {
        same = false;
      } else if (keys[i].hash != m_layerKeys[i].hash) {
        m_stale.push_back(keys[i].bounds);
        m_stale.push_back(m_layerKeys[i].bounds);
        m_staleOps.push_back(i);
      }
    }
    if (!same) {
      m_layerOps = 0;
      m_stale.clear();
      m_staleOps.clear();
    }
  }
  // How many frames of this stretch changed each operation.
  if (m_changes.size() != keys.size()) {
    m_changes.assign(keys.size(), 0);
    m_stretch = 0;
  }
  for (size_t i = 0; i < keys.size(); ++i)
    if (!comparable || i >= m_lastKeys.size() || !SameOp(keys[i], m_lastKeys[i])) ++m_changes[i];
  if (++m_stretch < kSteadyBackdropFrames) return;
  // The operations under the largest one that changed in every frame (a turning sail) become
  // the backdrop: soon when there is none, else now and then to take in what moved. Others
  // that change all the time (a drifting cloud, a flapping bird) are taken in, the backdrop
  // being stale only around them, unless they lie under the largest one (the sail's hub).
  const auto always = [&](size_t i) { return m_changes[i] >= m_stretch; };
  size_t steady = keys.size();
  for (size_t i = 0; i < keys.size(); ++i)
    if (always(i) && (steady == keys.size() || keys[i].bounds.area() > keys[steady].bounds.area())) steady = i;
  if (steady < keys.size())
    for (size_t i = 0; i < steady; ++i)
      if (always(i) && keys[i].bounds.Overlaps(keys[steady].bounds)) {
        steady = i;
        break;
      }
  std::fill(m_changes.begin(), m_changes.end(), 0);
  m_stretch = 0;
  int64_t staleArea = 0;
  for (size_t i = 0; i + 1 < m_stale.size(); i += 2) staleArea += m_stale[i].Union(m_stale[i + 1]).area();
  const bool worn = staleArea * 4 > int64_t{m_width} * m_height;  // a steady tint came in under it
  // What changed under it is mended as it is drawn: a renewal (a frame drawn whole) only takes
  // in a new choice of backdrop.
  if (m_layerOps > 0 && !worn && (m_frame - m_layerMade < kRenewBackdropFrames || steady == m_layerOps)) return;
  const PixelRect all{0, 0, m_width, m_height};
  for (size_t i = 0; i < steady && steady >= 2; ++i) {
    const Op& op = m_ops[i];
    if (Covers(op) && op.key.bounds.Contains(all)) {
      m_buildLayer = steady;
      return;
    }
  }
}

void Canvas::KeepBackdrop(size_t ops) {
  if (!m_layer || m_layer->w != m_width || m_layer->h != m_height) {
    if (m_layer) SDL_FreeSurface(m_layer);
    m_layer = SDL_CreateRGBSurfaceWithFormat(0, m_width, m_height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!m_layer) return;
  }
  SDL_RenderFlush(m_renderer);
  for (int y = 0; y < m_height; ++y)
    std::memcpy(static_cast<uint8_t*>(m_layer->pixels) + y * m_layer->pitch,
                static_cast<const uint8_t*>(m_target->pixels) + y * m_target->pitch, size_t{4} * m_width);
  m_layerKeys.clear();
  for (size_t i = 0; i < ops; ++i) m_layerKeys.push_back(m_ops[i].key);
  m_layerOps = ops;
  m_layerMade = m_frame;
}

void Canvas::CopyFromBackdrop(const PixelRect& r) {
  SDL_RenderFlush(m_renderer);
  const size_t bytes = size_t{4} * static_cast<size_t>(r.x1 - r.x0);
  for (int y = r.y0; y < r.y1; ++y)
    std::memcpy(static_cast<uint8_t*>(m_target->pixels) + y * m_target->pitch + r.x0 * 4,
                static_cast<const uint8_t*>(m_layer->pixels) + y * m_layer->pitch + r.x0 * 4, bytes);
}

void Canvas::Issue(const Op& op, const PixelRect* within) {
  PixelRect clip{0, 0, m_width, m_height};
  if (op.clipped) clip = clip.Intersect(op.clip);
  if (within) clip = clip.Intersect(*within);
  if (clip.empty()) return;
  const SDL_Rect c{clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0};
  SDL_RenderSetClipRect(m_renderer, &c);
  switch (op.kind) {
    case Op::Kind::Fill:
      SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(m_renderer, op.r, op.g, op.b, 255);
      SDL_RenderFillRect(m_renderer, &op.dst);
      break;
    case Op::Kind::Copy:
    case Op::Kind::CopyEx:
      SDL_SetTextureBlendMode(op.texture, op.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetTextureColorMod(op.texture, op.r, op.g, op.b);
      SDL_SetTextureAlphaMod(op.texture, op.a);
      if (op.kind == Op::Kind::Copy)
        SDL_RenderCopy(m_renderer, op.texture, &op.src, &op.dst);
      else
        SDL_RenderCopyExF(m_renderer, op.texture, &op.src, &op.dstF, op.angle, nullptr,
                          static_cast<SDL_RendererFlip>(op.flip));
      break;
    case Op::Kind::Turned:
      SDL_RenderFlush(m_renderer);  // what SDL has queued lies under it
      DrawTurned(m_target, op.pixels, TurnedOf(op), clip);
      break;
    case Op::Kind::Geometry: {
      const SDL_Color col{op.r, op.g, op.b, op.a};
      SDL_Vertex v[4];
      for (uint32_t i = 0; i < 4; ++i) {
        const float* f = &m_vertexData[op.firstVertex + 4 * i];
        v[i] = {{f[0], f[1]}, col, {f[2], f[3]}};
      }
      const int idx[6] = {0, 1, 2, 0, 2, 3};
      if (op.texture) {
        SDL_SetTextureBlendMode(op.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureColorMod(op.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(op.texture, 255);
      } else {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
      }
      SDL_RenderGeometry(m_renderer, op.texture, v, 4, idx, 6);
      break;
    }
  }
}

void Canvas::Play(const std::vector<PixelRect>* damage) {
  if (!damage) {
    const size_t keep = m_buildLayer <= m_ops.size() ? m_buildLayer : 0;
    m_buildLayer = 0;
    for (size_t i = 0; i < m_ops.size(); ++i) {
      if (keep > 0 && i == keep) KeepBackdrop(keep);
      Issue(m_ops[i], nullptr);
    }
    if (keep > 0 && keep == m_ops.size()) KeepBackdrop(keep);
  } else {
    for (const PixelRect& r : *damage) {
      // Whatever lies under the last opaque copy or fill that covers the whole rectangle cannot
      // show there (a backdrop's own sky over the level's, the ground over the hills).
      size_t first = 0;
      for (size_t i = m_ops.size(); i-- > 0;) {
        const Op& op = m_ops[i];
        if (Covers(op) && op.key.bounds.Contains(r)) {
          first = i;
          break;
        }
      }
      const PixelRect inside = r.Intersect({0, 0, m_width, m_height});
      const bool stale = std::any_of(m_stale.begin(), m_stale.end(), [&](const PixelRect& s) { return s.Overlaps(r); });
      if (first < m_layerOps && !stale && !inside.empty()) {
        CopyFromBackdrop(inside);
        first = m_layerOps;
      }
      // Drawn from under the backdrop's end (the covering operation lies below it): on the way,
      // the target shows there what the backdrop should, which mends a stale backdrop.
      const bool mend = first < m_layerOps && stale && !inside.empty();
      for (size_t i = first; i < m_ops.size(); ++i) {
        if (mend && i == m_layerOps) KeepInBackdrop(inside);
        if (m_ops[i].key.bounds.Overlaps(r)) Issue(m_ops[i], &r);
      }
      if (mend && m_layerOps == m_ops.size()) KeepInBackdrop(inside);
      if (mend) m_mended.push_back(inside);
    }
    MendedBackdrop();
  }
  SDL_RenderSetClipRect(m_renderer, nullptr);
}

void Canvas::KeepInBackdrop(const PixelRect& r) {
  SDL_RenderFlush(m_renderer);
  const size_t bytes = size_t{4} * static_cast<size_t>(r.x1 - r.x0);
  for (int y = r.y0; y < r.y1; ++y)
    std::memcpy(static_cast<uint8_t*>(m_layer->pixels) + y * m_layer->pitch + r.x0 * 4,
                static_cast<const uint8_t*>(m_target->pixels) + y * m_target->pitch + r.x0 * 4, bytes);
}

void Canvas::MendedBackdrop() {
  // An operation whose old and new places were both mended is up to date in the backdrop.
  const PixelRect all{0, 0, m_width, m_height};
  const auto mended = [&](const PixelRect& b) {
    const PixelRect in = b.Intersect(all);
    return in.empty() ||
           std::any_of(m_mended.begin(), m_mended.end(), [&](const PixelRect& m) { return m.Contains(in); });
  };
  if (!m_mended.empty())
    for (const size_t i : m_staleOps)
      if (mended(m_ops[i].key.bounds) && mended(m_layerKeys[i].bounds)) m_layerKeys[i] = m_ops[i].key;
  m_mended.clear();
  m_staleOps.clear();
  m_stale.clear();
}

void Canvas::Trim() {
  if (m_frame % 60 != 0) return;
  for (auto it = m_pictures.begin(); it != m_pictures.end();) {
    const CachedTexture& t = it->second;
    const uint64_t idle = m_frame - t.lastUsed;
    if (idle > kKeepFrames || (idle > kPassingFrames && t.lastUsed - t.made < kPassingFrames)) {
      Drop(it->second);
      it = m_pictures.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_texts.begin(); it != m_texts.end();) {
    if (m_frame - it->second.fill.lastUsed > kKeepFrames) {
      Drop(it->second.fill);
      Drop(it->second.outline);
      if (it->second.white) SDL_FreeSurface(it->second.white);
      if (it->second.whiteOutline) SDL_FreeSurface(it->second.whiteOutline);
      it = m_texts.erase(it);
    } else {
      ++it;
    }
  }
  if (m_tints.size() > 4096) m_tints.clear();
  if (m_sizes.size() > 4096) m_sizes.clear();  // owners come and go; the history is only a hint
}

}  // namespace eng
