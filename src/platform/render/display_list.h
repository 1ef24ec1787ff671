#pragma once
// A frame as a list of draw operations, kept from one frame to the next so that only what
// changed is drawn again. Each operation knows the pixels it can touch (its bounds, already cut
// by its clip) and a hash of everything that decides those pixels. Comparing this frame's list
// with the last one gives the damaged area: outside it, every pixel is covered by the same
// operations in the same order as last frame, so the kept picture there is already right.
#include <cstdint>
#include <optional>
#include <vector>

namespace eng {

/// A pixel rectangle, x and y from the top left, half-open.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  [[nodiscard]] bool empty() const { return x1 <= x0 || y1 <= y0; }
  [[nodiscard]] int64_t area() const { return empty() ? 0 : int64_t{x1 - x0} * (y1 - y0); }
  [[nodiscard]] bool Overlaps(const PixelRect& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  [[nodiscard]] bool Contains(const PixelRect& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
  [[nodiscard]] PixelRect Intersect(const PixelRect& o) const;
  [[nodiscard]] PixelRect Union(const PixelRect& o) const;
  bool operator==(const PixelRect&) const = default;
};

/// What the damage comparison reads of an operation.
struct DrawKey {
  uint64_t owner = 0;  // the renderer or widget that made it, with its index within the owner
  uint64_t hash = 0;   // everything that decides its pixels, bounds included
  PixelRect bounds;
};

/// The rectangles to draw again, or nullopt when redrawing everything is as cheap or cheaper
/// (the damage covers most of the target, or is scattered over too many pieces).
[[nodiscard]] std::optional<std::vector<PixelRect>> Damage(const std::vector<DrawKey>& before,
                                                           const std::vector<DrawKey>& after, PixelRect target);

/// Streams values into a 64-bit hash (FNV-1a over the bytes).
class Hasher {
 public:
  template <class T>
  Hasher& operator<<(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i) m_h = (m_h ^ p[i]) * 1099511628211ull;
    return *this;
  }
  [[nodiscard]] uint64_t value() const { return m_h; }

 private:
  uint64_t m_h = 1469598103934665603ull;
};

}  // namespace eng
