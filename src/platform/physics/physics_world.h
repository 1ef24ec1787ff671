#pragma once
// The 2D physics world: one engine system owning the Box2D world (metres, gravity (0, -9.81)).
// Each fixed step (0.02 s), after FixedUpdate of all components:
//   1. bodies, colliders and joints changed since the last step are (re)built; a pose set on a
//      transform is pushed to its body; constant forces are added;
//   2. the world steps (continuous collision for solids; fast and continuous bodies are also
//      swept against trigger areas, which the solver's time-of-impact pass does not see);
//   3. moving bodies write their poses to their transforms;
//   4. the trigger and collision callbacks of the step are delivered, in the order they
//      happened, to every component of both objects (and of each collider's body object),
//      skipping objects destroyed meanwhile. The world may be changed freely inside them.
// Which layers collide comes from resources/config/layers.json, "collisions": {"ignore":
// [["LayerA", "LayerB"], ...]}.
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics_types.h"

namespace eng {

class Rigidbody2D;
class Collider2D;
class HingeJoint2D;
class ConstantForce2D;

class PhysicsWorld : public EngineSystem {
 public:
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;

  /// The world of the current engine; null when it has none.
  [[nodiscard]] static PhysicsWorld* current();

  void OnFixedStep(float dt) override;
  void OnObjectDestroying(GameObject* go) override;

  [[nodiscard]] Vec2 gravity() const;
  void gravity(Vec2 g);
  [[nodiscard]] bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);

  // Queries over enabled colliders (triggers included) of the layers in `layerMask`.
  [[nodiscard]] Collider2D* OverlapPoint(Vec2 point, int layerMask = kAllLayers);
  [[nodiscard]] Collider2D* OverlapCircle(Vec2 center, float radius, int layerMask = kAllLayers);
  [[nodiscard]] std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius, int layerMask = kAllLayers);
  /// The nearest hit along `direction` within `distance`; an empty hit when none.
  [[nodiscard]] RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask = kAllLayers);
  /// Outlines of every collider in the world, for debug drawing.
  [[nodiscard]] std::vector<Segment2D> ColliderOutlines();

  /// Steps run so far.
  [[nodiscard]] uint64_t stepCount() const;

  struct Impl;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  friend class HingeJoint2D;
  friend class ConstantForce2D;
  /// The current world's state, for the components; null when there is no world.
  [[nodiscard]] static Impl* CurrentImpl();
  std::unique_ptr<Impl> m;
};

/// The queries of the current engine's world; safe answers when there is none.
class Physics2D {
 public:
  [[nodiscard]] static Vec2 gravity();
  [[nodiscard]] static Collider2D* OverlapPoint(Vec2 point, int layerMask = kAllLayers);
  [[nodiscard]] static Collider2D* OverlapCircle(Vec2 center, float radius, int layerMask = kAllLayers);
  [[nodiscard]] static std::vector<Collider2D*> OverlapCircleAll(Vec2 center, float radius, int layerMask = kAllLayers);
  [[nodiscard]] static RaycastHit2D Raycast(Vec2 origin, Vec2 direction, float distance = 1e6f,
                                            int layerMask = kAllLayers);
  [[nodiscard]] static std::vector<Segment2D> ColliderOutlines();
  static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
};

}  // namespace eng
