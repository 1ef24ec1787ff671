#pragma once
// Colliders: the shapes of the 2D world. A collider joins the nearest Rigidbody2D up its
// parent chain; one without any body is static. Trigger colliders report entries and exits
// (OnTriggerEnter2D / OnTriggerExit2D) and push nothing; solid ones collide and report
// OnCollisionEnter2D. Disabling a collider (or its object) ends its contacts and starts no
// new ones. Size, radius and offset are in the object's local units (its scale applies);
// changes take effect at the next step.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"

namespace eng {

class Collider2D : public Component {
 public:
  ~Collider2D() override;

  [[nodiscard]] bool isTrigger() const { return m_isTrigger; }
  void isTrigger(bool on);
  [[nodiscard]] Vec2 offset() const { return m_offset; }
  void offset(Vec2 local);
  [[nodiscard]] float friction() const { return m_friction; }
  void friction(float f);
  [[nodiscard]] float bounciness() const { return m_bounciness; }
  void bounciness(float b);

  /// The body this collider belongs to; null when it is static (no body up the chain).
  [[nodiscard]] Rigidbody2D* attachedRigidbody() const;
  /// World-space bounding box of the shape; empty at the object's position while the
  /// collider is not in the world (disabled, inactive, or no physics world).
  [[nodiscard]] Rect bounds() const;
  /// True when the world point lies inside the shape.
  [[nodiscard]] bool OverlapPoint(Vec2 worldPoint) const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  template <class V>
  void CommonFields(V& v) {
    v("isTrigger", m_isTrigger);
    v("offset", m_offset);
    v("friction", m_friction);
    v("bounciness", m_bounciness);
  }
  void ShapeChanged();

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  bool m_isTrigger = false;
  Vec2 m_offset;
  float m_friction = 0.4f;
  float m_bounciness = 0.0f;

  PhysicsHandle m_record;  // the world's record of it, null until first enabled in a world
};

class BoxCollider2D : public Collider2D {
  ENG_COMPONENT(BoxCollider2D)

 public:
  template <class V>
  void Fields(V& v) {
    CommonFields(v);
    v("size", m_size, Between(0, kMaxExtent));
  }
  [[nodiscard]] Vec2 size() const { return m_size; }
  void size(Vec2 s);

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  Vec2 m_size{1, 1};
};

class CircleCollider2D : public Collider2D {
  ENG_COMPONENT(CircleCollider2D)

 public:
  template <class V>
  void Fields(V& v) {
    CommonFields(v);
    v("radius", m_radius, Between(0, kMaxExtent));
  }
  /// A radius of 0 touches nothing.
  [[nodiscard]] float radius() const { return m_radius; }
  void radius(float r);

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  float m_radius = 0.5f;
};

}  // namespace eng
