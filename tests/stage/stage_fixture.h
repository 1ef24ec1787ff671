#pragma once
// Scene tests of the stage objects: the level fixture's controller and stage scenes, with
// ground to stand on and helpers to find the objects a template made.
#include <string>

#include "level/level_fixture.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody2d.h"

namespace tav::test {

class StageFixture : public LevelFixture {
 protected:
  /// A static floor whose top is at y = `top`.
  static std::string Floor(float top = -3.3f) {
    return R"({"name": "Floor", "tag": "Ground", "static": true, "position": [0, )" + std::to_string(top - 0.5f) +
           R"(], "components": [{"type": "BoxCollider2D", "size": [30, 1]}]})";
  }

  template <class T>
  [[nodiscard]] T* Get(const char* path) const {
    eng::GameObject* go = h.Find(path);
    return go ? go->GetComponent<T>() : nullptr;
  }
  [[nodiscard]] eng::Vec2 Pos(const char* path) const {
    eng::GameObject* go = h.Find(path);
    return go ? go->transform().position() : eng::Vec2{1e9f, 1e9f};
  }
  [[nodiscard]] eng::Vec2 Velocity(const char* path) const {
    auto* rb = Get<eng::Rigidbody2D>(path);
    return rb ? rb->velocity() : eng::Vec2{1e9f, 1e9f};
  }
  [[nodiscard]] bool Gone(const char* path) const { return h.Find(path) == nullptr; }
  [[nodiscard]] bool Shown(const char* path) const {
    eng::GameObject* go = h.Find(path);
    return go && go->activeInHierarchy();
  }
  /// Objects named `name` anywhere below StageData (effects are placed there).
  [[nodiscard]] int CountUnderStage(std::string_view name) const {
    eng::GameObject* data = h.Find("StageData");
    int n = 0;
    if (!data) return 0;
    for (eng::Transform* t : data->transform().children()) n += t->gameObject()->name() == name;
    return n;
  }
};

}  // namespace tav::test
