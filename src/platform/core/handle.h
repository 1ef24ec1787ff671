#pragma once
// Generation-checked weak handles to objects and components. A handle is a slot index plus a
// unique id; zero is null. Get() answers null once the target is destroyed, and IsValid() says
// so explicitly. Ids are never reused within a process, so a handle kept across engines (as
// tests make them) can never reach a different object.
#include <cstdint>

namespace eng {

class GameObject;
class Component;

struct HandleId {
  uint32_t slot = 0;
  uint32_t uid = 0;
  constexpr bool operator==(const HandleId&) const = default;
  [[nodiscard]] constexpr bool IsNull() const { return uid == 0; }
};

namespace detail {
GameObject* ResolveObject(HandleId id);
Component* ResolveComponent(HandleId id);
HandleId IdOf(const GameObject* go);
HandleId IdOf(const Component* c);
}  // namespace detail

/// Weak handle to a GameObject.
class ObjectRef {
 public:
  constexpr ObjectRef() = default;
  ObjectRef(const GameObject* go) : m_id(go ? detail::IdOf(go) : HandleId{}) {}  // NOLINT: implicit by design
  [[nodiscard]] GameObject* Get() const { return m_id.IsNull() ? nullptr : detail::ResolveObject(m_id); }
  [[nodiscard]] bool IsValid() const { return Get() != nullptr; }
  [[nodiscard]] bool IsNull() const { return m_id.IsNull(); }
  [[nodiscard]] HandleId id() const { return m_id; }
  GameObject* operator->() const { return Get(); }
  void Reset() { m_id = {}; }
  /// Same target (both may be dead); not a liveness test.
  [[nodiscard]] bool SameAs(const ObjectRef& o) const { return m_id == o.m_id; }

 private:
  HandleId m_id;
};

/// Weak handle to a component of type T.
template <class T>
class Ref {
 public:
  constexpr Ref() = default;
  Ref(const T* c) : m_id(c ? detail::IdOf(static_cast<const Component*>(c)) : HandleId{}) {}  // NOLINT
  [[nodiscard]] T* Get() const { return m_id.IsNull() ? nullptr : static_cast<T*>(detail::ResolveComponent(m_id)); }
  [[nodiscard]] bool IsValid() const { return Get() != nullptr; }
  [[nodiscard]] bool IsNull() const { return m_id.IsNull(); }
  [[nodiscard]] HandleId id() const { return m_id; }
  T* operator->() const { return Get(); }
  void Reset() { m_id = {}; }
  [[nodiscard]] bool SameAs(const Ref& o) const { return m_id == o.m_id; }

 private:
  HandleId m_id;
};

}  // namespace eng
