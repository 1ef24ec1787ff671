#pragma once
// Scene tests of the level game: a controller scene with the real bow and a stage scene
// "Lv 99" built from text around the stage record, opened together as the game opens a stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level/arrow.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"
#include "platform/core/game_object.h"
#include "platform/core/scene_loader.h"
#include "platform/physics/rigidbody2d.h"
#include "support/harness.h"

namespace tav::test {

class LevelFixture : public ::testing::Test {
 protected:
  struct StageSpec {
    std::string content;  // JSON objects placed under StageData, comma separated
    int arrows = 3;
    int saveCnt = 1;
  };

  LevelFixture() {
    m_stopSub = eng::EventSubscription(Arrow::ActionArrowStopped,
                                       Arrow::ActionArrowStopped.Subscribe([this](float v) { stops.push_back(v); }));
  }

  /// Opens the controller scene and the stage, and runs until play has started.
  void Open(const StageSpec& spec) {
    eng::Scene* own = Build("LevelTest", R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
      {"template": "Bow", "name": "Bow"},
      {"name": "LevelGame", "components": [{"type": "LevelGame", "BOW": "Bow"}]}]})");
    Build("Lv 99",
          R"({"objects": [{"name": "StageData", "components": [{"type": "LevelStage", "nSaveCnt": )" +
              std::to_string(spec.saveCnt) + R"(, "nArrowCnt": )" + std::to_string(spec.arrows) +
              R"(, "transBowPos": "StageData/BowPos"}], "children": [{"name": "BowPos", "position": [-6, -1]})" +
              (spec.content.empty() ? "" : ", " + spec.content) + "]}]}");
    h.engine().SetActiveScene(own);
    ASSERT_TRUE(h.RunUntil([this] { return game() && game()->IS_PLAYING(); }, 2.0));
  }

  /// A fresh copy of the arrow template at `pos`, turned `rotation` degrees, fired with `force`.
  Arrow* Shoot(eng::Vec2 pos, float rotation, float force = 900) {
    eng::GameObject* go = eng::Instantiate(eng::TemplateRef("Arrow"), pos, rotation);
    EXPECT_NE(go, nullptr);
    Arrow* arrow = go ? go->GetComponent<Arrow>() : nullptr;
    if (arrow) arrow->Fire(force, false);
    return arrow;
  }

  [[nodiscard]] LevelGame* game() const { return eng::FindObjectOfType<LevelGame>(); }
  [[nodiscard]] BowControl* bow() const { return eng::FindObjectOfType<BowControl>(); }
  [[nodiscard]] Victim* victim(const char* path) const {
    eng::GameObject* go = h.Find(path);
    return go ? go->GetComponent<Victim>() : nullptr;
  }

  Harness h;
  std::vector<float> stops;

 private:
  eng::Scene* Build(const std::string& name, const std::string& json) {
    eng::Scene* scene = h.engine().CreateScene(name);
    std::vector<eng::GameObject*> roots;
    std::string error;
    eng::Scene* prev = eng::EngineDetail::BeginBuild(h.engine(), scene);
    const bool ok = eng::SceneLoader::BuildSceneFromText(json, name + ".json", roots, &error);
    eng::EngineDetail::EndBuild(h.engine(), prev);
    EXPECT_TRUE(ok) << error;
    for (auto* r : roots) eng::SceneLoader::Wake(r);
    return scene;
  }

  eng::EventSubscription m_stopSub;
};

}  // namespace tav::test
