#pragma once
// Copies of a template object kept for reuse: a copy that is switched off is free. The pool
// never shrinks; copies destroyed from outside (a scene change) are forgotten.
#include <vector>

#include "platform/core/game_object.h"

namespace tav {

class ObjectPool {
 public:
  ObjectPool() = default;
  ObjectPool(eng::GameObject* baseObj, int nCount, eng::Transform* parent = nullptr) { Init(baseObj, nCount, parent); }

  // Makes nCount switched-off copies at the template's pose under parent. Without a template
  // the pool stays unusable (logged).
  void Init(eng::GameObject* baseObj, int nCount, eng::Transform* parent = nullptr);
  // The first free copy, or a new one when all are in use; switched on. Null when unusable.
  eng::GameObject* GetNextObject();
  void freeObject(eng::GameObject* obj);
  void ClearAllInstance();
  // Switches off the animations (tweens and frame animations) of every copy; the copies stay on.
  void DisableAllInstance();
  // Every live copy in creation order.
  [[nodiscard]] std::vector<eng::GameObject*> GetItemEnumerator();
  [[nodiscard]] bool usable() const { return templateObject.IsValid(); }

 private:
  eng::GameObject* MakeCopy();

  eng::ObjectRef templateObject;
  std::vector<eng::ObjectRef> _objectList;
  eng::ObjectRef _parent;
};

}  // namespace tav
