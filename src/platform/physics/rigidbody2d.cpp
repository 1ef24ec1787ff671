#include "platform/physics/rigidbody2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/physics/world_impl.h"

namespace eng {
namespace {
b2Vec2 B2(Vec2 v) { return {v.x, v.y}; }
Vec2 V2(b2Vec2 v) { return {v.x, v.y}; }
}  // namespace

Rigidbody2D::~Rigidbody2D() {
  if (m_world) m_world->m->RemoveBody(this);
}

void Rigidbody2D::OnEnable() {
  if (m_body) {
    m_world->m->ApplySettings(this);
    return;
  }
  if (PhysicsWorld* w = PhysicsWorld::current()) w->m->EnsureBody(this);
}

void Rigidbody2D::OnDisable() {
  if (m_body) m_world->m->ApplySettings(this);  // no longer active: the body leaves the world
}

void Rigidbody2D::OnDestroy() {
  if (m_world) m_world->m->RemoveBody(this);
}

b2Body* Rigidbody2D::LiveBody() const {
  if (m_body) return m_body;
  if (!gameObject() || !isActiveAndEnabled()) return nullptr;
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->m->EnsureBody(const_cast<Rigidbody2D*>(this)) : nullptr;
}

// Settings go to the body at once: callbacks run after the step, when the world is free.
#define ENG_RB_SET(field, value)                 \
  do {                                           \
    field = value;                               \
    if (m_body) m_world->m->ApplySettings(this); \
  } while (0)

void Rigidbody2D::bodyType(RigidbodyType2D type) { ENG_RB_SET(m_bodyType, type); }
void Rigidbody2D::simulated(bool on) { ENG_RB_SET(m_simulated, on); }
void Rigidbody2D::mass(float kg) {
  ENG_FAIL_COND_MSG(!(kg > 0), "Rigidbody2D mass must be above 0 kg");
  ENG_RB_SET(m_mass, kg);
}
void Rigidbody2D::linearDrag(float d) { ENG_RB_SET(m_linearDrag, std::max(d, 0.0f)); }
void Rigidbody2D::angularDrag(float d) { ENG_RB_SET(m_angularDrag, std::max(d, 0.0f)); }
void Rigidbody2D::gravityScale(float s) { ENG_RB_SET(m_gravityScale, s); }
void Rigidbody2D::freezeRotation(bool on) { ENG_RB_SET(m_freezeRotation, on); }
void Rigidbody2D::collisionDetectionMode(CollisionDetectionMode2D mode) { ENG_RB_SET(m_collisionMode, mode); }
#undef ENG_RB_SET

Vec2 Rigidbody2D::velocity() const { return m_body ? V2(m_body->GetLinearVelocity()) : m_velocity; }

void Rigidbody2D::velocity(Vec2 v) {
  m_velocity = v;
  if (b2Body* b = LiveBody()) b->SetLinearVelocity(B2(v));
}

float Rigidbody2D::angularVelocity() const {
  return m_body ? m_body->GetAngularVelocity() * kRad2Deg : m_angularVelocity;
}

void Rigidbody2D::angularVelocity(float degreesPerSecond) {
  m_angularVelocity = degreesPerSecond;
  if (b2Body* b = LiveBody()) b->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

Vec2 Rigidbody2D::position() const { return m_body ? V2(m_body->GetPosition()) : transform().position(); }
float Rigidbody2D::rotation() const { return m_body ? m_body->GetAngle() * kRad2Deg : transform().rotation(); }

void Rigidbody2D::ApplyForce(Vec2 force, Vec2 point, bool atCenter, ForceMode2D mode) {
  b2Body* b = LiveBody();
  if (!b || b->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse) {
    if (atCenter)
      b->ApplyLinearImpulseToCenter(B2(force), true);
    else
      b->ApplyLinearImpulse(B2(force), B2(point), true);
  } else if (atCenter) {
    b->ApplyForceToCenter(B2(force), true);
  } else {
    b->ApplyForce(B2(force), B2(point), true);
  }
}

void Rigidbody2D::AddForce(Vec2 force, ForceMode2D mode) { ApplyForce(force, {}, true, mode); }
void Rigidbody2D::AddRelativeForce(Vec2 force, ForceMode2D mode) {
  ApplyForce(force.Rotated(rotation()), {}, true, mode);
}
void Rigidbody2D::AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode2D mode) {
  ApplyForce(force, worldPoint, false, mode);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  b2Body* b = LiveBody();
  if (!b || b->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse)
    b->ApplyAngularImpulse(torque, true);
  else
    b->ApplyTorque(torque, true);
}

void Rigidbody2D::Sleep() {
  if (b2Body* b = LiveBody()) b->SetAwake(false);
}
void Rigidbody2D::WakeUp() {
  if (b2Body* b = LiveBody()) b->SetAwake(true);
}
bool Rigidbody2D::IsSleeping() const { return m_body && !m_body->IsAwake(); }

ENG_REGISTER_COMPONENT(Rigidbody2D);

}  // namespace eng
