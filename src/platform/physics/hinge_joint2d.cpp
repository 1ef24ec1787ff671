/*
 * Passes the hinge's life cycle and property changes to the current physics world, which makes the
 * actual joint later, when it flushes its queue.
 */
#include "platform/physics/hinge_joint2d.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/physics/world_impl.h"

namespace eng {

HingeJoint2D::~HingeJoint2D() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveJoint(this);
}

void HingeJoint2D::OnEnable() {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w) return;
  // The record has to come first: QueueJoint ignores a joint without one.
  w->RegisterJoint(this);
  w->QueueJoint(this);
}

void HingeJoint2D::OnDisable() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->DestroyJoint(this);  // frees the body now, not at the next step
}

void HingeJoint2D::OnDestroy() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveJoint(this);
}

bool HingeJoint2D::isConnected() const {
  auto* w = PhysicsWorld::CurrentImpl();
  const auto* r = w ? w->RecordOf(this) : nullptr;
  return r && r->joint;
}

// A joint already made is not edited but destroyed and queued, so several setters in a row cost
// one rebuild. While the hinge is disabled only the field changes, and the next build reads it.
void HingeJoint2D::Changed() {
  auto* w = PhysicsWorld::CurrentImpl();
  if (!w || !w->RecordOf(this) || !isActiveAndEnabled()) return;
  w->DestroyJoint(this);
  w->QueueJoint(this);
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
