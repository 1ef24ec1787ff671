#pragma once
// Internal to src/platform/physics: the state behind PhysicsWorld, shared by the component
// sources. Not for game code.
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include "platform/core/handle.h"
#include "platform/physics/physics_world.h"

namespace eng {

class Collider2D;

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
  explicit Impl(Engine& e);
  ~Impl() override;

  // A Box2D body and the object whose transform it follows.
  struct BodyEntry {
    b2Body* body = nullptr;
    GameObject* go = nullptr;
    Rigidbody2D* rb = nullptr;     // null: the static body of a lone collider
    Collider2D* holder = nullptr;  // that collider
    uint64_t version = 0;          // transform version last exchanged
    b2Vec2 pos{0, 0};              // pose last exchanged with the transform
    float angle = 0;
    Vec2 scale{1, 1};
    float sweepDistSq = 0;  // moves longer than this are swept against triggers
  };
  enum class Kind : uint8_t { TriggerEnter, TriggerExit, CollisionEnter };
  struct Event {
    Kind kind;
    Ref<Collider2D> a, b;
    Vec2 point, normal, relVel;  // collisions: normal from a to b, relVel = vb - va
  };
  struct PairState {
    bool confirmed;  // Box2D itself sees the overlap
    uint64_t step;
  };

  // Components call these.
  b2Body* EnsureBody(Rigidbody2D* rb);
  void ApplySettings(Rigidbody2D* rb);
  void ApplyMass(Rigidbody2D* rb);
  void RemoveBody(Rigidbody2D* rb);
  void QueueCollider(Collider2D* c);
  void RegisterCollider(Collider2D* c);
  void RemoveCollider(Collider2D* c);
  void QueueJoint(HingeJoint2D* j);
  void RegisterJoint(HingeJoint2D* j);
  void DestroyJoint(HingeJoint2D* j);
  void RemoveJoint(HingeJoint2D* j);
  void AddConstantForce(ConstantForce2D* f);
  void RemoveConstantForce(ConstantForce2D* f);
  /// Builds everything queued (before a step or a query).
  void Flush();

  void Step(float dt);
  void PushTransforms();
  void PullTransforms(size_t stepEventsBegin);
  void Sweep(BodyEntry& e, const b2Transform& from, const b2Transform& to, size_t stepEventsBegin);
  void ApplyConstantForces();
  void SetOffsetTracking(Collider2D* c, Rigidbody2D* rb);
  void ExpireUnconfirmedPairs();
  void Deliver();

  void BuildCollider(Collider2D* c);
  bool MakeShape(Collider2D* c, const Affine2& toBody, b2PolygonShape& poly, b2CircleShape& circle,
                 b2Shape*& shape) const;
  void DestroyFixture(Collider2D* c);
  void DropHolder(Collider2D* c);
  int AddEntry(const BodyEntry& e);
  void RemoveEntry(int index);
  void RefreshSweepLimit(BodyEntry& e);
  void WakeAround(b2Fixture* f);
  void ForgetPairs(b2Fixture* f);
  void BuildJoint(HingeJoint2D* j);
  bool LayersCollide(int a, int b) const;
  void ReadLayerMatrix();
  [[nodiscard]] bool Usable(const b2Fixture* f, int layerMask) const;

  // Box2D callbacks.
  void BeginContact(b2Contact* contact) override;
  void EndContact(b2Contact* contact) override;
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
  void SayGoodbye(b2Joint* joint) override;
  void SayGoodbye(b2Fixture* fixture) override;

  Engine& engine;
  b2World world{b2Vec2(0.0f, -9.81f)};
  b2Body* ground = nullptr;  // world anchor of joints without a connected body
  std::vector<BodyEntry> bodies;
  std::vector<Collider2D*> offsetColliders;  // colliders placed below their body's object
  std::vector<Collider2D*> queuedColliders;
  std::vector<HingeJoint2D*> queuedJoints;
  std::vector<HingeJoint2D*> joints;
  std::vector<ConstantForce2D*> forces;
  std::vector<Collider2D*> colliders;
  std::vector<b2Fixture*> sensors;  // trigger fixtures: what a solid body's sweep can cross
  using PairKey = std::pair<const b2Fixture*, const b2Fixture*>;  // ordered by address
  std::map<PairKey, PairState> triggerPairs;
  std::vector<PairKey> unconfirmed;
  std::vector<Event> events;
  size_t delivering = 0;  // events below this index were delivered
  std::array<uint32_t, 32> layerMask{};
  uint64_t steps = 0;
  bool inStep = false;
};

}  // namespace eng
