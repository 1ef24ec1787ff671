/*
 * Connects a body component to the physics world: settings, velocities and forces go in, pose and
 * motion come out. Every call looks up the current world afresh and tolerates there being none, so
 * the component still holds its settings without a simulation. Setters store the value in the
 * field before applying it, while the motion and pose getters prefer the live body and fall back
 * to the field or the transform. Enabling creates or refreshes the body, disabling only reapplies
 * settings, and destruction removes it.
 */
#include "platform/physics/rigidbody2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/world_impl.h"

namespace eng {

Rigidbody2D::~Rigidbody2D() {
  // RemoveBody can run twice for one component, here and in OnDestroy, so it must accept one whose
  // body is already gone.
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveBody(this);
}

void Rigidbody2D::OnEnable() {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w) return;
  // OnDisable does not call RemoveBody, so a body may still exist here; it is reused rather than
  // built a second time.
  if (w->BodyOf(this))
    w->ApplySettings(this);
  else
    w->EnsureBody(this);
}

void Rigidbody2D::OnDisable() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->ApplySettings(this);  // no longer active: the body leaves the world
}

void Rigidbody2D::OnDestroy() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveBody(this);
}

// Settings go to the body at once: callbacks run after the step, when the world is free.
#define ENG_RB_SET(field, value)                                       \
  do {                                                                 \
    field = value;                                                     \
    if (auto* w = PhysicsWorld::CurrentImpl()) w->ApplySettings(this); \
  } while (0)

void Rigidbody2D::bodyType(RigidbodyType2D type) { ENG_RB_SET(m_bodyType, type); }
void Rigidbody2D::simulated(bool on) { ENG_RB_SET(m_simulated, on); }
void Rigidbody2D::mass(float kg) {
  // The negated test also catches NaN, which kg <= 0 would let through.
  ENG_FAIL_COND_MSG(!(kg > 0), "Rigidbody2D mass must be above 0 kg");
  ENG_RB_SET(m_mass, kg);
}
// A negative drag would speed the body up, so -0.5 is stored as 0.
void Rigidbody2D::linearDrag(float d) { ENG_RB_SET(m_linearDrag, std::max(d, 0.0f)); }
void Rigidbody2D::angularDrag(float d) { ENG_RB_SET(m_angularDrag, std::max(d, 0.0f)); }
void Rigidbody2D::gravityScale(float s) { ENG_RB_SET(m_gravityScale, s); }
void Rigidbody2D::freezeRotation(bool on) { ENG_RB_SET(m_freezeRotation, on); }
void Rigidbody2D::collisionDetectionMode(CollisionDetectionMode2D mode) { ENG_RB_SET(m_collisionMode, mode); }
#undef ENG_RB_SET

Vec2 Rigidbody2D::velocity() const {
  auto* w = PhysicsWorld::CurrentImpl();
  return w && w->BodyOf(this) ? w->ReadBody(this).velocity : m_velocity;
}

void Rigidbody2D::velocity(Vec2 v) {
  // Kept even when there is no body, so that the getter can still return it.
  m_velocity = v;
  if (auto* w = PhysicsWorld::CurrentImpl()) w->SetVelocity(this, v);
}

float Rigidbody2D::angularVelocity() const {
  auto* w = PhysicsWorld::CurrentImpl();
  return w && w->BodyOf(this) ? w->ReadBody(this).angularVelocity : m_angularVelocity;
}

void Rigidbody2D::angularVelocity(float degreesPerSecond) {
  m_angularVelocity = degreesPerSecond;
  if (auto* w = PhysicsWorld::CurrentImpl()) w->SetAngularVelocity(this, degreesPerSecond);
}

Vec2 Rigidbody2D::position() const {
  auto* w = PhysicsWorld::CurrentImpl();
  return w && w->BodyOf(this) ? w->ReadBody(this).position : transform().position();
}
float Rigidbody2D::rotation() const {
  auto* w = PhysicsWorld::CurrentImpl();
  return w && w->BodyOf(this) ? w->ReadBody(this).rotation : transform().rotation();
}

void Rigidbody2D::ApplyForce(Vec2 force, Vec2 point, bool atCenter, ForceMode2D mode) {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->Push(this, force, point, atCenter, mode);
}

// The flag marks the empty point as unused, since (0, 0) is also a valid world position.
void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) { ApplyForce(force, {}, true, mode); }
void Rigidbody2D::AddRelativeForce(Vec2 force, ForceMode2D mode) {
  // With the body turned a quarter counter-clockwise, a local (10, 0) becomes (0, 10) in world
  // axes.
  ApplyForce(force.Rotated(rotation()), {}, true, mode);
}
void Rigidbody2D::AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode) {
  ApplyForce(force, worldPoint, false, mode);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->Twist(this, torque, mode);
}

void Rigidbody2D::Sleep() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->SetAwake(this, false);
}
void Rigidbody2D::WakeUp() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->SetAwake(this, true);
}
bool Rigidbody2D::IsSleeping() const {
  auto* w = PhysicsWorld::CurrentImpl();
  // Without a body this is false, so IsAwake() then returns true.
  return w && w->BodyOf(this) && !w->ReadBody(this).awake;
}

ENG_REGISTER_COMPONENT(Rigidbody2D);

}  // namespace eng
