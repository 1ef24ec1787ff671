// Costs of the frame loop and of copying templates.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/scene_loader.h"

namespace {

// Times an engine frame with no objects, a frame with many updating components, and the
// instantiation of a template holding twenty objects. Every benchmark builds its own engine and
// scene before its timed loop. Spinner is the shared workload: its update is a single addition, so
// the figures show mostly the engine's overhead.
class Spinner : public eng::Component {
  ENG_COMPONENT(Spinner)
 public:
  void Update() override { angle += 1.0f; }
  float angle = 0;
  template <class V>
  void Fields(V& v) {
    v("angle", angle);
  }
};
// The templates below name this component by the string "Spinner" in their JSON.
ENG_REGISTER_COMPONENT(Spinner);

void BM_EmptyFrame(benchmark::State& state) {
  eng::Engine engine;
  engine.CreateScene("Bench");
  for (auto _ : state) engine.Frame();
}
BENCHMARK(BM_EmptyFrame);

// One frame with N objects each carrying one updating component; reported per component too.
void BM_FrameWithUpdaters(benchmark::State& state) {
  eng::Engine engine;
  engine.CreateScene("Bench");
  const auto n = static_cast<int>(state.range(0));
  for (int i = 0; i < n; ++i) eng::GameObject::Create("o")->AddComponent<Spinner>();
  engine.Frame();  // everything started
  for (auto _ : state) engine.Frame();
  // Rate plus invert gives elapsed time divided by iterations times n, in seconds: 1000 frames of
  // 10000 components in 0.1 s give 1e-8, or 10 ns.
  state.counters["ns_per_component"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithUpdaters)->Arg(10000);

void BM_Instantiate20(benchmark::State& state) {
  eng::Engine engine;
  engine.CreateScene("Bench");
  nlohmann::json root = {{"name", "Root"}, {"components", {{{"type", "Spinner"}}}}};
  // Nineteen children plus the root make 20 objects.
  for (int i = 0; i < 19; ++i)
    root["children"].push_back({{"name", "Part_" + std::to_string(i)},
                                {"position", {i * 0.5, 1.0}},
                                {"components", {{{"type", "Spinner"}, {"angle", i}}}}});
  eng::SceneLoader::DefineTemplate("Bench20", root.dump());
  const eng::TemplateRef tpl("Bench20");
  for (auto _ : state) {
    eng::GameObject* go = eng::Instantiate(tpl, {1, 2});
    benchmark::DoNotOptimize(go);
    // Removal and the frame after it stay untimed, and copies don't pile up between iterations.
    state.PauseTiming();
    eng::DestroyImmediate(go);
    engine.Frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Instantiate20);

}  // namespace

BENCHMARK_MAIN();
