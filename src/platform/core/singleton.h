#pragma once
// The manager base. T::instance() is the only way managers reach one another:
//   1. the registered instance, if it still lives;
//   2. else a T found in the loaded scenes;
//   3. else a new object "Singleton " + T's name carrying a new T, kept across scene changes
//      while the app runs.
// A T registers itself when it wakes, if none is registered yet (a second copy does not replace
// the first). A T whose class has its own Awake and does not call Singleton<T>::Awake() is not
// registered there and is found by the search of step 2. Quitting clears the registration.
#include <string>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace eng {

namespace detail {
/// Remembers how to clear a singleton's registration; the engine clears them all on quit.
void RegisterSingletonClear(void (*clear)());
void ClearSingletons();
}  // namespace detail

template <class T>
class Singleton : public Component {
 public:
  [[nodiscard]] static T* instance() {
    if (T* t = s_instance.Get(); t && !t->destroyPending()) return t;
    detail::RegisterSingletonClear(&Singleton<T>::DestroyInstance);
    if (T* found = FindObjectOfType<T>()) {
      s_instance = Ref<T>(found);
      return found;
    }
    Engine* e = Engine::current();
    if (!e) return nullptr;
    GameObject* go = GameObject::Create("Singleton " + std::string(T::kTypeName));
    T* made = go->AddComponent<T>();
    if (!e->quitRequested()) DontDestroyOnLoad(go);
    s_instance = Ref<T>(made);
    return made;
  }
  /// The registered instance without finding or creating one (null when there is none).
  [[nodiscard]] static T* existing() { return s_instance.Get(); }
  static void DestroyInstance() { s_instance.Reset(); }

  void Awake() override { Register(); }

 protected:
  void Register() {
    if (T* t = s_instance.Get(); !t || t->destroyPending()) {
      s_instance = Ref<T>(static_cast<T*>(this));
      detail::RegisterSingletonClear(&Singleton<T>::DestroyInstance);
    }
  }

 private:
  static inline Ref<T> s_instance;
};

/// Marks its object to survive scene changes as soon as it wakes.
class DontDestroy : public Component {
  ENG_COMPONENT(DontDestroy)
 public:
  void Awake() override;
};

}  // namespace eng
