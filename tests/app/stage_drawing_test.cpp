// A stage in play drawn frame after frame by redrawing only what changed must show exactly
// the picture a full redraw shows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "platform/render/render_system.h"
#include "support/harness.h"

namespace tav::test {
namespace {

std::vector<uint32_t> Pixels(const SDL_Surface* s) {
  std::vector<uint32_t> out(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
  for (int y = 0; y < s->h; ++y)
    std::memcpy(&out[static_cast<size_t>(y) * static_cast<size_t>(s->w)],
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch, static_cast<size_t>(s->w) * 4);
  return out;
}

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// Stage 10 has the most captives and ropes; stage 16's windmill turns all the time. Stage 20
// is shot at only after 330 frames: by then its drifting cloud and flying bird have changed the
// backdrop layer under them many times over and the layer has come up for renewal.
struct Case {
  int stage;
  int framesBefore;
};
class StageDrawing : public ::testing::TestWithParam<Case> {};

TEST_P(StageDrawing, RedrawingTheDamageGivesTheFullRedrawsPixels) {
  Harness h;
  GameSettings::STAGE_NO(GetParam().stage);
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  auto* rs = h.engine().GetSystem<eng::RenderSystem>();
  ASSERT_NE(rs, nullptr);
  rs->drawEveryFrame(true);
  h.Frames(GetParam().framesBefore);
  // A shot: the bow draws and turns, the arrow flies, captives swing, labels change.
  h.Press(300, 420);
  h.Frames(2);
  h.Drag(300, 420, 180, 470, 12);
  int64_t smallest = int64_t{1280} * 720;
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 9; ++i) {
      h.Frames(1);
      smallest = std::min(smallest, rs->lastDrawnPixels());
    }
    ASSERT_NE(rs->surface(), nullptr);
    const auto kept = Pixels(rs->surface());
    rs->redrawOnlyDamage(false);
    rs->DrawFrame();
    rs->redrawOnlyDamage(true);
    EXPECT_EQ(Differing(kept, Pixels(rs->surface())), 0u) << "after " << (round + 1) * 9 << " frames of the shot";
  }
  // And the damage was really all that was drawn on some frames.
  EXPECT_LT(smallest, int64_t{1280} * 720 / 4);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageDrawing, ::testing::Values(Case{10, 30}, Case{16, 30}, Case{20, 330}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return "Stage" + std::to_string(p.param.stage);
                         });

}  // namespace
}  // namespace tav::test
