/*
 * Checks how eng::Damage compares the draw operations of two frames and answers with the
 * rectangles to redraw, or with no value when the whole screen should be drawn. Each test alters a
 * copy of one base list or builds its own pair of lists. Covers proves that enough is redrawn and
 * Area that not too much is; both sum areas, so they count on pieces that do not overlap.
 */
#include "platform/render/display_list.h"

#include <gtest/gtest.h>

namespace {

using eng::DrawKey;
using eng::PixelRect;

// The four numbers are edges, not a position and a size: {1000, 50, 1100, 90} is 100 x 40.
constexpr PixelRect kScreen{0, 0, 1280, 720};

DrawKey Op(uint64_t owner, uint64_t hash, PixelRect r) { return {owner, hash, r}; }

int64_t Area(const std::vector<PixelRect>& rects) {
  int64_t a = 0;
  for (const PixelRect& r : rects) a += r.area();
  return a;
}

bool Covers(const std::vector<PixelRect>& rects, PixelRect want) {
  // Every pixel of `want` lies in some rectangle (the pieces never overlap after merging).
  int64_t covered = 0;
  for (const PixelRect& r : rects) covered += r.Intersect(want).area();
  return covered == want.area();
}

const std::vector<DrawKey> kBase = {
    Op(1, 10, {0, 0, 1280, 720}),     // the clear
    Op(2, 20, {100, 100, 200, 200}),  // a sprite
    Op(3, 30, {600, 300, 700, 400}),  // another
    Op(4, 40, {1000, 50, 1100, 90}),  // a label
};

TEST(DisplayListDamage, FollowsWhatChanged) {
  struct Case {
    const char* what;
    std::vector<DrawKey> after;
    std::vector<PixelRect> mustCover;
    int64_t maxArea;
  };
  auto with = [](size_t i, DrawKey k) {
    auto v = kBase;
    v[i] = k;
    return v;
  };
  std::vector<DrawKey> inserted = kBase;
  // Everything after the new entry shifts by one place, yet only the arrow's own 40 x 40 may be
  // damaged.
  inserted.insert(inserted.begin() + 2, Op(9, 90, {300, 300, 340, 340}));
  std::vector<DrawKey> removed = kBase;
  removed.erase(removed.begin() + 2);
  std::vector<DrawKey> swapped = kBase;
  std::swap(swapped[1], swapped[2]);
  // The moved sprite's old and new places together span x 100 to 210, which is 110 * 100 pixels;
  // the added 4096 is slack for a looser answer.
  const Case cases[] = {
      {"nothing changed", kBase, {}, 0},
      {"a sprite moved", with(1, Op(2, 21, {110, 100, 210, 200})), {{100, 100, 210, 200}}, 110 * 100 + 4096},
      {"a label's text changed in place", with(3, Op(4, 41, {1000, 50, 1100, 90})), {{1000, 50, 1100, 90}}, 100 * 40},
      {"an arrow appeared mid-list", inserted, {{300, 300, 340, 340}}, 40 * 40},
      {"a sprite went", removed, {{600, 300, 700, 400}}, 100 * 100},
      {"two swapped places in the order", swapped, {{100, 100, 200, 200}, {600, 300, 700, 400}}, 2 * 100 * 100 + 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto d = eng::Damage(kBase, c.after, kScreen);
    // No value would mean a full redraw, and the list is dereferenced below.
    ASSERT_TRUE(d.has_value());
    for (const PixelRect& r : c.mustCover) EXPECT_TRUE(Covers(*d, r));
    EXPECT_LE(Area(*d), c.maxArea);
  }
}

TEST(DisplayListDamage, RedrawsWholeWhenMostOfTheScreenChanged) {
  // The clear changing colour damages everything: the answer is a full redraw.
  auto after = kBase;
  after[0].hash = 11;
  EXPECT_FALSE(eng::Damage(kBase, after, kScreen).has_value());
  // Many scattered pieces are also cheaper drawn whole.
  std::vector<DrawKey> before, moved;
  // Forty columns by ten rows of 4 x 4 squares change only 6400 of 921600 pixels, so it is their
  // number and spread, not their area, that must lead to a full redraw.
  for (int i = 0; i < 400; ++i) {
    const PixelRect r{(i % 40) * 32, (i / 40) * 72, (i % 40) * 32 + 4, (i / 40) * 72 + 4};
    before.push_back(Op(static_cast<uint64_t>(i + 1), 1, r));
    moved.push_back(Op(static_cast<uint64_t>(i + 1), 2, r));
  }
  EXPECT_FALSE(eng::Damage(before, moved, kScreen).has_value());
}

TEST(DisplayListDamage, PiecesStayInsideTheTarget) {
  auto after = kBase;
  after[3] = Op(4, 41, {1200, -20, 1400, 30});  // a label sliding off the top right
  const auto d = eng::Damage(kBase, after, kScreen);
  ASSERT_TRUE(d.has_value());
  // A piece equal to its own intersection with the screen has nothing outside it. The label's new
  // place is cut from {1200, -20, 1400, 30} to {1200, 0, 1280, 30}.
  for (const PixelRect& r : *d) EXPECT_EQ(r.Intersect(kScreen), r);
  EXPECT_TRUE(Covers(*d, {1200, 0, 1280, 30}));
}

}  // namespace
