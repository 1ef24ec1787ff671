// The stage solver's time per stage: one benchmark per "Lv N" scene, each iteration a whole
// solve (a first look, one forked trial per candidate shot until a win, a fresh replay of the
// script found). The trials run in child processes, whose CPU time the CPU column leaves out:
// read the wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/autoplay.h"
#include "platform/core/log.h"

namespace {

void BM_SolveStage(benchmark::State& state) {
  const int stage = static_cast<int>(state.range(0));
  int trials = 0;
  size_t arrows = 0;
  bool won = true;
  for (auto _ : state) {
    const tav::app::SolveResult r = tav::app::SolveStage(stage);
    trials = r.simulations;
    arrows = r.shots.size();
    won = won && r.won;
    benchmark::DoNotOptimize(r.script.data());
  }
  state.counters["trials"] = trials;
  state.counters["arrows"] = static_cast<double>(arrows);
  if (!won) state.SkipWithError("the stage was not won");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::log::SetConsole(false);
  for (int stage : tav::app::StageScenes())
    benchmark::RegisterBenchmark(("BM_SolveStage/Lv " + std::to_string(stage)).c_str(), BM_SolveStage)
        ->Arg(stage)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
