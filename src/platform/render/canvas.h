#pragma once
// What renderers and widgets draw with during a frame: pictures, text and filled shapes placed
// by an affine map from their local units (y up) to pixels of the target (y down), tinted,
// under an optional pixel clip rectangle. Drawing records operations into the frame's display
// list; Play then draws them, everywhere or only inside the damaged rectangles.
//
// Textures are cached here. A picture is rasterised at the whole-pixel size it is drawn and
// copied 1:1 (mirrored art is mirrored when it is rasterised); only a picture whose drawn size
// keeps changing (a scale tween) is drawn from a quarter-octave size step, scaled, until it
// settles. Art without a transparent pixel is copied without blending. A label's text is
// rasterised when its text, style or pixel scale changes, and tinted when its colour changes.
// On a software target whose surface is known, pictures and text, straight or turned, are drawn
// from their own pixels (turned_copy.h), only where they are damaged, and the operations that
// stay the same at the start of every frame (a stage's sky, hills and scenery) are kept drawn in
// a backdrop layer: a damaged rectangle starts from a copy of it, and where something under it
// changed, the layer is mended as that rectangle is drawn.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/render/display_list.h"
#include "platform/render/picture.h"
#include "platform/render/text.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace eng {

struct TurnedCopy;

class Canvas {
 public:
  /// `target`: the surface a software renderer draws into, or null (a GPU, or unknown).
  explicit Canvas(SDL_Renderer* r, SDL_Surface* target = nullptr);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// Starts recording a frame for a target of width × height pixels.
  void BeginFrame(int width, int height);
  [[nodiscard]] int width() const { return m_width; }
  [[nodiscard]] int height() const { return m_height; }
  [[nodiscard]] SDL_Renderer* renderer() const { return m_renderer; }

  /// Who the following operations belong to (a component's handle), so that they can be
  /// matched with the last frame's.
  void SetOwner(uint64_t owner);
  /// Pixel clip (x, y from the top left); nullopt draws everywhere.
  void SetClip(std::optional<Rect> pixels);
  /// Fills the whole target (under the clip) with an opaque colour.
  void Clear(Color color);

  struct PictureDraw {
    const Picture* picture = nullptr;
    Affine2 toPixels;  // local units to pixels
    Rect rect;         // local rectangle the picture fills (x, y: bottom left)
    Color tint = Color::white;
    float unitsPerRefPixel = 1;  // local units per reference pixel (UI 1, stage 1/80)
    bool sliced = false;
    float fillX = 1;  // fraction shown from the left
  };
  void DrawPicture(const PictureDraw& d);

  /// A label's text, cached under `owner` (one entry per label).
  struct TextDraw {
    uint64_t owner = 0;
    const std::string* text = nullptr;
    const TextStyle* style = nullptr;
    Affine2 toPixels;
    Rect rect;
    Color color = Color::white;
    Color outlineColor = Color::black;
  };
  void DrawText(const TextDraw& d);

  /// A filled convex quad given by its four corners in pixels (in order around it).
  void FillQuad(const Vec2 corners[4], Color color);

  /// The damage since the last frame's list (nullopt: draw everything); this frame's list
  /// becomes the one the next frame is compared with.
  [[nodiscard]] std::optional<std::vector<PixelRect>> TakeDamage();
  /// Draws the recorded frame: everything, or only inside `damage`.
  void Play(const std::vector<PixelRect>* damage);
  /// Forgets the last frame, so that the next one is drawn whole (the target was lost).
  void Invalidate() { m_lastValid = false; }
  [[nodiscard]] size_t operationCount() const;

  /// Pictures never rasterised before in this process are rasterised on worker threads: the
  /// frame that needs one is recorded without it and reported incomplete, to be shown once
  /// the pictures are ready, so that loading a scene never stalls a frame. Off by default:
  /// headless runs and screenshots wait for every picture.
  void RasteriseInBackground(bool on);
  /// The frame recorded since BeginFrame lacks pictures that are still being rasterised.
  [[nodiscard]] bool incomplete() const { return m_incomplete; }

  /// Times a label's text was rasterised since start (benchmarks and tests read it).
  [[nodiscard]] uint64_t textRasterCount() const { return m_textRasters; }
  [[nodiscard]] size_t cachedTextures() const { return m_pictures.size() + m_texts.size(); }
  /// Drops textures not used for a while (called once a frame).
  void Trim();

