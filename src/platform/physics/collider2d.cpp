#include "platform/physics/collider2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/physics/world_impl.h"

namespace eng {

GameObject* Collision2D::gameObject() const { return collider ? collider->gameObject() : nullptr; }

Collider2D::~Collider2D() {
  if (m_world) m_world->m->RemoveCollider(this);
}

void Collider2D::OnEnable() {
  PhysicsWorld* w = m_world ? m_world : PhysicsWorld::current();
  if (!w) return;
  w->m->RegisterCollider(this);
  w->m->QueueCollider(this);
}

void Collider2D::OnDisable() {
  if (!m_world) return;
  m_world->m->DestroyFixture(this);
  m_world->m->DropHolder(this);
}

void Collider2D::OnDestroy() {
  if (m_world) m_world->m->RemoveCollider(this);
}

void Collider2D::ShapeChanged() {
  if (m_world && isActiveAndEnabled()) m_world->m->QueueCollider(this);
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
  if (m_fixture) m_fixture->SetFriction(f);
}

void Collider2D::bounciness(float b) {
  m_bounciness = b;
  if (m_fixture) m_fixture->SetRestitution(b);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (m_fixture) return reinterpret_cast<Rigidbody2D*>(m_fixture->GetBody()->GetUserData().pointer);
  return gameObject() ? gameObject()->GetComponentInParent<Rigidbody2D>() : nullptr;
}

Rect Collider2D::bounds() const {
  if (!m_fixture) {
    const Vec2 p = gameObject() ? transform().position() : Vec2{};
    return {p.x, p.y, 0, 0};
  }
  b2AABB box;
  m_fixture->GetShape()->ComputeAABB(&box, m_fixture->GetBody()->GetTransform(), 0);
  return {box.lowerBound.x, box.lowerBound.y, box.upperBound.x - box.lowerBound.x, box.upperBound.y - box.lowerBound.y};
}

bool Collider2D::OverlapPoint(Vec2 p) const { return m_fixture && m_fixture->TestPoint(b2Vec2(p.x, p.y)); }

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
