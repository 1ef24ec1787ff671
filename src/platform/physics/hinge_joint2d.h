#pragma once
// A hinge pinning this object's body (the nearest Rigidbody2D up the chain) to another body or
// to a fixed world point, about which it may turn. Disabling the joint frees the body at once.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"

namespace eng {

class HingeJoint2D : public Component {
  ENG_COMPONENT(HingeJoint2D)

 public:
  template <class V>
  void Fields(V& v) {
    v("anchor", m_anchor);
    v("connectedBody", m_connectedBody);
    v("connectedAnchor", m_connectedAnchor);
    v("autoConfigureConnectedAnchor", m_autoConfigure);
    v("enableCollision", m_enableCollision);
  }
  ~HingeJoint2D() override;

  /// Local point of this object about which the body turns.
  [[nodiscard]] Vec2 anchor() const { return m_anchor; }
  void anchor(Vec2 local);
  /// Null: the body hangs from the world point connectedAnchor.
  [[nodiscard]] Rigidbody2D* connectedBody() const { return m_connectedBody.Get(); }
  void connectedBody(Rigidbody2D* body);
  /// A local point of the connected body's object, or a world point without one. With
  /// autoConfigureConnectedAnchor (the default) it is taken from where the anchor is when
  /// the joint is made.
  [[nodiscard]] Vec2 connectedAnchor() const { return m_connectedAnchor; }
  void connectedAnchor(Vec2 p);
  [[nodiscard]] bool autoConfigureConnectedAnchor() const { return m_autoConfigure; }
  void autoConfigureConnectedAnchor(bool on);
  [[nodiscard]] bool enableCollision() const { return m_enableCollision; }
  void enableCollision(bool on);
  /// True while the joint holds in the world.
  [[nodiscard]] bool isConnected() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend class PhysicsWorld;
  friend struct PhysicsWorld::Impl;
  void Changed();

  Vec2 m_anchor;
  Ref<Rigidbody2D> m_connectedBody;
  Vec2 m_connectedAnchor;
  bool m_autoConfigure = true;
  bool m_enableCollision = false;

  PhysicsHandle m_record;  // the world's record of it, null until first enabled in a world
};

}  // namespace eng
