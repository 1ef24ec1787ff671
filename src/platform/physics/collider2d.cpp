/*
 * Keeps the physics world informed of each collider's life and shape. Enabling registers and
 * queues it, shape setters queue it again, disabling destroys its fixture, and destruction removes
 * it. A null CurrentImpl() means no world: setters still store their value and queries fall back
 * to an answer without one.
 */
#include "platform/physics/collider2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/physics/world_impl.h"

namespace eng {

GameObject* Collision2D::gameObject() const { return collider ? collider->gameObject() : nullptr; }

// The box or circle part is already destroyed here, so only the Collider2D part may still be read.
Collider2D::~Collider2D() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveCollider(this);
}

void Collider2D::OnEnable() {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w) return;
  w->RegisterCollider(this);
  w->QueueCollider(this);
}

void Collider2D::OnDisable() {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w || !w->RecordOf(this)) return;
  w->DestroyFixture(this);
  w->DropHolder(this);
}

void Collider2D::OnDestroy() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveCollider(this);
}

void Collider2D::ShapeChanged() {
  auto* w = PhysicsWorld::CurrentImpl();
  // A disabled collier is not queued; its new values wait in the fields until OnEnable queues it.
  if (w && w->RecordOf(this) && isActiveAndEnabled()) w->QueueCollider(this);
}

void Collider2D::isTrigger(bool on) {
  if (on == m_isTrigger) return;
  m_isTrigger = on;
  ShapeChanged();
}

void Collider2D::offset(Vec2 local) {
  m_offset = local;
  ShapeChanged();
}

void Collider2D::friction(float f) {
  m_friction = f;
  // Material changes bypass the queue, as they leave the shape alone.
  if (auto* w = PhysicsWorld::CurrentImpl()) w->ApplyMaterial(this);
}

void Collider2D::bounciness(float b) {
  m_bounciness = b;
  if (auto* w = PhysicsWorld::CurrentImpl()) w->ApplyMaterial(this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (auto* w = PhysicsWorld::CurrentImpl()) return w->Attached(this);
  // Without a world to ask, the parent chain is searched directly.
  return gameObject() ? gameObject()->GetComponentInParent<Rigidbody2D>() : nullptr;
}

Rect Collider2D::bounds() const {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w || !w->HasFixture(this)) {
    const Vec2 p = gameObject() ? transform().position() : Vec2{};
    return {p.x, p.y, 0, 0};
  }
  return w->FixtureBounds(this);
}

bool Collider2D::OverlapPoint(Vec2 p) const {
  auto* w = PhysicsWorld::CurrentImpl();
  return w && w->FixtureContains(this, p);
}

void BoxCollider2D::size(Vec2 s) {
  m_size = s;
  ShapeChanged();
}

void CircleCollider2D::radius(float r) {
  m_radius = r;
  ShapeChanged();
}

ENG_REGISTER_COMPONENT(BoxCollider2D);
ENG_REGISTER_COMPONENT(CircleCollider2D);

}  // namespace eng
