#pragma once
// Pictures: the game's art by name ("stage/wood_block" is resources/art/stage/wood_block.svg,
// or .png), and pictures loaded at run time from a file. An SVG keeps its vector data and is
// rasterised at the size it is drawn; its root may carry data-slice (nine-slice borders) and
// data-pivot (a fraction of the size from the top-left corner).
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/math.h"

struct SDL_Surface;

namespace eng {

class Picture : public std::enable_shared_from_this<Picture> {
 public:
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  /// Art by name, loaded once per process; null (logged once) when there is no such picture.
  [[nodiscard]] static std::shared_ptr<const Picture> Find(std::string_view name);
  /// A picture file (PNG, JPEG, SVG) from anywhere; null with `error` set when it cannot be read.
  /// Files over 16 MB or 4096 × 4096 pixels are refused.
  [[nodiscard]] static std::shared_ptr<const Picture> LoadFile(const std::filesystem::path& file, std::string* error);

  [[nodiscard]] const std::string& name() const { return m_name; }
  /// Size in reference pixels (the SVG's width and height, a bitmap's pixels).
  [[nodiscard]] Vec2 size() const { return m_size; }
  /// Fraction of the size from the top-left corner.
  [[nodiscard]] Vec2 pivot() const { return m_pivot; }
  /// Nine-slice borders in reference pixels: left, top, right, bottom (all zero: not sliced).
  struct Slice {
    float l = 0, t = 0, r = 0, b = 0;
  };
  [[nodiscard]] const Slice& slice() const { return m_slice; }
  [[nodiscard]] bool hasSlice() const { return m_slice.l + m_slice.t + m_slice.r + m_slice.b > 0; }
  [[nodiscard]] bool isVector() const { return m_svg != nullptr; }
  /// A unique id per loaded picture (texture caches key on it).
  [[nodiscard]] uint64_t id() const { return m_id; }

  /// Straight-alpha ARGB8888 pixels, w × h (a vector picture is rasterised, stretched to fit;
  /// a bitmap is scaled). The caller owns the surface; null on failure.
  /// Safe from any thread (one rasterisation of a picture at a time).
  [[nodiscard]] SDL_Surface* Rasterise(int w, int h) const;
  /// The colour (ARGB8888) of every pixel when the art is one flat opaque colour, found once
  /// from a raster at its art size (at most 256 pixels a side); nullopt for any other art.
  [[nodiscard]] std::optional<uint32_t> uniformColor() const;
  /// Whether this picture was rasterised at any size in this process.
  [[nodiscard]] bool rasterisedOnce() const { return m_rasterisedOnce.load(std::memory_order_relaxed); }

 private:
  Picture() = default;
  static std::shared_ptr<Picture> FromSvg(const std::filesystem::path& file, std::string* error);
  static std::shared_ptr<Picture> FromBitmap(const std::filesystem::path& file, std::string* error);
  SDL_Surface* Draw(int w, int h) const;  // Rasterise without the lock

  std::string m_name;
  Vec2 m_size{};
  Vec2 m_pivot{0.5f, 0.5f};
  Slice m_slice;
  void* m_svg = nullptr;  // RsvgHandle
  SDL_Surface* m_bitmap = nullptr;
  uint64_t m_id = 0;
  mutable std::mutex m_rasterLock;  // the vector handle is not safe to draw from two threads
  mutable std::atomic<bool> m_rasterisedOnce{false};
  mutable std::once_flag m_uniformOnce;
  mutable std::optional<uint32_t> m_uniform;
};

using PictureRef = std::shared_ptr<const Picture>;

/// Rasterises a picture at w × h and writes it as PNG, or as JPEG when the file name ends in
/// ".jpg" or ".jpeg" (through a temporary file, so no half file is left); false with `error` set
/// when it cannot.
bool WritePictureFile(const Picture& picture, const std::filesystem::path& file, int w, int h, std::string* error);

}  // namespace eng
