/*
 * Enters the component in the current world's list of forces when enabled and takes it out when
 * disabled or destroyed; without a current world nothing happens.
 */
#include "platform/physics/constant_force2d.h"

#include "platform/core/component_registry.h"
#include "platform/physics/world_impl.h"

namespace eng {

ConstantForce2D::~ConstantForce2D() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveConstantForce(this);
}

void ConstantForce2D::OnEnable() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->AddConstantForce(this);
}

void ConstantForce2D::OnDisable() {
  if (auto* w = PhysicsWorld::CurrentImpl()) w->RemoveConstantForce(this);
}

ENG_REGISTER_COMPONENT(ConstantForce2D);

}  // namespace eng
