// Costs of the sound cache (what a first start pays, and what every later start pays to find the
// clips in place) and of the silent voices headless runs keep.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/audio/sound_bank.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace {

namespace fs = std::filesystem;

fs::path BenchFolder(const std::string& name) {
  return fs::temp_directory_path() / ("tavrin-bench-audio-" + std::to_string(::getpid()) + "-" + name);
}

// Every clip rendered and written into an empty folder: the first start of the game.
void BM_RenderAllClipsIntoFreshFolder(benchmark::State& state) {
  const fs::path folder = BenchFolder("fresh");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder);
    state.ResumeTiming();
    const auto report = eng::SoundBank::writeCache(folder);
    if (report.written == 0 || report.failed != 0) state.SkipWithError("the cache was not written");
  }
  fs::remove_all(folder);
  state.counters["clips"] = static_cast<double>(eng::SoundBank::clipNames().size());
}
BENCHMARK(BM_RenderAllClipsIntoFreshFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every clip already in place: what each later start pays.
void BM_CacheCheckAllPresent(benchmark::State& state) {
  const fs::path folder = BenchFolder("full");
  (void)eng::SoundBank::writeCache(folder);
  for (auto _ : state) {
    const auto report = eng::SoundBank::writeCache(folder);
    if (report.written != 0) state.SkipWithError("a present clip was made again");
    benchmark::DoNotOptimize(report.kept);
  }
  fs::remove_all(folder);
}
BENCHMARK(BM_CacheCheckAllPresent)->Unit(benchmark::kMicrosecond);

// One headless frame with N looping sources playing silently.
void BM_FrameWithSilentSources(benchmark::State& state) {
  eng::Engine engine;
  engine.CreateScene("Bench");
  engine.AddSystem(std::make_unique<eng::AudioSystem>(engine));
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) {
    auto* s = eng::GameObject::Create("s")->AddComponent<eng::AudioSource>();
    s->clip("ENV_WIND_LOOP");
    s->loop(true);
    s->Play();
  }
  for (auto _ : state) engine.Frame();
}
BENCHMARK(BM_FrameWithSilentSources)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
