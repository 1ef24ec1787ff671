#pragma once
// The engine's bookkeeping hooks, for the parts of the engine that keep its tables true:
// GameObject, Component, Transform, the loaders and the systems that walk every object. Game
// code has no business here; it goes through GameObject, Component and the facades.
#include <functional>
#include <string>
#include <utility>

#include "platform/core/engine.h"

namespace eng {

class EngineDetail {
 public:
  static GameObject* NewObject(Engine& e, std::string name, Scene* scene) {
    return e.NewObject(std::move(name), scene);
  }
  static void RegisterComponent(Engine& e, Component* c) { e.RegisterComponent(c); }
  static void ComponentEnabledChanged(Engine& e, Component* c, bool enabled) { e.ComponentEnabledChanged(c, enabled); }
  static void ActivationChanged(Engine& e, GameObject* go) { e.ActivationChanged(go); }
  static void WakeComponent(Engine& e, Component* c) { e.WakeComponent(c); }
  static void DestroyObjectNow(Engine& e, GameObject* go) { e.DestroyObjectNow(go); }
  static void DestroyComponentNow(Engine& e, Component* c) { e.DestroyComponentNow(c); }
  static void QueueDestroy(Engine& e, GameObject* go, float delay) { e.QueueDestroy(go, delay); }
  static void QueueDestroy(Engine& e, Component* c) { e.QueueDestroy(c); }
  static void MoveToPersistent(Engine& e, GameObject* go) { e.MoveToPersistent(go); }
  static void Schedule(Engine& e, Component* c) { e.Schedule(c); }
  static void ResumeRoutine(Engine& e, RoutineState& r) { e.ResumeRoutine(r); }
  static void ForEachObject(Engine& e, const std::function<bool(GameObject*)>& visit) { e.ForEachObject(visit); }
  static GameObject* ResolveObject(const Engine& e, HandleId id) { return e.ResolveObject(id); }
  static Component* ResolveComponent(const Engine& e, HandleId id) { return e.ResolveComponent(id); }
  /// While building, new objects go to `target` (null: the active scene) and no lifecycle
  /// callback runs; the loader wakes the finished tree. Returns the target to restore.
  static Scene* BeginBuild(Engine& e, Scene* target) { return e.BeginBuild(target); }
  static void EndBuild(Engine& e, Scene* prev) { e.EndBuild(prev); }
  static void QueueSceneOp(Engine& e, std::string name, LoadSceneMode mode, bool unload, AsyncHandle op) {
    e.QueueSceneOp(std::move(name), mode, unload, std::move(op));
  }
};

}  // namespace eng
