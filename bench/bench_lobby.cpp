// The lobby's costs: loading the scene with its 108 stage slots, and one frame with the stage
// panel open (the clipped strip of six pages), drawn as a window would draw it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/app.h"
#include "frame/global.h"
#include "lobby/lobby_manager.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/render/render_system.h"

namespace {

struct LobbyRun {
  LobbyRun() {
    dir = std::filesystem::temp_directory_path() / ("tavrin-bench-lobby-" + std::to_string(::getpid()));
    tav::app::Options o;
    o.headless = true;
    o.dataDir = dir;
    rt = std::make_unique<tav::app::Runtime>(o);
    rt->engine().MakeCurrent();
    tav::Global::instance()->CheckInitSetting();
    Load();
  }
  ~LobbyRun() {
    rt.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void Load() {
    rt->engine().LoadSceneNow("Lobby", eng::LoadSceneMode::Single);
    for (int i = 0; i < 3; ++i) rt->Frame();
  }
  std::filesystem::path dir;
  std::unique_ptr<tav::app::Runtime> rt;
};

void BM_LoadLobby(benchmark::State& state) {
  LobbyRun run;
  for (auto _ : state) run.rt->engine().LoadSceneNow("Lobby", eng::LoadSceneMode::Single);
  state.counters["objects"] = static_cast<double>(run.rt->engine().objectCount());
}
BENCHMARK(BM_LoadLobby)->Unit(benchmark::kMillisecond);

// Arg: 0 the lobby alone, 1 with the stage panel open.
void BM_LobbyFrame(benchmark::State& state) {
  LobbyRun run;
  if (state.range(0)) tav::LobbyManager::existing()->OnClickPlayChallenge();
  if (auto* render = run.rt->engine().GetSystem<eng::RenderSystem>()) render->drawEveryFrame(true);
  for (auto _ : state) run.rt->Frame();
}
BENCHMARK(BM_LobbyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::log::SetConsole(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
