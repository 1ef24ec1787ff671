#pragma once
// What renderers and widgets draw with during a frame: pictures, text and filled shapes placed
// by an affine map from their local units (y up) to pixels of the target (y down), tinted,
// under an optional pixel clip rectangle. Textures are cached here; a picture is rasterised
// at the size it is drawn (in steps of a quarter octave, so a tween does not rasterise every
// frame) and a label's text only when its text, style or pixel scale changes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "platform/core/math.h"
#include "platform/core/transform.h"
#include "platform/render/picture.h"
#include "platform/render/text.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace eng {

class Canvas {
 public:
  explicit Canvas(SDL_Renderer* r) : m_renderer(r) {}
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void BeginFrame(int width, int height);
  [[nodiscard]] int width() const { return m_width; }
  [[nodiscard]] int height() const { return m_height; }
  [[nodiscard]] SDL_Renderer* renderer() const { return m_renderer; }

  /// Pixel clip (x, y from the top left); nullopt draws everywhere.
  void SetClip(std::optional<Rect> pixels);

  struct PictureDraw {
    const Picture* picture = nullptr;
    Affine2 toPixels;          // local units to pixels
    Rect rect;                 // local rectangle the picture fills (x, y: bottom left)
    Color tint = Color::white;
    float unitsPerRefPixel = 1;  // local units per reference pixel (UI 1, stage 1/80)
    bool sliced = false;
    float fillX = 1;           // fraction shown from the left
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

  /// Times a label's text was rasterised since start (benchmarks and tests read it).
  [[nodiscard]] uint64_t textRasterCount() const { return m_textRasters; }
  [[nodiscard]] size_t cachedTextures() const { return m_pictures.size() + m_texts.size(); }
  /// Drops textures not used for a while (called once a frame).
  void Trim();

 private:
  struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
  };
  struct CachedText {
    std::string text;
    TextStyle style;
    float scale = 0;
    CachedTexture fill, outline;
  };
  CachedTexture* PictureTexture(const Picture& p, int w, int h);
  void Blit(SDL_Texture* tex, int texW, int texH, Rect src, const Affine2& m, Rect dst, Color tint);
  SDL_Texture* MakeTexture(SDL_Surface* s, int* w, int* h);

  SDL_Renderer* m_renderer;
  int m_width = 0, m_height = 0;
  uint64_t m_frame = 0;
  uint64_t m_textRasters = 0;
  std::map<std::tuple<uint64_t, int, int>, CachedTexture> m_pictures;
  std::map<uint64_t, CachedText> m_texts;
};

/// Pixels per local unit along x and y of a map (lengths of its columns).
[[nodiscard]] Vec2 PixelScale(const Affine2& m);

}  // namespace eng
