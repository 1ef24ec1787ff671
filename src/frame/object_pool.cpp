/*
 * Hands out copies of a template by scanning a list for one that is switched off, and makes
 * another when the scan finds none. A copy's own active flag is the sole record of use, so
 * switching it off by any route gives it back. The list holds references instead of pointers, so a
 * copy destroyed elsewhere reads as null and can be dropped.
 */
#include "frame/object_pool.h"

#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/ui/sprite_animation.h"
#include "platform/ui/tween.h"

namespace tav {

void ObjectPool::Init(eng::GameObject* baseObj, int nCount, eng::Transform* parent) {
  if (!baseObj) {
    eng::log::error("Cannot instantiate null object!");
    return;
  }
  templateObject = baseObj->ref();
  _parent = parent ? parent->gameObject()->ref() : eng::ObjectRef();
  // A second Init forgets the earlier copies without destroying them.
  _objectList.clear();
  for (int i = 0; i < nCount; ++i)
    if (eng::GameObject* copy = MakeCopy()) copy->SetActive(false);
}

eng::GameObject* ObjectPool::MakeCopy() {
  eng::GameObject* base = templateObject.Get();
  if (!base) return nullptr;
  eng::GameObject* parentObj = _parent.Get();
  eng::GameObject* copy = eng::Instantiate(base, base->transform().position(), base->transform().rotation(),
                                           parentObj ? &parentObj->transform() : nullptr);
  if (copy) _objectList.push_back(copy->ref());
  return copy;
}

eng::GameObject* ObjectPool::GetNextObject() {
  // Dead references go first, so the loop below can use Get() without a null test.
  std::erase_if(_objectList, [](const eng::ObjectRef& r) { return !r.Get(); });
  for (const eng::ObjectRef& r : _objectList) {
    eng::GameObject* go = r.Get();
    if (!go->activeSelf()) {
      go->SetActive(true);
      return go;
    }
  }
  eng::GameObject* copy = MakeCopy();
  if (!copy) {
    eng::log::error("# object pool: the template is gone; no copy can be made");
    return nullptr;
  }
  copy->SetActive(true);
  return copy;
}

void ObjectPool::freeObject(eng::GameObject* obj) {
  if (obj) obj->SetActive(false);
}

void ObjectPool::ClearAllInstance() {
  for (eng::GameObject* go : GetItemEnumerator()) go->SetActive(false);
}

void ObjectPool::DisableAllInstance() {
  for (eng::GameObject* go : GetItemEnumerator()) {
    for (eng::UITweener* t : go->GetComponents<eng::UITweener>()) t->enabled(false);
    for (eng::UISpriteAnimation* a : go->GetComponents<eng::UISpriteAnimation>()) a->enabled(false);
  }
}

// The result is a separate list, so callers can switch copies on or off while walking it, even if
// that makes the pool grow.
std::vector<eng::GameObject*> ObjectPool::GetItemEnumerator() {
  std::vector<eng::GameObject*> out;
  out.reserve(_objectList.size());
  for (const eng::ObjectRef& r : _objectList)
    if (eng::GameObject* go = r.Get()) out.push_back(go);
  return out;
}

}  // namespace tav
