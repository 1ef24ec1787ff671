// Frame drawing with SDL's software renderer at 1280 x 720: 500 stage sprites and 100 labels.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "opaque_copy.h"

#include "platform/core/engine.h"
#include "platform/core/screen.h"
#include "platform/core/system_registry.h"
#include "platform/render/camera.h"
#include "platform/render/render_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/label.h"
#include "platform/ui/widget.h"

namespace {

// Builds one fixed picture of sprites and labels and times drawing it with different amounts of
// change between frames. The constructor sets up the screen, systems, cameras and objects, then
// draws once, so the timed loops start with that first draw behind them. The benchmarks call the
// render system directly rather than running engine frames, which keeps component updates out of
// the figures. Two of them also report how often text was rasterised, from the canvas's running
// count.
struct Scene {
  eng::Engine engine;
  eng::RenderSystem* rs = nullptr;
  std::vector<eng::UILabel*> labels;

  Scene() {
    // The driver and the screen size are set before the systems are created, so no real display is
    // needed.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    eng::Screen::SetSize(1280, 720);
    eng::CreateRegisteredSystems(engine);
    engine.MakeCurrent();
    engine.CreateScene("Bench");
    rs = engine.GetSystem<eng::RenderSystem>();
    eng::GameObject::Create("Main Camera")->AddComponent<eng::Camera>();
    auto* ui = eng::GameObject::Create("UI Camera")->AddComponent<eng::Camera>();
    ui->isUI = true;
    // Half of the 720 screen height; the label grid below stays within 640 units sideways and 360
    // up or down.
    ui->orthographicSize = 360;
    ui->depth = 1;
    const char* art[] = {"stage/wood_block", "stage/stone_block", "stage/bomb", "stage/fruit_apple",
                         "stage/balloon_red"};
    // A grid of 25 columns and 20 rows: sprite 499 lands in column 24, row 19, at (7.5, 3.98).
    // Angles cycle through 0, 15, 30 and 45 degrees.
    for (int i = 0; i < 500; ++i) {
      auto* go = eng::GameObject::Create("Sprite");
      go->transform().position(
          {-7.5f + static_cast<float>(i % 25) * 0.625f, -4.0f + static_cast<float>(i / 25) * 0.42f});
      go->transform().localRotation(static_cast<float>(i % 4) * 15.0f);
      go->transform().localScale({0.6f, 0.6f});
      go->AddComponent<eng::SpriteRenderer>()->sprite(art[i % 5]);
    }
    auto* root = eng::GameObject::Create("UI");
    root->AddComponent<eng::UIRoot>();
    for (int i = 0; i < 100; ++i) {
      auto* go = eng::GameObject::Create("Label");
      go->transform().SetParent(&root->transform(), false);
      go->transform().localPosition(
          {-560.0f + static_cast<float>(i % 10) * 125.0f, -300.0f + static_cast<float>(i / 10) * 64.0f});
      auto* l = go->AddComponent<eng::UILabel>();
      // The number differs for every label, from 0 to 3663, so no two share a text.
      l->text(fmt::format("Gold {:>5}", i * 37));
      l->fontSize(22);
      labels.push_back(l);
    }
    rs->DrawFrame();  // rasterise everything once
  }
};

void BM_Frame500Sprites100Labels(benchmark::State& state) {
  Scene s;
  // Read after the constructor's draw, so its rasterising is left out of the average.
  const uint64_t before = s.rs->canvas()->textRasterCount();
  for (auto _ : state) s.rs->DrawFrame();
  state.counters["text_rasters_per_frame"] = benchmark::Counter(
      static_cast<double>(s.rs->canvas()->textRasterCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Frame500Sprites100Labels)->Unit(benchmark::kMillisecond);

// One label's text changes every frame (a countdown): only that one is rasterised again.
void BM_FrameOneLabelChanging(benchmark::State& state) {
  Scene s;
  const uint64_t before = s.rs->canvas()->textRasterCount();
  int n = 0;
  for (auto _ : state) {
    // The counter grows before each draw, so no frame repeats the previous text.
    s.labels[0]->text(fmt::format("Time {}", ++n));
    s.rs->DrawFrame();
  }
  state.counters["text_rasters_per_frame"] = benchmark::Counter(
      static_cast<double>(s.rs->canvas()->textRasterCount() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameOneLabelChanging)->Unit(benchmark::kMillisecond);

// Reported in microseconds while the frames use milliseconds: 500 here equals 0.5 there.
BENCHMARK(BM_OpaqueFullScreenCopy)->Unit(benchmark::kMicrosecond);

// Every frame drawn whole, as a GPU window would: the cost the damage tracking saves.
void BM_Frame500Sprites100LabelsWhole(benchmark::State& state) {
  Scene s;
  s.rs->redrawOnlyDamage(false);
  for (auto _ : state) s.rs->DrawFrame();
}
BENCHMARK(BM_Frame500Sprites100LabelsWhole)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
