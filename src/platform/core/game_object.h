#pragma once
// GameObject: a named, tagged node of a scene with a Transform and components. Objects are
// owned by their scene (or by the persistent set after DontDestroyOnLoad); reach them later
// through ObjectRef, never through a pointer kept past the frame.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"

namespace eng {

class Scene;

class GameObject {
 public:
  /// A new active object at the root of the active scene (or of the scene being built).
  static GameObject* Create(std::string name = "GameObject");

  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  [[nodiscard]] const std::string& name() const { return m_name; }
  void name(std::string n) { m_name = std::move(n); }
  [[nodiscard]] const std::string& tag() const { return m_tag; }
  void tag(std::string t) { m_tag = std::move(t); }
  [[nodiscard]] bool CompareTag(std::string_view t) const { return m_tag == t; }
  [[nodiscard]] int layer() const { return m_layer; }
  void layer(int l) { m_layer = l; }
  [[nodiscard]] bool isStatic() const { return m_isStatic; }
  void isStatic(bool s) { m_isStatic = s; }

  [[nodiscard]] bool activeSelf() const { return m_activeSelf; }
  [[nodiscard]] bool activeInHierarchy() const { return m_activeInHierarchy; }
  void SetActive(bool on);

  [[nodiscard]] Transform& transform() { return m_transform; }
  [[nodiscard]] const Transform& transform() const { return m_transform; }
  [[nodiscard]] Scene* scene() const { return m_scene; }
  [[nodiscard]] HandleId handleId() const { return m_id; }
  [[nodiscard]] ObjectRef ref() const { return ObjectRef(this); }
  /// "Root/Child/Grandchild".
  [[nodiscard]] std::string path() const;
  /// True once Destroy was called (the object still exists until the end of the frame).
  [[nodiscard]] bool destroyPending() const { return m_destroyPending; }

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  /// Adds an already-made component (used by the data loaders).
  Component* Attach(std::unique_ptr<Component> c, bool runLifecycle = true);
  template <class T>
  [[nodiscard]] T* GetComponent() const {
    for (auto& c : m_components)
      if (!c->m_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
      if (!c->m_destroyed)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
    if (includeInactive || m_activeInHierarchy)
      if (T* t = GetComponent<T>()) return t;
    for (Transform* ch : m_transform.children())
      if (T* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  [[nodiscard]] T* GetComponentInParent() const {
    for (const Transform* t = &m_transform; t; t = t->parent())
      if (T* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
  }
  [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return m_components; }
  [[nodiscard]] Component* GetComponentByName(std::string_view typeName) const;

  /// Calls the by-name method on every component that has it; no error when none has.
  void SendMessage(std::string_view method, std::any arg = {});
  /// The same on this object and every descendant.
  void BroadcastMessage(std::string_view method, std::any arg = {});

  // Finding, over every loaded scene and the persistent set, active objects only (as the game
  // expects of a find by name); paths "A/B" start at a root.
  [[nodiscard]] static GameObject* Find(std::string_view nameOrPath);
  [[nodiscard]] static GameObject* FindWithTag(std::string_view tag);
  [[nodiscard]] static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

 private:
  friend class Engine;
  friend class Transform;
  friend class Component;
  explicit GameObject(std::string name);
  ~GameObject();
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (includeInactive || m_activeInHierarchy)
      for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* ch : m_transform.children()) ch->gameObject()->CollectInChildren<T>(out, includeInactive);
  }

  std::string m_name;
  std::string m_tag = "Untagged";
  int m_layer = 0;
  bool m_isStatic = false;
  bool m_activeSelf = true;
  bool m_activeInHierarchy = true;
  bool m_destroyPending = false;
  bool m_dead = false;
  Transform m_transform;
  std::vector<std::unique_ptr<Component>> m_components;
  Scene* m_scene = nullptr;
  HandleId m_id;
};

template <class T>
T* Component::GetComponent() const {
  return m_go ? m_go->GetComponent<T>() : nullptr;
}

/// Destroys the object (and its children) at the end of this frame, or after `delay` seconds.
void Destroy(GameObject* go, float delaySeconds = 0.0f);
void Destroy(Component* c);
/// Destroys now: callbacks run at once and handles die at once; memory goes at a safe point.
void DestroyImmediate(GameObject* go);
void DestroyImmediate(Component* c);
/// Keeps a root object (or the root of the given object) across scene loads.
void DontDestroyOnLoad(GameObject* go);

/// First component of type T on an active object over the loaded scenes, in creation order.
template <class T>
[[nodiscard]] T* FindObjectOfType(bool includeInactive = false);
template <class T>
[[nodiscard]] std::vector<T*> FindObjectsOfType(bool includeInactive = false);

namespace detail {
void ForEachLiveObject(const std::function<bool(GameObject*)>& visit);
}

template <class T>
T* FindObjectOfType(bool includeInactive) {
  T* found = nullptr;
  detail::ForEachLiveObject([&](GameObject* go) {
    if (!includeInactive && !go->activeInHierarchy()) return true;
    for (auto& c : go->components()) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) {
        found = t;
        return false;
      }
    }
    return true;
  });
  return found;
}

template <class T>
std::vector<T*> FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  detail::ForEachLiveObject([&](GameObject* go) {
    if (includeInactive || go->activeInHierarchy())
      for (auto& c : go->components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyPending()) out.push_back(t);
    return true;
  });
  return out;
}

}  // namespace eng
