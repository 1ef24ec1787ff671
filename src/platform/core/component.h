#pragma once
// Components: behaviour attached to a GameObject. Lifecycle (one place, in frame order):
//
//   Awake        when the component is created, or when its object first becomes active
//   OnEnable     after Awake and whenever it becomes enabled and active again
//   Start        once, before its first Update (a component made mid-frame starts before the
//                next Update pass; Start waits while the component is disabled)
//   FixedUpdate  each fixed step (0.02 s), before the physics step
//   (physics callbacks of that step, in the order they happened)
//   Update       each frame
//   (routines and delayed calls that are due)
//   LateUpdate   each frame, after Update
//   OnDisable    when disabled, deactivated, or before OnDestroy
//   OnDestroy    when the object or component is destroyed (end of frame, or at once)
//
// An inactive object or a disabled component gets no updates. Deactivating the object ends
// its routines; disabling a component does not (delayed calls go on too).
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/handle.h"
#include "platform/core/methods.h"
#include "platform/core/routine.h"

namespace eng {

class GameObject;
class Transform;
class Collider2D;
struct Collision2D;

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  [[nodiscard]] GameObject* gameObject() const { return m_go; }
  [[nodiscard]] Transform& transform() const;
  [[nodiscard]] const std::string& name() const;
  [[nodiscard]] bool enabled() const { return m_enabled; }
  void enabled(bool on);
  [[nodiscard]] bool isActiveAndEnabled() const;
  /// True from the moment it, or its object, is asked to be destroyed (it may live on to the
  /// end of the frame): lookups skip it.
  [[nodiscard]] bool destroyPending() const;
  [[nodiscard]] HandleId handleId() const { return m_id; }
  [[nodiscard]] virtual std::string_view typeName() const = 0;
  [[nodiscard]] virtual const MethodTable& methodTable() const = 0;

  template <class T>
  [[nodiscard]] T* GetComponent() const;

  // Routines.
  RoutineHandle StartCoroutine(Task task);
  void StopCoroutine(const RoutineHandle& routine);
  void StopAllCoroutines();
  [[nodiscard]] int routineCount() const;

  // Delayed calls of by-name methods of this component.
  void Invoke(std::string_view method, float delaySeconds);
  void InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  [[nodiscard]] bool IsInvoking(std::string_view method) const;
  [[nodiscard]] bool IsInvoking() const;

  /// Calls the by-name method on every component of this component's object.
  void SendMessage(std::string_view method, std::any arg = {}) const;
  /// Calls the by-name method on this component alone; false when it has no such method.
  bool CallMethod(std::string_view method, const std::any* arg = nullptr);

  // Hooks. Override what you need; do not call the base versions of Update, FixedUpdate or
  // LateUpdate (the engine learns from them that a class has no such step).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update();
  virtual void FixedUpdate();
  virtual void LateUpdate();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D* /*other*/) {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnBecameInvisible() {}
  virtual void OnBecameVisible() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationQuit() {}
  /// Adds what a debugging dump should show of this component (a label adds its "text").
  virtual void Describe(nlohmann::json& /*out*/) const {}

 private:
  friend class Engine;
  friend class GameObject;
  struct Invocation {
    std::string method;
    double dueAt;
    float repeat;  // 0: once
  };

  GameObject* m_go = nullptr;
  HandleId m_id;
  std::vector<std::unique_ptr<RoutineState>> m_routines;
  std::vector<Invocation> m_invokes;
  int32_t m_updateIndex = -1, m_fixedIndex = -1, m_lateIndex = -1;
  bool m_enabled = true;
  bool m_awoken = false;
  bool m_started = false;
  bool m_startQueued = false;
  bool m_destroyed = false;
  bool m_destroyPending = false;
  bool m_inScheduler = false;
  bool m_noUpdate = false, m_noFixed = false, m_noLate = false;
};

}  // namespace eng

/// Put in the body of every concrete component class: its type name and by-name methods.
#define ENG_COMPONENT(Type)                                                                                     \
 public:                                                                                                        \
  static constexpr std::string_view kTypeName = #Type;                                                          \
  [[nodiscard]] std::string_view typeName() const override { return kTypeName; }                                \
  [[nodiscard]] const ::eng::MethodTable& methodTable() const override { return ::eng::MethodTableOf<Type>(); } \
                                                                                                                \
 private:
