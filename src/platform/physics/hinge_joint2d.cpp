#include "platform/physics/hinge_joint2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/physics/world_impl.h"

namespace eng {

HingeJoint2D::~HingeJoint2D() {
  if (m_world) m_world->m->RemoveJoint(this);
}

void HingeJoint2D::OnEnable() {
  PhysicsWorld* w = m_world ? m_world : PhysicsWorld::current();
  if (!w) return;
  w->m->RegisterJoint(this);
  w->m->QueueJoint(this);
}

void HingeJoint2D::OnDisable() {
  if (m_world) m_world->m->DestroyJoint(this);  // frees the body now, not at the next step
}

void HingeJoint2D::OnDestroy() {
  if (m_world) m_world->m->RemoveJoint(this);
}

void HingeJoint2D::Changed() {
  if (!m_world || !isActiveAndEnabled()) return;
  m_world->m->DestroyJoint(this);
  m_world->m->QueueJoint(this);
}

void HingeJoint2D::anchor(Vec2 local) {
  m_anchor = local;
  Changed();
}
void HingeJoint2D::connectedBody(Rigidbody2D* body) {
  m_connectedBody = Ref<Rigidbody2D>(body);
  Changed();
}
void HingeJoint2D::connectedAnchor(Vec2 p) {
  m_connectedAnchor = p;
  Changed();
}
void HingeJoint2D::autoConfigureConnectedAnchor(bool on) {
  m_autoConfigure = on;
  Changed();
}
void HingeJoint2D::enableCollision(bool on) {
  m_enableCollision = on;
  Changed();
}

ENG_REGISTER_COMPONENT(HingeJoint2D);

}  // namespace eng
