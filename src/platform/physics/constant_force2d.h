#pragma once
// A steady push on this object's Rigidbody2D, applied at every physics step while enabled
// (the arrows' wind).
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/physics_world.h"

namespace eng {

class ConstantForce2D : public Component {
  ENG_COMPONENT(ConstantForce2D)

 public:
  template <class V>
  void Fields(V& v) {
    v("force", m_force);
    v("relativeForce", m_relativeForce);
    v("torque", m_torque);
  }
  ~ConstantForce2D() override;

  /// Newtons in world axes.
  [[nodiscard]] Vec2 force() const { return m_force; }
  void force(Vec2 f) { m_force = f; }
  /// Newtons in the body's own axes.
  [[nodiscard]] Vec2 relativeForce() const { return m_relativeForce; }
  void relativeForce(Vec2 f) { m_relativeForce = f; }
  /// Newton-metres, counter-clockwise.
  [[nodiscard]] float torque() const { return m_torque; }
  void torque(float t) { m_torque = t; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  Vec2 m_force;
  Vec2 m_relativeForce;
  float m_torque = 0;
  PhysicsHandle m_record;  // its place in the world's list of forces, null while disabled
};

}  // namespace eng
