/*
 * Ties game objects to the current Engine: creation, destruction, searches and handle lookups
 * fetch Engine::current() and go through EngineDetail, so with no engine they do nothing or answer
 * null or empty. Attach takes ownership of components, and messages later reach them by method
 * name. The searches share ForEachLiveObject, whose visitor returns true to go on and false to
 * stop.
 */
#include "platform/core/game_object.h"
#include "platform/core/engine_detail.h"

#include <typeinfo>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace eng {

// The transform gets this while the object is half built: members declared after m_transform, such
// as m_components, do not exist yet.
GameObject::GameObject(std::string name) : m_name(std::move(name)), m_transform(this) {}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
  Engine* e = Engine::current();
  ENG_FAIL_COND_V_MSG(!e, nullptr, "no engine is running");
  return EngineDetail::NewObject(*e, std::move(name), e->buildTarget());
}

void GameObject::SetActive(bool on) {
  // A dead object or an unchanged flag returns early, so the engine is told only of real changes.
  // m_activeInHierarchy is not updated here.
  if (m_activeSelf == on || m_dead) return;
  m_activeSelf = on;
  if (Engine* e = Engine::current()) EngineDetail::ActivationChanged(*e, this);
}

std::string GameObject::path() const {
  std::string p = m_name;
  // Walks up and prepends: for C under B under A, p goes "C", "B/C", "A/B/C".
  for (Transform* t = m_transform.parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return p;
}

Component* GameObject::Attach(std::unique_ptr<Component> c, bool runLifecycle) {
  Component* raw = c.get();
  // The owner is set and the component stored before the engine hears of it, so code run by the
  // wake can already use GetComponent. c must not be null. With no engine it is stored but neither
  // registered nor woken.
  raw->m_go = this;
  m_components.push_back(std::move(c));
  Engine* e = Engine::current();
  if (e) {
    EngineDetail::RegisterComponent(*e, raw);
    if (runLifecycle) EngineDetail::WakeComponent(*e, raw);
  }
  return raw;
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
  for (auto& c : m_components)
    if (!c->m_destroyed && c->typeName() == typeName) return c.get();
  return nullptr;
}

void GameObject::SendMessage(std::string_view method, std::any arg) {
  if (m_dead || !m_activeInHierarchy) return;
  // By index: a handler may add components.
  for (size_t i = 0; i < m_components.size(); ++i) {
    Component* c = m_components[i].get();
    if (c->m_destroyed) continue;
    // An empty arg is passed as null. The size is read again each round, so components added by a
    // handler get this message too.
    c->CallMethod(method, arg.has_value() ? &arg : nullptr);
    if (m_dead) return;
  }
}

void GameObject::BroadcastMessage(std::string_view method, std::any arg) {
  // A handler may destroy this object or its children, so both are held as handles and checked
  // again before use. The child list is copied after this object's own handlers ran, so children
  // they add are included.
  ObjectRef self(this);
  SendMessage(method, arg);
  if (!self.IsValid()) return;
  std::vector<ObjectRef> kids;
  for (Transform* ch : m_transform.children()) kids.emplace_back(ch->gameObject());
  for (auto& k : kids)
    if (GameObject* g = k.Get()) g->BroadcastMessage(method, arg);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  GameObject* found = nullptr;
  const size_t slash = nameOrPath.find('/');
  if (slash != std::string_view::npos) {
    // "A/B/C" splits into root name "A" and rest "B/C".
    const std::string_view rootName = nameOrPath.substr(0, slash);
    const std::string_view rest = nameOrPath.substr(slash + 1);
    detail::ForEachLiveObject([&](GameObject* go) {
      if (go->transform().parent() || go->name() != rootName || !go->activeInHierarchy()) return true;
      if (Transform* t = go->transform().Find(rest); t && t->gameObject()->activeInHierarchy()) {
        found = t->gameObject();
        return false;
      }
      // A root with the right name but no active match below it does not end the search, as
      // another root may share its name.
      return true;
    });
    return found;
  }
  detail::ForEachLiveObject([&](GameObject* go) {
    if (go->activeInHierarchy() && go->name() == nameOrPath) {
      found = go;
      return false;
    }
    return true;
  });
  return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  detail::ForEachLiveObject([&](GameObject* go) {
    if (go->activeInHierarchy() && go->tag() == tag) {
      found = go;
      return false;
    }
    return true;
  });
  return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
  std::vector<GameObject*> out;
  detail::ForEachLiveObject([&](GameObject* go) {
    if (go->activeInHierarchy() && go->tag() == tag) out.push_back(go);
    return true;
  });
  return out;
}

void Destroy(GameObject* go, float delay) {
  if (Engine* e = Engine::current(); e && go) EngineDetail::QueueDestroy(*e, go, delay);
}
void Destroy(Component* c) {
  if (Engine* e = Engine::current(); e && c) EngineDetail::QueueDestroy(*e, c);
}
void DestroyImmediate(GameObject* go) {
  if (Engine* e = Engine::current(); e && go) EngineDetail::DestroyObjectNow(*e, go);
}
void DestroyImmediate(Component* c) {
  if (Engine* e = Engine::current(); e && c) EngineDetail::DestroyComponentNow(*e, c);
}
void DontDestroyOnLoad(GameObject* go) {
  // Passes the root, so a call on a child applies to its whole tree.
  if (Engine* e = Engine::current(); e && go) EngineDetail::MoveToPersistent(*e, go->transform().root()->gameObject());
}

namespace detail {
void ForEachLiveObject(const std::function<bool(GameObject*)>& visit) {
  if (Engine* e = Engine::current()) EngineDetail::ForEachObject(*e, visit);
}
GameObject* ResolveObject(HandleId id) {
  Engine* e = Engine::current();
  return e ? EngineDetail::ResolveObject(*e, id) : nullptr;
}
Component* ResolveComponent(HandleId id) {
  Engine* e = Engine::current();
  return e ? EngineDetail::ResolveComponent(*e, id) : nullptr;
}
// Does not check for null; the ObjectRef and Ref constructors do that first.
HandleId IdOf(const GameObject* go) { return go->handleId(); }
HandleId IdOf(const Component* c) { return c->handleId(); }
}  // namespace detail

}  // namespace eng