 private:
  struct CachedTexture {
    SDL_Texture* texture = nullptr;
    SDL_Surface* pixels = nullptr;  // a picture drawn turned: its pixels (its texture made if needed)
    uint64_t id = 0;                // unique over the run: operations hash it, pointers can be reused
    int w = 0, h = 0;
    bool opaque = false;
    uint64_t made = 0;  // frame
    uint64_t lastUsed = 0;
  };
  struct CachedText {
    std::string text;
    TextStyle style;
    float scale = 0;
    uint32_t fillTint = 0, outlineTint = 0;  // ARGB the textures were tinted with
    SDL_Surface* white = nullptr;            // kept to tint again without rasterising
    SDL_Surface* whiteOutline = nullptr;
    CachedTexture fill, outline;
  };
  struct SizeHistory {
    int w = 0, h = 0;
    uint64_t changedAt = 0;
  };
  struct Op;
  class RasterJobs;
  // Picture id, width, height, flip, and the colour multiplied in (0xFFFFFF: none).
  using PictureKey = std::tuple<uint64_t, int, int, int, uint32_t>;
  CachedTexture* PictureTexture(const Picture& p, int w, int h, int flip);
  CachedTexture* Texture(const Picture& p, const PictureKey& key);
  /// The picture with a steady tint multiplied into its pixels, or null while it is not made
  /// yet (draw the plain one tinted meanwhile).
  CachedTexture* TintedTexture(const Picture& p, int w, int h, int flip, uint32_t rgb);
  /// The colour a picture is drawn with, less its alpha, once it has stayed the same a while.
  [[nodiscard]] std::optional<uint32_t> SteadyTint(uint64_t pictureId, Color tint);
  // A flat opaque picture drawn larger than the screen becomes a filled rectangle (the same
  // pixels, without a texture of one colour); false when it is not one.
  bool FlatFill(const Picture& p, const PictureDraw& d, int w, int h);
  void PreTint(const Picture& p, int w, int h, int flip, CachedTexture*& t, Color& tint);
  bool EnsureTexture(CachedTexture& t);
  static TurnedCopy TurnedOf(const Op& op);
  static bool Covers(const Op& op);
  void Blit(CachedTexture& tex, Rect src, const Affine2& m, Rect dst, Color tint, bool exactSize);
  void MakeTexture(SDL_Surface* s, CachedTexture& out, bool keepSurface);
  void Drop(CachedTexture& t);
  void Tint(CachedText& c, bool outline, uint32_t argb);
  void Record(Op& op, PixelRect bounds);
  void GrowAroundScaledCopies(std::vector<PixelRect>& rects) const;
  void FollowBackdrop(const std::vector<DrawKey>& keys, bool comparable);
  void KeepBackdrop(size_t ops);
  void CopyFromBackdrop(const PixelRect& r);
  void KeepInBackdrop(const PixelRect& r);
  void MendedBackdrop();
  void Issue(const Op& op, const PixelRect* within);
  [[nodiscard]] bool Animating(uint64_t pictureId, int w, int h);

  SDL_Renderer* m_renderer;
  SDL_Surface* m_target;
  int m_width = 0, m_height = 0;
  uint64_t m_frame = 0;
  uint64_t m_textRasters = 0;
  uint64_t m_nextTextureId = 1;
  uint64_t m_owner = 0;
  uint32_t m_ownerIndex = 0;
  std::optional<PixelRect> m_clip;
  std::vector<Op> m_ops;
  std::vector<float> m_vertexData;
  std::vector<DrawKey> m_lastKeys, m_spareKeys;
  bool m_lastValid = false;
  int m_lastWidth = 0, m_lastHeight = 0;
  std::map<PictureKey, CachedTexture> m_pictures;
  std::unique_ptr<RasterJobs> m_jobs;
  std::set<PictureKey> m_failed;  // rasterised in the background without a result
  bool m_incomplete = false;
  double m_textMs = 0;  // spent rendering new text this frame
  std::map<uint64_t, SizeHistory> m_sizes;
  std::map<uint64_t, SizeHistory> m_tints;  // w holds the colour
  std::map<uint64_t, CachedText> m_texts;
  // The backdrop layer: the target as its first m_layerOps operations (m_layerKeys) leave it.
  SDL_Surface* m_layer = nullptr;
  std::vector<DrawKey> m_layerKeys;
  size_t m_layerOps = 0;
  uint64_t m_layerMade = 0;
  std::vector<PixelRect> m_stale;   // where it no longer shows what its operations draw now
  std::vector<size_t> m_staleOps;   // the operations that changed since it was kept
  std::vector<PixelRect> m_mended;  // this frame's rectangles drawn into it again
  size_t m_buildLayer = 0;          // this frame is drawn whole, and its first operations kept
  std::vector<uint32_t> m_changes;  // per operation, the frames of this stretch that changed it
  uint32_t m_stretch = 0;
};

/// Pixels per local unit along x and y of a map (lengths of its columns).
[[nodiscard]] Vec2 PixelScale(const Affine2& m);

}  // namespace eng
