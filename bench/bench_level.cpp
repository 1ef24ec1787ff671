// The level game's costs: loading a stage's layout beside "LevelGame", one frame of play in the
// heaviest stage (the most objects), drawn as a window would draw it, and a bonus-game frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "opaque_copy.h"

#include "app/app.h"
#include "base/game_settings.h"
#include "frame/global.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_system.h"

namespace {

struct LevelRun {
  explicit LevelRun(int stage) {
    dir = std::filesystem::temp_directory_path() / ("tavrin-bench-level-" + std::to_string(::getpid()));
    tav::app::Options o;
    o.headless = true;
    o.dataDir = dir;
    rt = std::make_unique<tav::app::Runtime>(o);
    rt->engine().MakeCurrent();
    tav::Global::instance()->CheckInitSetting();
    tav::GameSettings::STAGE_NO(stage);
    rt->engine().LoadSceneNow("LevelGame", eng::LoadSceneMode::Single);
    for (int i = 0; i < 30; ++i) rt->Frame();  // the stage loads beside and play starts
  }
  ~LevelRun() {
    rt.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::filesystem::path dir;
  std::unique_ptr<tav::app::Runtime> rt;
};

void BM_LoadStageBeside(benchmark::State& state) {
  LevelRun run(1);
  eng::Engine& e = run.rt->engine();
  const std::string name = "Lv " + std::to_string(state.range(0));
  for (auto _ : state) {
    e.LoadSceneNow(name, eng::LoadSceneMode::Additive);
    state.PauseTiming();
    e.UnloadSceneNow(name);
    run.rt->Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadStageBeside)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// Stage 10 has the most captives and ropes. With drawing on, the frame is what a window pays.
void BM_PlayFrame(benchmark::State& state) {
  LevelRun run(static_cast<int>(state.range(0)));
  auto* render = run.rt->engine().GetSystem<eng::RenderSystem>();
  if (render && state.range(1)) render->drawEveryFrame(true);
  if (render && state.range(2)) render->redrawOnlyDamage(false);
  int64_t drawn = 0;
  for (auto _ : state) {
    run.rt->Frame();
    if (render) drawn += render->lastDrawnPixels();
  }
  state.counters["objects"] = static_cast<double>(run.rt->engine().objectCount());
  if (state.range(1))
    state.counters["drawn_px_per_frame"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
// Stages 17 and 20 carry the most stage objects (crates, launchers, animals, two captives).
// Arguments: stage, drawn, drawn whole every frame (as on a GPU).
BENCHMARK(BM_PlayFrame)
    ->Args({10, 0, 0})
    ->Args({10, 1, 0})
    ->Args({10, 1, 1})
    ->Args({17, 0, 0})
    ->Args({20, 0, 0})
    ->Unit(benchmark::kMicrosecond);

// What a drawn frame is weighed against.
BENCHMARK(BM_OpaqueFullScreenCopy)->Unit(benchmark::kMicrosecond);

// A frame of the bonus game in the thick of its last row, several volleys in the air; with the
// second argument set the bow also shoots once a second. Compare with BM_PlayFrame (no arrow in
// the air): a bonus frame should cost no more than a stage's.
void BM_BonusFrame(benchmark::State& state) {
  LevelRun run(1);
  tav::GameSettings::BONUS_STAGE_NO(18);
  run.rt->engine().LoadSceneNow("BonusGame", eng::LoadSceneMode::Single);
  auto* render = run.rt->engine().GetSystem<eng::RenderSystem>();
  if (render && state.range(0)) render->drawEveryFrame(true);
  // Past the countdown and a few volleys.
  const auto shoot = [&](int i) {
    if (!state.range(1)) return;
    if (i % 60 == 0) run.rt->Press(700, 300);
    if (i % 60 == 5) run.rt->Move(560, 330 - static_cast<float>(i % 240) / 4);
    if (i % 60 == 10) run.rt->Release();
  };
  for (int i = 0; i < 60 * 9; ++i) {
    shoot(i);
    run.rt->Frame();
  }
  int i = 0;
  for (auto _ : state) {
    shoot(i++);
    run.rt->Frame();
  }
  state.counters["objects"] = static_cast<double>(run.rt->engine().objectCount());
}
// 600 frames (10 s) keep the measurement inside the stream, before the result panel.
BENCHMARK(BM_BonusFrame)->Args({0, 0})->Args({0, 1})->Args({1, 1})->Iterations(600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::log::SetConsole(false);
  // TAVRIN_BENCH_ALL_STAGES=1 adds the undrawn frame of every stage, to find the heaviest; a
  // larger number times that many frames from the start of play, so that two builds time the
  // very same frames (a stage changes as it plays: captives weaken, panels open).
  if (const char* all = std::getenv("TAVRIN_BENCH_ALL_STAGES"); all && std::atoi(all) > 0) {
    auto* b = benchmark::RegisterBenchmark("BM_PlayFrameUndrawn", BM_PlayFrame)->Unit(benchmark::kMicrosecond);
    if (const int frames = std::atoi(all); frames > 1) b->Iterations(frames);
    for (int stage = 1; stage <= tav::GameSettings::MAX_LEVEL; ++stage) b->Args({stage, 0, 0});
  }
  // --all_stages adds a drawn frame of every stage, to find the heaviest (a long run, so off
  // by default).
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--all_stages") {
      for (int stage = 1; stage <= tav::GameSettings::MAX_LEVEL; ++stage)
        benchmark::RegisterBenchmark("BM_PlayFrame", BM_PlayFrame)
            ->Args({stage, 1, 0})
            ->Iterations(600)  // the same ten seconds of every stage, whatever the machine's speed
            ->Unit(benchmark::kMicrosecond);
      std::copy(argv + i + 1, argv + argc, argv + i);
      --argc;
      break;
    }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
