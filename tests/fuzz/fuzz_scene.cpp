// Scenes and templates: any text must build or be refused with a message, nothing left behind.
#include "fuzz.h"
#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"
#include "platform/core/scene_loader.h"

namespace {

eng::Engine& FuzzEngine() {
  static eng::Engine* engine = [] {
    tav::fuzz::Quiet();
    auto* e = new eng::Engine();
    e->CreateScene("Fuzz");
    return e;
  }();
  engine->MakeCurrent();
  return *engine;
}

void Build(eng::Engine& engine, std::string_view text) {
  std::vector<eng::GameObject*> roots;
  std::string error;
  eng::Scene* prev = eng::EngineDetail::BeginBuild(engine, engine.activeScene());
  const bool ok = eng::SceneLoader::BuildSceneFromText(text, "scenes/Fuzz.json", roots, &error);
  eng::EngineDetail::EndBuild(engine, prev);
  tav::fuzz::Expect(ok || !error.empty(), "a refused scene must say why");
  for (eng::GameObject* go : roots)
    if (eng::ObjectRef(go).IsValid()) eng::DestroyImmediate(go);
}

}  // namespace

TAVRIN_FUZZ_TARGET(scene) {
  eng::Engine& engine = FuzzEngine();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // As a scene, and as a template placed (with overrides) by a scene.
  Build(engine, text);
  try {
    eng::SceneLoader::DefineTemplate("FuzzTemplate", text);
    Build(engine, R"({"objects": [{"template": "FuzzTemplate", "name": "Copy"}]})");
  } catch (const eng::DataError&) {
  }
  engine.Frame();
  tav::fuzz::Expect(engine.objectCount() == 0, "objects were left behind");
  return 0;
}
