#pragma once
// A body of the 2D physics world on this component's object. Colliders on this object and on
// children without a body of their own join it. The body and the transform stay in step both
// ways: the world writes a moving body's pose to its transform after each step, and a pose set
// on the transform (any body type) is pushed to the body before the next one, so a kinematic
// or static body follows its transform, parents included.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"

namespace eng {

class Rigidbody2D : public Component {
  ENG_COMPONENT(Rigidbody2D)

 public:
  template <class V>
  void Fields(V& v) {
    v("bodyType", m_bodyType);
    v("simulated", m_simulated);
    v("mass", m_mass, Above(0));
    v("linearDrag", m_linearDrag, AtLeast(0));
    v("angularDrag", m_angularDrag, AtLeast(0));
    v("gravityScale", m_gravityScale);
    v("freezeRotation", m_freezeRotation);
    v("collisionDetectionMode", m_collisionMode);
    v("velocity", m_velocity);
    v("angularVelocity", m_angularVelocity);
  }

  ~Rigidbody2D() override;

  /// Changeable at any moment; switching to kinematic or static stops the body where it is.
  [[nodiscard]] RigidbodyType2D bodyType() const { return m_bodyType; }
  void bodyType(RigidbodyType2D type);
  [[nodiscard]] bool isKinematic() const { return m_bodyType == RigidbodyType2D::Kinematic; }
  void isKinematic(bool on) { bodyType(on ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic); }
  /// Off: the body takes no part in the world (no motion, no contacts) until switched on.
  [[nodiscard]] bool simulated() const { return m_simulated; }
  void simulated(bool on);
  /// Kilograms, > 0; set explicitly, independent of collider areas.
  [[nodiscard]] float mass() const { return m_mass; }
  void mass(float kg);
  [[nodiscard]] float linearDrag() const { return m_linearDrag; }
  void linearDrag(float drag);
  [[nodiscard]] float angularDrag() const { return m_angularDrag; }
  void angularDrag(float drag);
  [[nodiscard]] float gravityScale() const { return m_gravityScale; }
  void gravityScale(float scale);
  [[nodiscard]] bool freezeRotation() const { return m_freezeRotation; }
  void freezeRotation(bool on);
  /// Continuous: swept against every solid and trigger, never tunnels (arrows).
  [[nodiscard]] CollisionDetectionMode2D collisionDetectionMode() const { return m_collisionMode; }
  void collisionDetectionMode(CollisionDetectionMode2D mode);
  [[nodiscard]] bool isBullet() const { return m_collisionMode == CollisionDetectionMode2D::Continuous; }

  /// World units per second.
  [[nodiscard]] Vec2 velocity() const;
  void velocity(Vec2 v);
  /// Degrees per second, counter-clockwise.
  [[nodiscard]] float angularVelocity() const;
  void angularVelocity(float degreesPerSecond);
  /// The body's world pose (after the last step or push).
  [[nodiscard]] Vec2 position() const;
  [[nodiscard]] float rotation() const;

  /// Force in world axes, over the next step (Δv = F·dt/m) or as an impulse (Δv = F/m).
  /// Dynamic bodies only; wakes the body.
  void AddForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
  /// The same in the body's own axes (x along its right()).
  void AddRelativeForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);
  void AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode = ForceMode2D::Force);
  /// Newton-metres (Force) or N·m·s (Impulse), counter-clockwise.
  void AddTorque(float torque, ForceMode2D mode = ForceMode2D::Force);

  /// Sleeping stops the body (velocities zero) until a contact, joint or force wakes it.
  void Sleep();
  void WakeUp();
  [[nodiscard]] bool IsSleeping() const;
  [[nodiscard]] bool IsAwake() const { return !IsSleeping(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  void ApplyForce(Vec2 force, Vec2 worldPoint, bool atCenter, ForceMode2D mode);

  RigidbodyType2D m_bodyType = RigidbodyType2D::Dynamic;
  bool m_simulated = true;
  float m_mass = 1.0f;
  float m_linearDrag = 0.0f;
  float m_angularDrag = 0.05f;
  float m_gravityScale = 1.0f;
  bool m_freezeRotation = false;
  CollisionDetectionMode2D m_collisionMode = CollisionDetectionMode2D::Discrete;
  Vec2 m_velocity;  // initial, and the last known while the body is gone
  float m_angularVelocity = 0;

  PhysicsHandle m_body;  // its body in the world, null while it has none
};

}  // namespace eng
