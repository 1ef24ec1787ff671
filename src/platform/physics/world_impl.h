#pragma once
// Internal to src/platform/physics: the state behind PhysicsWorld, shared by the component
// sources. Not for game code. Components keep only handles into the tables below; every Box2D
// object is made, changed and destroyed here, in physics_world.cpp.
#include <array>
#include <atomic>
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

namespace detail {
// Generations are unique within the process, so a handle from a world that is gone never
// matches a record of a later one.
inline uint32_t NewPhysicsGeneration() {
  static std::atomic<uint32_t> next{1};
  return next++;
}
}  // namespace detail

/// Records reached by generation-checked handles. Slot 0 stays empty, so a zero handle is null.
template <class T>
class PhysicsTable {
 public:
  PhysicsHandle Add(T value) {
    uint32_t index;
    if (!m_free.empty()) {
      index = m_free.back();
      m_free.pop_back();
    } else {
      index = static_cast<uint32_t>(m_slots.size());
      m_slots.emplace_back();
    }
    m_slots[index] = {std::move(value), detail::NewPhysicsGeneration()};
    return {index, m_slots[index].generation};
  }
  void Remove(PhysicsHandle h) {
    if (!Find(h)) return;
    m_slots[h.index] = {};
    m_free.push_back(h.index);
  }
  /// The record, or null for a null, removed or foreign handle. Valid until the next Add.
  [[nodiscard]] T* Find(PhysicsHandle h) {
    return h.generation != 0 && h.index < m_slots.size() && m_slots[h.index].generation == h.generation
               ? &m_slots[h.index].value
               : nullptr;
  }
  [[nodiscard]] const T* Find(PhysicsHandle h) const { return const_cast<PhysicsTable*>(this)->Find(h); }

 private:
  struct Slot {
    T value{};
    uint32_t generation = 0;
  };
  std::vector<Slot> m_slots{Slot{}};
  std::vector<uint32_t> m_free;
};

struct PhysicsWorld::Impl : b2ContactListener, b2ContactFilter, b2DestructionListener {
  explicit Impl(Engine& e);
  ~Impl() override;

  // A Box2D body and the object whose transform it follows: the dense list stepped each step.
  struct BodyEntry {
    b2Body* body = nullptr;
    GameObject* go = nullptr;
    Rigidbody2D* rb = nullptr;     // null: the static body of a lone collider
    Collider2D* holder = nullptr;  // that collider
    PhysicsHandle handle;          // its record in bodySlots
    uint64_t version = 0;          // transform version last exchanged
    b2Vec2 pos{0, 0};              // pose last exchanged with the transform
    float angle = 0;
    Vec2 scale{1, 1};
    float sweepDistSq = 0;  // moves longer than this are swept against triggers
  };
  // A collider known to the world (registered while enabled once).
  struct ColliderRecord {
    Collider2D* collider = nullptr;
    b2Fixture* fixture = nullptr;
    PhysicsHandle holder;  // static body of its own, when no Rigidbody2D is up the chain
    int offsetIndex = -1;  // in offsetColliders: placed below its body's object
    uint64_t relVersion = 0;
    bool queued = false;
  };
  // An enabled constant force and the body it pushes, found once and looked up again only when
  // that body is gone (or was not there yet).
  struct ForceRecord {
    ConstantForce2D* force = nullptr;
    Ref<Rigidbody2D> body;
  };
  struct JointRecord {
    HingeJoint2D* hinge = nullptr;
    b2Joint* joint = nullptr;
    bool queued = false;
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

  // Lookups by the components' handles; null when the handle is not this world's.
  [[nodiscard]] b2Body* BodyOf(const Rigidbody2D* rb);
  [[nodiscard]] BodyEntry* EntryOf(PhysicsHandle h);
  [[nodiscard]] ColliderRecord* RecordOf(const Collider2D* c);
  [[nodiscard]] JointRecord* RecordOf(const HingeJoint2D* j);
  [[nodiscard]] bool Registered(const ConstantForce2D* f) const;
  /// True for components of this world's engine: only those get Box2D objects here.
  [[nodiscard]] bool Owns(const Component* c) const;

  // What Rigidbody2D and Collider2D read and change of their Box2D objects.
  struct BodyState {
    Vec2 velocity;
    float angularVelocity;  // degrees per second
    Vec2 position;
    float rotation;  // degrees
    bool awake;
  };
  [[nodiscard]] BodyState ReadBody(const Rigidbody2D* rb);  // the body must exist
  b2Body* LiveBody(Rigidbody2D* rb);                        // made now when missing and active
  void SetVelocity(Rigidbody2D* rb, Vec2 v);
  void SetAngularVelocity(Rigidbody2D* rb, float degreesPerSecond);
  void Push(Rigidbody2D* rb, Vec2 force, Vec2 worldPoint, bool atCenter, ForceMode2D mode);
  void Twist(Rigidbody2D* rb, float torque, ForceMode2D mode);
  void SetAwake(Rigidbody2D* rb, bool awake);
  void ApplyMaterial(Collider2D* c);
  [[nodiscard]] bool HasFixture(const Collider2D* c);
  /// The body of its fixture, else the nearest Rigidbody2D up its chain.
  [[nodiscard]] Rigidbody2D* Attached(const Collider2D* c);
  [[nodiscard]] Rect FixtureBounds(const Collider2D* c);
  [[nodiscard]] bool FixtureContains(const Collider2D* c, Vec2 worldPoint);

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
  PhysicsHandle AddEntry(BodyEntry e);
  void RemoveEntry(PhysicsHandle h);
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
  PhysicsTable<uint32_t> bodySlots;  // handle -> index in `bodies`
  PhysicsTable<ColliderRecord> colliderSlots;
  PhysicsTable<JointRecord> jointSlots;
  PhysicsTable<ForceRecord> forceSlots;
  std::vector<Collider2D*> offsetColliders;  // colliders placed below their body's object
  std::vector<Collider2D*> queuedColliders;
  std::vector<HingeJoint2D*> queuedJoints;
  std::vector<ConstantForce2D*> forces;  // in the order they were enabled
  std::vector<b2Fixture*> sensors;       // trigger fixtures: what a solid body's sweep can cross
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
