#include "platform/render/display_list.h"

#include <algorithm>

namespace eng {
namespace {

constexpr size_t kMaxPieces = 64;
// Two pieces are joined when the join adds at most this much undamaged area: one rectangle
// drawn is cheaper than two passes over the list for a sliver.
constexpr int64_t kJoinSlack = 4096;

void Merge(std::vector<PixelRect>& rects) {
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const PixelRect u = rects[i].Union(rects[j]);
        if (rects[i].Overlaps(rects[j]) || u.area() <= rects[i].area() + rects[j].area() + kJoinSlack) {
          rects[i] = u;
          rects[j] = rects.back();
          rects.pop_back();
          joined = true;
          --j;
        }
      }
  }
}

}  // namespace

PixelRect PixelRect::Intersect(const PixelRect& o) const {
  return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
}

PixelRect PixelRect::Union(const PixelRect& o) const {
  if (empty()) return o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

std::optional<std::vector<PixelRect>> Damage(const std::vector<DrawKey>& before, const std::vector<DrawKey>& after,
                                             PixelRect target) {
  std::vector<PixelRect> rects;
  auto add = [&](const PixelRect& r) {
    const PixelRect c = r.Intersect(target);
    if (!c.empty()) rects.push_back(c);
  };
  auto compare = [&](const DrawKey& a, const DrawKey& b) {
    if (a.hash == b.hash) return;
    add(a.bounds);
    add(b.bounds);
  };
  // Operations are matched by owner: the same owners at the same places of both lists keep
  // their order, so only the ones whose content changed are damage. Where the lists part
  // (something appeared, went or moved in the order), everything between is damage.
  const size_t n = std::min(before.size(), after.size());
  size_t head = 0;
  while (head < n && before[head].owner == after[head].owner) ++head;
  size_t tail = 0;
  while (tail < n - head && before[before.size() - 1 - tail].owner == after[after.size() - 1 - tail].owner) ++tail;
  for (size_t i = 0; i < head; ++i) compare(before[i], after[i]);
  for (size_t i = 0; i < tail; ++i) compare(before[before.size() - 1 - i], after[after.size() - 1 - i]);
  for (size_t i = head; i < before.size() - tail; ++i) add(before[i].bounds);
  for (size_t i = head; i < after.size() - tail; ++i) add(after[i].bounds);
  if (rects.size() > 4 * kMaxPieces) return std::nullopt;
  Merge(rects);
  int64_t area = 0;
  for (const PixelRect& r : rects) area += r.area();
  if (rects.size() > kMaxPieces || area * 10 > target.area() * 6) return std::nullopt;
  return rects;
}

}  // namespace eng
