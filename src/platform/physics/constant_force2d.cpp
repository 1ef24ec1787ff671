#include "platform/physics/constant_force2d.h"

#include "platform/core/component_registry.h"
#include "platform/physics/world_impl.h"

namespace eng {

ConstantForce2D::~ConstantForce2D() {
  if (m_world) m_world->m->RemoveConstantForce(this);
}

void ConstantForce2D::OnEnable() {
  if (PhysicsWorld* w = m_world ? m_world : PhysicsWorld::current()) w->m->AddConstantForce(this);
}

void ConstantForce2D::OnDisable() {
  if (m_world) m_world->m->RemoveConstantForce(this);
}

ENG_REGISTER_COMPONENT(ConstantForce2D);

}  // namespace eng
