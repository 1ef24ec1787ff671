/*
 * Keeps a Box2D world in line with the engine's objects and reports what touches what. Component
 * changes are queued, and Flush turns them into fixtures and joints before a step or a query. A
 * step pushes moved transforms into the bodies, runs Box2D, then writes the new poses back and
 * sweeps fast bodies for triggers they jumped over. Contacts are only recorded as events
 * meanwhile; Deliver calls the components' hooks afterwards, when the world is unlocked and may be
 * changed. Components hold handles into the world's tables, so records are looked up through them
 * each time.
 */
#include "platform/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/engine_detail.h"
#include "platform/core/game_object.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/system_registry.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/constant_force2d.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/physics/world_impl.h"

namespace eng {
namespace {

b2Vec2 B2(Vec2 v) { return {v.x, v.y}; }
Vec2 V2(b2Vec2 v) { return {v.x, v.y}; }

Collider2D* ColliderOf(const b2Fixture* f) {
  return f ? reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer) : nullptr;
}
// Null for the ground and for the static bodies that carry a lone collider, since their user data
// stays zero. Callers tell a Rigidbody2D's body from the others by this.
Rigidbody2D* RigidbodyOf(const b2Body* b) {
  return b ? reinterpret_cast<Rigidbody2D*>(const_cast<b2Body*>(b)->GetUserData().pointer) : nullptr;
}

// Alive for callbacks and queries: not destroyed, and not waiting to be destroyed.
bool Alive(const GameObject* go) { return go && !go->destroyPending(); }
bool Alive(const Collider2D* c) { return c && Alive(c->gameObject()); }

b2BodyType ToB2(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic:
      return b2_kinematicBody;
    case RigidbodyType2D::Static:
      return b2_staticBody;
    default:
      return b2_dynamicBody;
  }
}

// A Box2D body has no scale, so its pose is position and rotation only; the object's scale goes
// into the shapes instead.
Affine2 BodyPose(const Transform& t) { return Affine2::TRS(t.position(), t.rotation(), {1, 1}); }

// Puts the two fixtures in a fixed order, so BeginContact, EndContact and Sweep meet on the same
// entry whichever fixture each of them names first.
PhysicsWorld::Impl::PairKey KeyOf(const b2Fixture* a, const b2Fixture* b) {
  using Key = PhysicsWorld::Impl::PairKey;
  return a < b ? Key{a, b} : Key{b, a};
}

// Lets a lambda serve as Box2D's query callback. It returns true to go on and false to end the
// search.
template <class F>
struct QueryFn : b2QueryCallback {
  F fn;
  explicit QueryFn(F f) : fn(std::move(f)) {}
  bool ReportFixture(b2Fixture* f) override { return fn(f); }
};
template <class F>
void Query(b2World& w, const b2AABB& box, F fn) {
  QueryFn<F> q(std::move(fn));
  w.QueryAABB(&q, box);
}

// Up to this many triggers, sweeps test them one by one instead of querying the broad phase.
constexpr size_t kListedSensors = 32;

// The shape's own box at the given pose, without the margin the broad phase adds. Index 0 is
// enough because polygons and circles have a single child.
b2AABB ShapeBox(const b2Shape* s, const b2Transform& xf) {
  b2AABB box;
  s->ComputeAABB(&box, xf, 0);
  return box;
}

}  // namespace

using Impl = PhysicsWorld::Impl;

// ---------------------------------------------------------------------------------------------
// Set-up

Impl::Impl(Engine& e) : engine(e) {
  // The world object itself answers Box2D's questions about contacts and filtering, and hears of
  // joints and fixtures that vanish along with a body.
  world.SetContactListener(this);
  world.SetContactFilter(this);
  world.SetDestructionListener(this);
  // The default definition is a static body at the origin, so its local points are world points.
  // Hinges without a connected body are fastened to it.
  b2BodyDef def;
  ground = world.CreateBody(&def);
  ReadLayerMatrix();
}

Impl::~Impl() {
  // Components that outlive the world keep handles that no later world will answer to.
  world.SetDestructionListener(nullptr);
  world.SetContactListener(nullptr);
}

// Each layer has a 32-bit mask, and bit b of layerMask[a] says that a and b collide. All bits
// start set, so without a usable file every pair collides. Each ignored pair is cleared on both
// sides: [8, 9] clears bit 9 of mask 8 and bit 8 of mask 9.
void Impl::ReadLayerMatrix() {
  layerMask.fill(0xffffffffu);
  auto text = Resources::ReadText("config/layers", {".json"});
  if (!text) return;
  // With exceptions turned off, malformed JSON comes back as a discarded value and is passed over
  // like a missing file.
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("collisions")) return;
  const auto& col = j["collisions"];
  if (!col.is_object() || (col.contains("ignore") && !col["ignore"].is_array())) {
    log::warn("# config/layers.json: \"collisions\" must be an object with an array \"ignore\" of layer pairs");
    return;
  }
  if (!col.contains("ignore")) return;
  // Takes a layer by number or by name. A number outside the range, or a value of another type,
  // gives -1, which makes the pair below be reported and skipped while the rest of the list still
  // counts.
  auto layerOf = [](const nlohmann::json& v) -> int {
    if (v.is_number_integer()) {
      const int n = v.get<int>();
      return n >= 0 && n < Layers::kCount ? n : -1;
    }
    return v.is_string() ? Layers::NameToLayer(v.get<std::string>()) : -1;
  };
  const auto& list = col["ignore"];
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& pair = list[i];
    const int a = pair.is_array() && pair.size() == 2 ? layerOf(pair[0]) : -1;
    const int b = pair.is_array() && pair.size() == 2 ? layerOf(pair[1]) : -1;
    if (a < 0 || b < 0) {
      log::warn("# config/layers.json: collisions.ignore[{}]: expected two known layer names or numbers, got {}", i,
                pair.dump());
      continue;
    }
    layerMask[static_cast<size_t>(a)] &= ~(1u << b);
    layerMask[static_cast<size_t>(b)] &= ~(1u << a);
  }
}

// Layers out of range collide with everything. Looking at one mask is enough because both writers
// of the table keep it symmetric.
bool Impl::LayersCollide(int a, int b) const {
  if (a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount) return true;
  return (layerMask[static_cast<size_t>(a)] >> b) & 1u;
}

// ---------------------------------------------------------------------------------------------
// Records

PhysicsWorld::Impl* PhysicsWorld::CurrentImpl() {
  PhysicsWorld* w = current();
  return w ? w->m.get() : nullptr;
}

// The slot holds a position in the dense bodies list, not the entry itself. The returned pointer
// is good only until an entry is added or removed.
Impl::BodyEntry* Impl::EntryOf(PhysicsHandle h) {
  const uint32_t* index = bodySlots.Find(h);
  return index ? &bodies[*index] : nullptr;
}

b2Body* Impl::BodyOf(const Rigidbody2D* rb) {
  const BodyEntry* e = EntryOf(rb->m_body);
  return e ? e->body : nullptr;
}

// Ids are looked up in this world's engine and must lead back to the very same object. An object
// of another engine whose id also exists here is therefore still refused.
bool Impl::Owns(const Component* c) const {
  const GameObject* go = c->gameObject();
  return go && EngineDetail::ResolveObject(engine, detail::IdOf(go)) == go;
}

Impl::ColliderRecord* Impl::RecordOf(const Collider2D* c) { return colliderSlots.Find(c->m_record); }
Impl::JointRecord* Impl::RecordOf(const HingeJoint2D* j) { return jointSlots.Find(j->m_record); }

// The entry keeps its own handle so that RemoveEntry can find and correct the slot of an entry it
// moves.
PhysicsHandle Impl::AddEntry(BodyEntry e) {
  e.handle = bodySlots.Add(static_cast<uint32_t>(bodies.size()));
  bodies.push_back(e);
  return e.handle;
}

// Fills the gap with the last entry, so the list stays dense but changes order. With five entries,
// removing the one at 1 moves the one at 4 into its place and rewrites its slot from 4 to 1. An
// unknown handle does nothing.
void Impl::RemoveEntry(PhysicsHandle h) {
  const uint32_t* found = bodySlots.Find(h);
  if (!found) return;
  const size_t i = *found;
  if (i + 1 != bodies.size()) {
    bodies[i] = bodies.back();
    *bodySlots.Find(bodies[i].handle) = static_cast<uint32_t>(i);
  }
  bodies.pop_back();
  bodySlots.Remove(h);
}

// ---------------------------------------------------------------------------------------------
// Bodies

b2Body* Impl::EnsureBody(Rigidbody2D* rb) {
  // Gives the component's body, making it on first need, so colliders, joints and setters can ask
  // in any order. Null means that the object belongs to another engine or that the world is in the
  // middle of a step.
  if (b2Body* b = BodyOf(rb)) return b;
  if (!Owns(rb)) return nullptr;  // another engine's: its own world answers for it
  ENG_FAIL_COND_V_MSG(world.IsLocked(), nullptr, "Rigidbody2D made while the physics world steps");
  GameObject* go = rb->gameObject();
  const Transform& t = go->transform();
  b2BodyDef def;
  def.type = ToB2(rb->m_bodyType);
  def.position = B2(t.position());
  def.angle = t.rotation() * kDeg2Rad;
  def.linearVelocity = B2(rb->m_velocity);
  def.angularVelocity = rb->m_angularVelocity * kDeg2Rad;
  def.gravityScale = rb->m_gravityScale;
  def.linearDamping = rb->m_linearDrag;
  def.angularDamping = rb->m_angularDrag;
  def.bullet = rb->isBullet();
  def.fixedRotation = rb->m_freezeRotation;
  // A disabled or dying component still gets a body, but a disabled one that takes no part in the
  // step.
  def.enabled = rb->m_simulated && rb->isActiveAndEnabled() && Alive(go);
  def.userData.pointer = reinterpret_cast<uintptr_t>(rb);
  b2Body* body = world.CreateBody(&def);
  BodyEntry e;
  e.body = body;
  e.go = go;
  e.rb = rb;
  // PushTransforms compares against these values, so a body just made is not taken for one that
  // has moved.
  e.version = t.version();
  e.pos = def.position;
  e.angle = def.angle;
  e.scale = t.lossyScale();
  rb->m_body = AddEntry(e);
  // Has to follow the handle, through which ApplyMass finds the body. There are no shapes yet;
  // BuildCollider applies the mass again as each one arrives.
  ApplyMass(rb);
  // Colliders below may have belonged to a parent's body or stood alone until now.
  for (Collider2D* c : go->GetComponentsInChildren<Collider2D>(true))
    if (RecordOf(c) && c->isActiveAndEnabled()) QueueCollider(c);
  return body;
}

// Box2D works the mass out from densities whenever solid fixtures come or go, so this must run
// again after each such change. Example: shapes of area 1 at x = 0 and area 3 at x = 4 on a 2 kg
// body put the centre at (1·0 + 3·4) / 4 = 3, and the summed inertia is scaled by 2 / 4.
void Impl::ApplyMass(Rigidbody2D* rb) {
  b2Body* b = BodyOf(rb);
  if (!b || b->GetType() != b2_dynamicBody) return;
  // The mass is the component's; shapes only say where it sits and how it spreads.
  b2MassData md{0, b2Vec2(0, 0), 0};
  b2Vec2 weighted(0, 0);
  for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
    // Triggers have density 0 and must not shift the balance of the body.
    if (f->GetDensity() <= 0) continue;
    b2MassData fm;
    f->GetMassData(&fm);
    md.mass += fm.mass;
    weighted += fm.mass * fm.center;
    // Both the inertia Box2D gives here and the one SetMassData takes are about the body's origin,
    // so the parts can be added without shifting them.
    md.I += fm.I;
  }
  const float m = rb->m_mass;
  if (md.mass > 0) {
    md.center = (1.0f / md.mass) * weighted;
    md.I *= m / md.mass;
  } else {
    // With no solid shape there is nothing to measure, so the inertia follows from the mass alone
    // and the body can still be turned.
    md.I = 0.1f * m;
  }
  md.mass = m;
  b->SetMassData(&md);
}

void Impl::ApplySettings(Rigidbody2D* rb) {
  b2Body* b = BodyOf(rb);
  // Nothing is lost without a body: EnsureBody reads the same fields when it makes one.
  if (!b) return;
  ENG_FAIL_COND_MSG(world.IsLocked(), "Rigidbody2D changed while the physics world steps");
  const b2BodyType type = ToB2(rb->m_bodyType);
  if (b->GetType() != type) {
    b->SetType(type);
    if (type != b2_dynamicBody) {  // a body pinned down stops where it is
      b->SetLinearVelocity(b2Vec2(0, 0));
      b->SetAngularVelocity(0);
    }
  }
  b->SetGravityScale(rb->m_gravityScale);
  b->SetLinearDamping(rb->m_linearDrag);
  b->SetAngularDamping(rb->m_angularDrag);
  b->SetBullet(rb->isBullet());
  b->SetFixedRotation(rb->m_freezeRotation);
  const bool enabled = rb->m_simulated && rb->isActiveAndEnabled() && Alive(rb->gameObject());
  if (b->IsEnabled() != enabled) b->SetEnabled(enabled);
  // Must stay last, because SetType and SetFixedRotation make Box2D work the mass out again from
  // the shapes.
  ApplyMass(rb);
}

void Impl::RemoveBody(Rigidbody2D* rb) {
  b2Body* b = BodyOf(rb);
  if (!b) return;
  // EnsureBody starts from this field, so a body made again for the component goes on at the same
  // linear velocity.
  rb->m_velocity = V2(b->GetLinearVelocity());
  std::vector<Collider2D*> orphans;
  for (b2Fixture* f = b->GetFixtureList(); f;) {
    // Taken beforehand, because DestroyFixture frees f and its link to the next one.
    b2Fixture* next = f->GetNext();
    if (Collider2D* c = ColliderOf(f)) {
      DestroyFixture(c);
      SetOffsetTracking(c, nullptr);
      orphans.push_back(c);
    }
    f = next;
  }
  world.DestroyBody(b);  // its joints say goodbye and wait for a body again
  RemoveEntry(rb->m_body);
  rb->m_body = {};
  // The colliders outlive the body. Queued again, they join a Rigidbody2D further up at the next
  // flush or get a static body of their own.
  for (Collider2D* c : orphans)
    if (RecordOf(c) && c->isActiveAndEnabled() && Alive(c)) QueueCollider(c);
}

// The body must exist; the caller has to make sure of that first.
Impl::BodyState Impl::ReadBody(const Rigidbody2D* rb) {
  const b2Body* b = BodyOf(rb);
  return {V2(b->GetLinearVelocity()), b->GetAngularVelocity() * kRad2Deg, V2(b->GetPosition()),
          b->GetAngle() * kRad2Deg, b->IsAwake()};
}

// Makes the body on the spot for an enabled component, so a velocity or push given before the next
// flush still takes effect. A disabled component without a body gets none.
b2Body* Impl::LiveBody(Rigidbody2D* rb) {
  if (b2Body* b = BodyOf(rb)) return b;
  if (!rb->gameObject() || !rb->isActiveAndEnabled()) return nullptr;
  return EnsureBody(rb);
}

void Impl::SetVelocity(Rigidbody2D* rb, Vec2 v) {
  if (b2Body* b = LiveBody(rb)) b->SetLinearVelocity(B2(v));
}

void Impl::SetAngularVelocity(Rigidbody2D* rb, float degreesPerSecond) {
  if (b2Body* b = LiveBody(rb)) b->SetAngularVelocity(degreesPerSecond * kDeg2Rad);
}

// Only dynamic bodies can be pushed, and the push wakes a sleeping one. An impulse of 4 on a 2 kg
// body changes its speed by 2 m/s at once, while a force of 4 over a step of 0.02 s changes it by
// 0.04 m/s. A point away from the centre of mass also spins the body.
void Impl::Push(Rigidbody2D* rb, Vec2 force, Vec2 point, bool atCenter, ForceMode2D mode) {
  b2Body* b = LiveBody(rb);
  if (!b || b->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse) {
    if (atCenter)
      b->ApplyLinearImpulseToCenter(B2(force), true);
    else
      b->ApplyLinearImpulse(B2(force), B2(point), true);
  } else if (atCenter) {
    b->ApplyForceToCenter(B2(force), true);
  } else {
    b->ApplyForce(B2(force), B2(point), true);
  }
}

void Impl::Twist(Rigidbody2D* rb, float torque, ForceMode2D mode) {
  b2Body* b = LiveBody(rb);
  if (!b || b->GetType() != b2_dynamicBody) return;
  if (mode == ForceMode2D::Impulse)
    b->ApplyAngularImpulse(torque, true);
  else
    b->ApplyTorque(torque, true);
}

void Impl::SetAwake(Rigidbody2D* rb, bool awake) {
  if (b2Body* b = LiveBody(rb)) b->SetAwake(awake);
}

void Impl::RefreshSweepLimit(BodyEntry& e) {
  // A body that moves further than half its smallest extent in one step could skip a thin
  // trigger; such moves are swept even for bodies not marked continuous.
  float smallest = 1e30f;
  for (b2Fixture* f = e.body->GetFixtureList(); f; f = f->GetNext()) {
    const b2AABB box = ShapeBox(f->GetShape(), b2Transform(b2Vec2(0, 0), b2Rot(0)));
    const b2Vec2 ext = box.GetExtents();
    smallest = std::min(smallest, std::min(ext.x, ext.y));
  }
  // GetExtents gives half sizes, and the limit is squared to match LengthSquared in
  // PullTransforms. A circle of radius 0.2 gives 0.04, so moves longer than 0.2 m in one step are
  // swept. Without shapes the limit is out of reach.
  e.sweepDistSq = smallest < 1e29f ? smallest * smallest : 1e30f;
}

// ---------------------------------------------------------------------------------------------
// Colliders

void Impl::RegisterCollider(Collider2D* c) {
  if (RecordOf(c) || !Owns(c)) return;
  ColliderRecord r;
  r.collider = c;
  c->m_record = colliderSlots.Add(r);
}

// The flag keeps a collider in the list at most once, so many changes before a flush lead to one
// rebuild. BuildCollider clears it, and a later change queues the collider again.
void Impl::QueueCollider(Collider2D* c) {
  ColliderRecord* r = RecordOf(c);
  if (!r || r->queued) return;
  r->queued = true;
  queuedColliders.push_back(c);
}

// The fixture and the holder go first, while the handle still leads to the record. The queue must
// not keep the pointer either, since the collider may be about to be freed.
void Impl::RemoveCollider(Collider2D* c) {
  ColliderRecord* r = RecordOf(c);
  if (!r) return;
  DestroyFixture(c);
  DropHolder(c);
  SetOffsetTracking(c, nullptr);
  if (r->queued) std::erase(queuedColliders, c);
  colliderSlots.Remove(c->m_record);
  c->m_record = {};
}

// Watches colliders that sit on another object than their body. The difference of the two
// transform versions is what counts: with 12 and 5 it is 7, and it stays 7 if both go up by one,
// which is read as the child being carried along. Any other difference makes PushTransforms queue
// the collider.
void Impl::SetOffsetTracking(Collider2D* c, Rigidbody2D* rb) {
  ColliderRecord* r = RecordOf(c);
  if (!r) return;
  const bool offset = rb && rb->gameObject() != c->gameObject();
  if (offset) {
    r->relVersion = c->transform().version() - rb->transform().version();
    if (r->offsetIndex < 0) {
      r->offsetIndex = static_cast<int>(offsetColliders.size());
      offsetColliders.push_back(c);
    }
  } else if (r->offsetIndex >= 0) {
    const size_t i = static_cast<size_t>(r->offsetIndex);
    offsetColliders[i] = offsetColliders.back();
    RecordOf(offsetColliders[i])->offsetIndex = r->offsetIndex;
    offsetColliders.pop_back();
    // Must come last: if c is itself at the end of the list, the index written two lines above
    // went into this same record.
    r->offsetIndex = -1;
  }
}

void Impl::DestroyFixture(Collider2D* c) {
  ColliderRecord* r = RecordOf(c);
  b2Fixture* f = r ? r->fixture : nullptr;
  if (!f) return;
  b2Body* b = f->GetBody();
  r->fixture = nullptr;
  // PushTransforms reads the fixture of each tracked collider without a check, so tracking has to
  // end together with the fixture.
  SetOffsetTracking(c, nullptr);
  b->DestroyFixture(f);  // ends its contacts: trigger exits are reported
  // Only now, because EndContact, called while the fixture is destroyed, needs the pair to be
  // still listed in order to report the exit.
  ForgetPairs(f);
  if (Rigidbody2D* rb = RigidbodyOf(b)) {
    ApplyMass(rb);
    RefreshSweepLimit(*EntryOf(rb->m_body));
  }
}

// The holder is the static body made for a collider with no Rigidbody2D above it. Its fixture is
// taken off through DestroyFixture first, so that the record, the tracking and the trigger pairs
// are settled before the body goes.
void Impl::DropHolder(Collider2D* c) {
  ColliderRecord* r = RecordOf(c);
  const BodyEntry* holder = r ? EntryOf(r->holder) : nullptr;
  if (!holder) return;
  b2Body* body = holder->body;
  if (r->fixture && r->fixture->GetBody() == body) DestroyFixture(c);
  world.DestroyBody(body);
  RemoveEntry(r->holder);
  r->holder = {};
}

void Impl::ApplyMaterial(Collider2D* c) {
  const ColliderRecord* r = RecordOf(c);
  if (!r || !r->fixture) return;
  // Box2D mixes friction and restitution when a contact is made, so contacts that already exist
  // keep their old values until they begin anew.
  r->fixture->SetFriction(c->m_friction);
  r->fixture->SetRestitution(c->m_bounciness);
}

bool Impl::HasFixture(const Collider2D* c) {
  const ColliderRecord* r = RecordOf(c);
  return r && r->fixture;
}

// The body that really carries the fixture, or, before one is built and after it is gone, the
// nearest Rigidbody2D up the chain. Null for a collider that stands alone.
Rigidbody2D* Impl::Attached(const Collider2D* c) {
  if (const ColliderRecord* r = RecordOf(c); r && r->fixture) return RigidbodyOf(r->fixture->GetBody());
  return c->gameObject() ? c->gameObject()->GetComponentInParent<Rigidbody2D>() : nullptr;
}

// The collider must have a fixture. Box2D's two corners are turned into a corner with width and
// height.
Rect Impl::FixtureBounds(const Collider2D* c) {
  const b2Fixture* f = RecordOf(c)->fixture;
  b2AABB box;
  f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
  return {box.lowerBound.x, box.lowerBound.y, box.upperBound.x - box.lowerBound.x, box.upperBound.y - box.lowerBound.y};
}

bool Impl::FixtureContains(const Collider2D* c, Vec2 p) {
  const ColliderRecord* r = RecordOf(c);
  return r && r->fixture && r->fixture->TestPoint(B2(p));
}

bool Impl::MakeShape(Collider2D* c, const Affine2& toBody, b2PolygonShape& poly, b2CircleShape& circle,
                     b2Shape*& shape) const {
  // Ends up pointing at whichever of the caller's two shapes was filled, and stays null if the
  // collider has no usable size. BuildCollider goes by this pointer, not by the returned value.
  shape = nullptr;
  const Vec2 o = c->m_offset;
  if (auto* box = dynamic_cast<BoxCollider2D*>(c)) {
    // The box's edges in body axes, with scale and shear in them. Besides short edges, a box is
    // refused when the cross product is under a tenth of lx · ly, that is, when shear leaves less
    // than about 6 degrees between its edges.
    const Vec2 ex = toBody.ApplyVector({box->m_size.x, 0}), ey = toBody.ApplyVector({0, box->m_size.y});
    const float lx = ex.Length(), ly = ey.Length();
    // Box2D needs a real area: slivers thinner than its tolerance have none.
    if (lx < 4 * b2_linearSlop || ly < 4 * b2_linearSlop || std::fabs(ex.x * ey.y - ex.y * ey.x) < 0.1f * lx * ly)
      return false;
    const float hx = box->m_size.x * 0.5f, hy = box->m_size.y * 0.5f;
    const Vec2 local[4] = {{o.x - hx, o.y - hy}, {o.x + hx, o.y - hy}, {o.x + hx, o.y + hy}, {o.x - hx, o.y + hy}};
    b2Vec2 pts[4];
    for (int i = 0; i < 4; ++i) pts[i] = B2(toBody.Apply(local[i]));
    // Set builds the convex hull and orders the corners itself, so a mirrored scale, which
    // reverses their order, still gives a valid polygon.
    poly.Set(pts, 4);
    shape = &poly;
    return true;
  }
  if (auto* circ = dynamic_cast<CircleCollider2D*>(c)) {
    // A circle cannot become an ellipse, so the larger of the two axis scales is used: radius 0.5
    // under scales 2 and 3 becomes 1.5.
    const float sx = Vec2(toBody.a, toBody.b).Length(), sy = Vec2(toBody.c, toBody.d).Length();
    const float r = circ->m_radius * std::max(sx, sy);
    // Written this way round so that a NaN radius is refused as well as zero and negative ones.
    if (!(r > 0)) return false;
    circle.m_p = B2(toBody.Apply(o));
    circle.m_radius = r;
    shape = &circle;
    return true;
  }
  return false;
}

void Impl::BuildCollider(Collider2D* c) {
  ColliderRecord* r = RecordOf(c);
  if (!r) return;
  // Cleared before the work starts, so that a change from here on can queue the collider again.
  r->queued = false;
  GameObject* go = c->gameObject();
  if (!c->isActiveAndEnabled() || !Alive(go)) return;
  Rigidbody2D* rb = go->GetComponentInParent<Rigidbody2D>();
  b2Body* body = nullptr;
  const Transform* bodyT = nullptr;
  if (rb) {
    // Making a body queues the colliders below it, this one included. That costs one more round in
    // Flush and ends there, as the body then exists.
    body = EnsureBody(rb);
    if (!body) return;
    // It now belongs to a Rigidbody2D, so the static body it stood on alone is no longer wanted.
    DropHolder(c);
    bodyT = &rb->transform();
  } else {
    if (r->fixture && RigidbodyOf(r->fixture->GetBody())) DestroyFixture(c);
    if (!EntryOf(r->holder)) {
      // With no Rigidbody2D above, the collider gets a static body of its own at its object's
      // pose. The entry lets PushTransforms move it when the object moves.
      b2BodyDef def;
      def.position = B2(go->transform().position());
      def.angle = go->transform().rotation() * kDeg2Rad;
      BodyEntry e;
      e.body = world.CreateBody(&def);
      e.go = go;
      e.holder = c;
      e.version = go->transform().version();
      e.pos = def.position;
      e.angle = def.angle;
      e.scale = go->transform().lossyScale();
      r->holder = AddEntry(e);
    }
    body = EntryOf(r->holder)->body;
    bodyT = &go->transform();
  }
  // From the collider's local space to the world and on into body axes. As the body's pose has no
  // scale, the scale stays in the result. Example: with the body at (10, 0) and the collider's
  // object at (12, 0) scaled by 2, neither turned, local (1, 0) is world (14, 0) and body (4, 0).
  const Affine2 toBody = BodyPose(*bodyT).Inverse() * c->transform().localToWorld();
  b2PolygonShape poly;
  b2CircleShape circle;
  b2Shape* shape = nullptr;
  MakeShape(c, toBody, poly, circle, shape);
  // Body, trigger flag and shape type are treated as fixed for a fixture's life: if one of them
  // differs, or no shape could be made, the old fixture goes. Otherwise it is kept.
  b2Fixture* f = r->fixture;
  if (f && (!shape || f->GetBody() != body || f->IsSensor() != c->m_isTrigger || f->GetType() != shape->GetType())) {
    DestroyFixture(c);
    f = nullptr;
  }
  if (shape && f) {
    // Reshaped in place: contacts (and triggers already entered) carry on.
    if (shape->GetType() == b2Shape::e_polygon)
      *static_cast<b2PolygonShape*>(f->GetShape()) = poly;
    else
      *static_cast<b2CircleShape*>(f->GetShape()) = circle;
    f->SetFriction(c->m_friction);
    f->SetRestitution(c->m_bounciness);
    body->SetTransform(body->GetPosition(), body->GetAngle());  // refreshes the broad phase
  } else if (shape) {
    b2FixtureDef def;
    def.shape = shape;
    def.isSensor = c->m_isTrigger;
    def.friction = c->m_friction;
    def.restitution = c->m_bounciness;
    // The same density for all solid shapes makes their areas the weights from which ApplyMass
    // finds the centre; the total mass does not come from here.
    def.density = c->m_isTrigger ? 0.0f : 1.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(c);
    f = r->fixture = body->CreateFixture(&def);
    // Sweep goes through this list directly while it is short; ForgetPairs takes the fixture out
    // again.
    if (f->IsSensor()) sensors.push_back(f);
  }
  if (rb) {
    ApplyMass(rb);
    RefreshSweepLimit(*EntryOf(rb->m_body));
  }
  SetOffsetTracking(c, f ? rb : nullptr);
  if (f) WakeAround(f);
}

void Impl::WakeAround(b2Fixture* f) {
  // Contacts of sleeping bodies are not updated: wake what a new or grown shape may touch.
  b2Body* own = f->GetBody();
  Query(world, ShapeBox(f->GetShape(), own->GetTransform()), [own](b2Fixture* other) {
    b2Body* b = other->GetBody();
    if (b != own && b->GetType() != b2_staticBody && !b->IsAwake()) b->SetAwake(true);
    return true;
  });
}

// Pairs are keyed by fixture address, and Box2D may give the address of a freed fixture to a new
// one. Entries left behind would make the new fixture look as if it were already inside a trigger.
void Impl::ForgetPairs(b2Fixture* f) {
  std::erase(sensors, f);
  for (auto it = triggerPairs.begin(); it != triggerPairs.end();)
    it = it->first.first == f || it->first.second == f ? triggerPairs.erase(it) : std::next(it);
  std::erase_if(unconfirmed, [f](const PairKey& k) { return k.first == f || k.second == f; });
}

// ---------------------------------------------------------------------------------------------
// Joints and constant forces

void Impl::RegisterJoint(HingeJoint2D* j) {
  if (RecordOf(j) || !Owns(j)) return;
  JointRecord r;
  r.hinge = j;
  j->m_record = jointSlots.Add(r);
}

void Impl::QueueJoint(HingeJoint2D* j) {
  JointRecord* r = RecordOf(j);
  if (!r || r->queued) return;
  r->queued = true;
  queuedJoints.push_back(j);
}

// Box2D does not call SayGoodbye for a joint destroyed directly, so it is not queued again from
// here. A caller that wants it back, such as HingeJoint2D::Changed, queues it itself.
void Impl::DestroyJoint(HingeJoint2D* j) {
  JointRecord* r = RecordOf(j);
  if (!r || !r->joint) return;
  b2Joint* joint = r->joint;
  r->joint = nullptr;
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
  world.DestroyJoint(joint);
}

void Impl::RemoveJoint(HingeJoint2D* j) {
  const JointRecord* r = RecordOf(j);
  if (!r) return;
  DestroyJoint(j);
  if (r->queued) std::erase(queuedJoints, j);
  jointSlots.Remove(j->m_record);
  j->m_record = {};
}

void Impl::BuildJoint(HingeJoint2D* j) {
  JointRecord* r = RecordOf(j);
  if (!r) return;
  r->queued = false;
  // A joint that already exists is left alone; to rebuild one it must be destroyed first, as
  // HingeJoint2D::Changed does.
  if (r->joint || !j->isActiveAndEnabled() || !Alive(j->gameObject())) return;
  Rigidbody2D* rb = j->gameObject()->GetComponentInParent<Rigidbody2D>();
  // The joint is not queued again here, so it waits until something such as enabling or changing
  // it queues it anew.
  if (!rb) {
    log::warn("# HingeJoint2D on '{}' needs a Rigidbody2D on its object or a parent", j->gameObject()->path());
    return;
  }
  Rigidbody2D* other = j->m_connectedBody.Get();
  if (!j->m_connectedBody.IsNull() && !other) return;  // its body is gone: the joint stays broken
  b2Body* a = EnsureBody(rb);
  b2Body* b = other ? EnsureBody(other) : ground;
  if (!a || !b) return;
  if (a == b) {
    log::warn("# HingeJoint2D on '{}' connects its body to itself", j->gameObject()->path());
    return;
  }
  const Vec2 worldAnchor = j->transform().TransformPoint(j->m_anchor);
  // The point found is written back into the component. Example, with nothing turned or scaled:
  // object at (2, 5) and anchor (0, 1) give world (2, 6), which for a connected body at (2, 8) is
  // local (0, -2). When auto-configuration is off the two points may lie apart, and the solver
  // pulls them together.
  if (j->m_autoConfigure)
    j->m_connectedAnchor = other ? other->transform().InverseTransformPoint(worldAnchor) : worldAnchor;
  const Vec2 worldB = other ? other->transform().TransformPoint(j->m_connectedAnchor) : j->m_connectedAnchor;
  b2RevoluteJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  // Converted by the bodies and not by the transforms, because a body's local axes carry no scale.
  def.localAnchorA = a->GetLocalPoint(B2(worldAnchor));
  def.localAnchorB = b->GetLocalPoint(B2(worldB));
  // The pose at this moment counts as the hinge's angle zero.
  def.referenceAngle = b->GetAngle() - a->GetAngle();
  def.collideConnected = j->m_enableCollision;
  def.userData.pointer = reinterpret_cast<uintptr_t>(j);
  b2Joint* joint = world.CreateJoint(&def);
  RecordOf(j)->joint = joint;  // EnsureBody may have grown the tables: look the record up again
}

bool Impl::Registered(const ConstantForce2D* f) const { return forceSlots.Find(f->m_record) != nullptr; }

// Does nothing if the force is already listed or belongs to another engine. The body may still be
// missing here; ApplyConstantForces looks for it later.
void Impl::AddConstantForce(ConstantForce2D* f) {
  if (Registered(f) || !Owns(f)) return;
  f->m_record = forceSlots.Add({f, f->GetComponent<Rigidbody2D>()});
  forces.push_back(f);
}

void Impl::RemoveConstantForce(ConstantForce2D* f) {
  if (!Registered(f)) return;
  std::erase(forces, f);
  forceSlots.Remove(f->m_record);
  f->m_record = {};
}

// Box2D drops the forces on a body after each step, so a steady push has to be applied anew before
// every one.
void Impl::ApplyConstantForces() {
  for (ConstantForce2D* f : forces) {
    ForceRecord* r = forceSlots.Find(f->m_record);
    if (!r) continue;
    Rigidbody2D* rb = r->body.Get();
    // The body was never there or has been destroyed. The search repeats at each step until it
    // succeeds, so a Rigidbody2D added later is picked up.
    if (!rb) {
      rb = f->GetComponent<Rigidbody2D>();
      r->body = rb;
    }
    b2Body* b = rb ? BodyOf(rb) : nullptr;
    if (!b || b->GetType() != b2_dynamicBody || !b->IsEnabled()) continue;
    // Turns the body-axis force into world axes. On a body turned by 90 degrees, relativeForce (3,
    // 0) becomes (0, 3); with a force of (0, 1) the sum is (0, 4).
    const b2Vec2 rel = b2Mul(b->GetTransform().q, B2(f->m_relativeForce));
    b->ApplyForceToCenter(B2(f->m_force) + rel, true);
    if (f->m_torque != 0) b->ApplyTorque(f->m_torque, true);
  }
}

// ---------------------------------------------------------------------------------------------
// The step

void Impl::Flush() {
  // Building can queue more work, since EnsureBody queues the colliders below a new body, so this
  // repeats until both lists are empty. Each list is swapped out before it is walked, because that
  // work is appended to the member lists.
  while (!queuedColliders.empty() || !queuedJoints.empty()) {
    std::vector<Collider2D*> cs;
    cs.swap(queuedColliders);
    for (Collider2D* c : cs)
      if (const ColliderRecord* r = RecordOf(c); r && r->queued) BuildCollider(c);
    std::vector<HingeJoint2D*> js;
    js.swap(queuedJoints);
    for (HingeJoint2D* j : js)
      if (const JointRecord* r = RecordOf(j); r && r->queued) BuildJoint(j);
  }
}

void Impl::PushTransforms() {
  for (size_t i = 0; i < bodies.size(); ++i) {
    BodyEntry& e = bodies[i];
    // The body is only disabled here; OnObjectDestroying takes it out of the tables.
    if (e.go->destroyPending()) {  // destroyed during the last callbacks: out of the world now
      if (e.body->IsEnabled()) e.body->SetEnabled(false);
      continue;
    }
    const Transform& t = e.go->transform();
    const uint64_t v = t.version();
    if (v == e.version) continue;
    e.version = v;
    const b2Vec2 p = B2(t.position());
    const float angle = t.rotation() * kDeg2Rad;
    if (p != e.pos || angle != e.angle) {
      // Moving a transform teleports the body: it keeps its velocity, and since e.pos takes the
      // new place too, PullTransforms later measures only the motion of the step itself.
      e.body->SetTransform(p, angle);
      e.pos = p;
      e.angle = angle;
    }
    const Vec2 scale = t.lossyScale();
    // Scale is baked into the shapes, so each shape on the body has to be built again.
    if (scale != e.scale) {
      e.scale = scale;
      for (b2Fixture* f = e.body->GetFixtureList(); f; f = f->GetNext()) QueueCollider(ColliderOf(f));
    }
    if (e.holder && e.go->GetComponentInParent<Rigidbody2D>()) QueueCollider(e.holder);  // moved under a body
  }
  for (Collider2D* c : offsetColliders) {
    const ColliderRecord* r = RecordOf(c);
    const Rigidbody2D* rb = RigidbodyOf(r->fixture->GetBody());
    // The collider moved relative to its body, so its shape has to be placed anew. BuildCollider
    // then stores the new difference.
    if (c->transform().version() - rb->transform().version() != r->relVersion) QueueCollider(c);
  }
}

void Impl::Step(float dt) {
  // The first flush makes the bodies and fixtures that the push goes over; the second builds what
  // the push queued, such as shapes with a new scale.
  Flush();
  PushTransforms();
  Flush();
  ApplyConstantForces();
  // Events before this index, such as exits from fixtures destroyed during the flushes, are older
  // than the step. Sweep places its own events only after them.
  const size_t stepEventsBegin = events.size();
  inStep = true;
  // The step runs 8 velocity and 3 position iterations of the solver.
  world.Step(dt, 8, 3);
  inStep = false;
  ++steps;
  ExpireUnconfirmedPairs();
  PullTransforms(stepEventsBegin);
}

void Impl::PullTransforms(size_t stepEventsBegin) {
  for (size_t i = 0; i < bodies.size(); ++i) {
    BodyEntry& e = bodies[i];
    b2Body* b = e.body;
    if (b->GetType() == b2_staticBody || !b->IsAwake() || !b->IsEnabled()) continue;
    const b2Vec2 p = b->GetPosition();
    const float angle = b->GetAngle();
    if (p == e.pos && angle == e.angle) continue;
    // Has to run before e.pos and e.angle are overwritten, as they still hold the pose from before
    // the step. Bullets are swept on every move, other dynamic bodies only beyond the limit from
    // RefreshSweepLimit.
    if (b->GetType() == b2_dynamicBody && (b->IsBullet() || (p - e.pos).LengthSquared() > e.sweepDistSq))
      Sweep(e, b2Transform(e.pos, b2Rot(e.angle)), b->GetTransform(), stepEventsBegin);
    Transform& t = e.go->transform();
    t.position(V2(p));
    t.rotation(angle * kRad2Deg);
    e.pos = p;
    e.angle = angle;
    // Read after the two writes above, so that PushTransforms does not take them for a move by
    // someone else and put the converted angle back into the body.
    e.version = t.version();
  }
}

// Box2D's continuous collision passes over sensors, so a fast body can cross a trigger without any
// contact. This replays the move between the two poses against possible partners, finds when each
// was first touched, and inserts the enter and exit events that were missed.
void Impl::Sweep(BodyEntry& e, const b2Transform& from, const b2Transform& to, size_t stepEventsBegin) {
  struct Hit {
    float t;
    b2Fixture *a, *b;
    bool inside;
  };
  std::vector<Hit> hits;
  b2Body* body = e.body;
  const b2Vec2 lc = body->GetLocalCenter();
  for (b2Fixture* fa = body->GetFixtureList(); fa; fa = fa->GetNext()) {
    if (!Alive(ColliderOf(fa))) continue;
    // Covers the shape at both ends of the move, to pick out the fixtures worth an exact test.
    b2AABB box = ShapeBox(fa->GetShape(), from);
    box.Combine(ShapeBox(fa->GetShape(), to));
    auto test = [&](b2Fixture* fb) {
      b2Body* other = fb->GetBody();
      // Pairs of two solid shapes are left to Box2D. Pairs already entered are skipped below,
      // because their end is reported by EndContact or ExpireUnconfirmedPairs.
      if (other == body || !(fa->IsSensor() || fb->IsSensor()) || !Alive(ColliderOf(fb))) return true;
      if (!ShouldCollide(fa, fb) || triggerPairs.contains(KeyOf(fa, fb))) return true;
      b2TOIInput in;
      in.proxyA.Set(fa->GetShape(), 0);
      in.proxyB.Set(fb->GetShape(), 0);
      // A b2Sweep moves the centre of mass, not the body's origin, so both ends are given as that
      // centre. With alpha0 at 0 and tMax at 1, a time of 0.25 means a quarter of this step's
      // move.
      in.sweepA.localCenter = lc;
      in.sweepA.c0 = b2Mul(from, lc);
      in.sweepA.c = b2Mul(to, lc);
      in.sweepA.a0 = from.q.GetAngle();
      in.sweepA.a = to.q.GetAngle();
      in.sweepA.alpha0 = 0;
      in.sweepB.localCenter = other->GetLocalCenter();
      // The other body gets the same start and end, so it is held still where it is now and only
      // this body's motion counts.
      in.sweepB.c0 = in.sweepB.c = other->GetWorldCenter();
      in.sweepB.a0 = in.sweepB.a = other->GetAngle();
      in.sweepB.alpha0 = 0;
      in.tMax = 1.0f;
      b2TOIOutput out;
      b2TimeOfImpact(&out, &in);
      // Every other state counts as a hit, including shapes that overlapped from the start.
      if (out.state == b2TOIOutput::e_separated || out.state == b2TOIOutput::e_unknown) return true;
      // Tells a body that stopped in the trigger from one that went right through, which decides
      // below whether an exit follows.
      const bool inside = b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, to, other->GetTransform());
      hits.push_back({out.t, fa, fb, inside});
      return true;
    };
    // A trigger on this body can meet solid shapes as well, so the list of sensors would not be
    // enough for it.
    if (fa->IsSensor() || sensors.size() > kListedSensors) {
      Query(world, box, test);
      continue;
    }
    // A solid shape can only cross triggers: going over the few of them beats a search of the
    // whole broad phase. The margin is the one the broad phase fattens its boxes by.
    const b2Vec2 margin(b2_aabbExtension, b2_aabbExtension);
    for (b2Fixture* fb : sensors) {
      // Fixtures of a disabled body are not in the broad phase and have no box for GetAABB to
      // give.
      if (!fb->GetBody()->IsEnabled()) continue;
      b2AABB near = fb->GetAABB(0);
      near.lowerBound -= margin;
      near.upperBound += margin;
      if (b2TestOverlap(box, near)) test(fb);
    }
  }
  if (hits.empty()) return;
  // Events follow the path of the body: what it touched first is reported first.
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.t < y.t; });
  // A solid contact of this body ends its motion, so what the sweep crossed came first.
  size_t at = events.size();
  for (size_t i = stepEventsBegin; i < events.size(); ++i) {
    if (events[i].kind != Kind::CollisionEnter) continue;
    auto onBody = [&](const Collider2D* c) {
      const ColliderRecord* r = c ? RecordOf(c) : nullptr;
      return r && r->fixture && r->fixture->GetBody() == body;
    };
    if (onBody(events[i].a.Get()) || onBody(events[i].b.Get())) {
      at = i;
      break;
    }
  }
  std::vector<Event> swept;
  for (const Hit& h : hits) {
    const PairKey key = KeyOf(h.a, h.b);
    if (triggerPairs.contains(key)) continue;  // two fixtures of one pair found twice
    Event ev{Kind::TriggerEnter, ColliderOf(h.a), ColliderOf(h.b), {}, {}, {}};
    swept.push_back(ev);
    // The body is still in the trigger, so no exit is sent. The pair waits unconfirmed for Box2D's
    // own contact, and BeginContact then finds it listed and does not report a second enter.
    if (h.inside) {
      triggerPairs[key] = {false, steps};
      unconfirmed.push_back(key);
    } else {
      // Entered and left within one step, so the exit follows its enter directly. The pair is
      // taken out again after the loop, and a later pass can report it anew.
      ev.kind = Kind::TriggerExit;
      swept.push_back(ev);
      triggerPairs[key] = {true, steps};  // marks it seen for the rest of this sweep
    }
  }
  for (const Hit& h : hits)
    if (!h.inside) triggerPairs.erase(KeyOf(h.a, h.b));
  // If this body's first collision of the step sits at index 3 and one trigger was crossed, the
  // enter goes to 3, the exit to 4 and the collision moves to 5.
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), swept.begin(), swept.end());
}

void Impl::ExpireUnconfirmedPairs() {
  // A pair the sweep left overlapping is handed to Box2D; if Box2D did not see the overlap at
  // the next step (the bodies were moved apart meanwhile) it has ended.
  std::vector<PairKey> keep;
  for (const PairKey& key : unconfirmed) {
    auto it = triggerPairs.find(key);
    // A confirmed pair only leaves this waiting list; it stays in triggerPairs until EndContact
    // ends it.
    if (it == triggerPairs.end() || it->second.confirmed) continue;
    // A pair swept in step 10 carries 10. After the next world step the counter is 11, so if the
    // pair is still unconfirmed it gets its exit now.
    if (it->second.step >= steps) {
      keep.push_back(key);
      continue;
    }
    // Both fixtures still exist, since ForgetPairs removes the pairs of any fixture that is
    // destroyed.
    events.push_back({Kind::TriggerExit, ColliderOf(key.first), ColliderOf(key.second), {}, {}, {}});
    triggerPairs.erase(it);
  }
  unconfirmed.swap(keep);
}

// ---------------------------------------------------------------------------------------------
// Box2D callbacks: recorded only, delivered after the step

void Impl::BeginContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb) return;
  if (fa->IsSensor() || fb->IsSensor()) {
    // When Sweep has already listed the pair, nothing is added and no second enter is sent; the
    // pair only becomes confirmed.
    auto [it, added] = triggerPairs.try_emplace(KeyOf(fa, fb), PairState{true, steps});
    it->second.confirmed = true;
    if (added) events.push_back({Kind::TriggerEnter, ca, cb, {}, {}, {}});
    return;
  }
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  // A contact point shared by two shapes is the mean of the manifold's points: (1, 0) and (3, 0)
  // give (2, 0). The lower bound of 1 keeps the division defined.
  const int n = std::max(1, contact->GetManifold()->pointCount);
  b2Vec2 point(0, 0);
  for (int i = 0; i < n; ++i) point += wm.points[i];
  point *= 1.0f / static_cast<float>(n);
  // Velocity of B seen from A, read before the solver has answered this contact. A falling at (0,
  // -5) onto a resting B gives (0, 5).
  const b2Vec2 rel = fb->GetBody()->GetLinearVelocity() - fa->GetBody()->GetLinearVelocity();
  events.push_back({Kind::CollisionEnter, ca, cb, V2(point), V2(wm.normal), V2(rel)});
}

void Impl::EndContact(b2Contact* contact) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  // The end of a solid contact is not reported; only triggers have exit events.
  if (!fa->IsSensor() && !fb->IsSensor()) return;
  auto it = triggerPairs.find(KeyOf(fa, fb));
  // The pair has already been ended or forgotten. This keeps it to at most one exit for an enter.
  if (it == triggerPairs.end()) return;
  triggerPairs.erase(it);
  events.push_back({Kind::TriggerExit, ColliderOf(fa), ColliderOf(fb), {}, {}, {}});
}

bool Impl::ShouldCollide(b2Fixture* a, b2Fixture* b) {
  // Box2D's own filter has to agree first, then the layer table. Sweep asks this too, so swept
  // triggers obey the same rules as ordinary contacts.
  if (!b2ContactFilter::ShouldCollide(a, b)) return false;
  const Collider2D* ca = ColliderOf(a);
  const Collider2D* cb = ColliderOf(b);
  return !ca || !cb || LayersCollide(ca->gameObject()->layer(), cb->gameObject()->layer());
}

// Called when a joint goes because one of its bodies was destroyed. A hinge that is still enabled
// is queued again, and BuildJoint then decides whether it can be made with the bodies that are
// left.
void Impl::SayGoodbye(b2Joint* joint) {
  auto* j = reinterpret_cast<HingeJoint2D*>(joint->GetUserData().pointer);
  JointRecord* r = j ? RecordOf(j) : nullptr;
  if (!r) return;
  r->joint = nullptr;
  if (j->isActiveAndEnabled() && Alive(j->gameObject())) QueueJoint(j);
}

// Called for fixtures that go together with their body. Those destroyed by DestroyFixture do not
// come through here, so that method clears the record and the pairs itself.
void Impl::SayGoodbye(b2Fixture* fixture) {
  if (Collider2D* c = ColliderOf(fixture))
    if (ColliderRecord* r = RecordOf(c)) r->fixture = nullptr;
  ForgetPairs(fixture);
}

// ---------------------------------------------------------------------------------------------
// Delivery

namespace {

// `rb`: the body `self` belongs to, as it stands now.
template <class Hook>
void SendTo(Collider2D* self, Rigidbody2D* rb, Collider2D* other, Hook hook) {
  // References rather than bare pointers, because any hook may destroy either collider and the
  // loop has to notice.
  const Ref<Collider2D> selfRef(self), otherRef(other);
  // The collider's own object comes first, then the object of its body if that is a different one.
  // A collider on a child thus reports to the child and to the parent with the Rigidbody2D.
  GameObject* targets[2] = {self->gameObject(), nullptr};
  if (rb && rb->gameObject() != targets[0]) targets[1] = rb->gameObject();
  for (GameObject* go : targets) {
    if (!go) continue;
    const ObjectRef ref(go);
    // Size and element are read anew each time round, because a hook may add components while the
    // list is walked.
    for (size_t k = 0; k < go->components().size(); ++k) {
      // Anything a callback destroys takes no part in what follows.
      if (!Alive(ref.Get()) || !selfRef.Get() || !Alive(otherRef.Get())) return;
      Component* comp = go->components()[k].get();
      if (Ref<Component>(comp).Get()) hook(comp);
    }
  }
}

}  // namespace

void Impl::Deliver() {
  // The size is checked each time round, so events caused by the hooks, such as the exit from a
  // fixture just destroyed, are delivered in this same pass.
  for (delivering = 0; delivering < events.size(); ++delivering) {
    // A copy, because a hook can append events and so move the whole list in memory.
    const Event ev = events[delivering];
    Collider2D* a = ev.a.Get();
    Collider2D* b = ev.b.Get();
    if (!Alive(a) || !Alive(b)) continue;
    switch (ev.kind) {
      case Kind::TriggerEnter:
        SendTo(a, Attached(a), b, [b](Component* c) { c->OnTriggerEnter2D(b); });
        // The hooks on a's side may have destroyed either collider, so both are checked again
        // before b is told.
        if (Alive(ev.a.Get()) && Alive(ev.b.Get()))
          SendTo(b, Attached(b), a, [a](Component* c) { c->OnTriggerEnter2D(a); });
        break;
      case Kind::TriggerExit:
        SendTo(a, Attached(a), b, [b](Component* c) { c->OnTriggerExit2D(b); });
        if (Alive(ev.a.Get()) && Alive(ev.b.Get()))
          SendTo(b, Attached(b), a, [a](Component* c) { c->OnTriggerExit2D(a); });
        break;
      case Kind::CollisionEnter: {
        Rigidbody2D* ra = Attached(a);
        Rigidbody2D* rb = Attached(b);
        // The recorded normal points from a to b and the velocity is b's minus a's, so each side
        // needs one of them reversed. For a ball a landing on a floor b the recorded normal is (0,
        // -1), and the ball receives (0, 1).
        Collision2D ca{b, a, rb, ra, ev.relVel, ev.point, -ev.normal};
        Collision2D cb{a, b, ra, rb, -ev.relVel, ev.point, ev.normal};
        SendTo(a, ra, b, [&ca](Component* c) { c->OnCollisionEnter2D(ca); });
        // The body for b is looked up again for the second call, because a's hooks may have
        // changed it.
        if (Alive(ev.a.Get()) && Alive(ev.b.Get()))
          SendTo(b, Attached(b), a, [&cb](Component* c) { c->OnCollisionEnter2D(cb); });
        break;
      }
    }
  }
  events.clear();
  delivering = 0;
}

// ---------------------------------------------------------------------------------------------
// PhysicsWorld

PhysicsWorld::PhysicsWorld(Engine& engine) : m(std::make_unique<Impl>(engine)) {}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::current() {
  Engine* e = Engine::current();
  return e ? e->GetSystem<PhysicsWorld>() : nullptr;
}

void PhysicsWorld::OnFixedStep(float dt) {
  m->Step(dt);
  m->Deliver();
}

// Takes the object's physics components out of the world before the object goes. The same calls
// coming later from a component's destructor find no record and do nothing.
void PhysicsWorld::OnObjectDestroying(GameObject* go) {
  for (const auto& comp : go->components()) {
    Component* c = comp.get();
    if (auto* rb = dynamic_cast<Rigidbody2D*>(c)) {
      m->RemoveBody(rb);
    } else if (auto* col = dynamic_cast<Collider2D*>(c)) {
      m->RemoveCollider(col);
    } else if (auto* j = dynamic_cast<HingeJoint2D*>(c)) {
      m->RemoveJoint(j);
    } else if (auto* f = dynamic_cast<ConstantForce2D*>(c)) {
      m->RemoveConstantForce(f);
    }
  }
}

Vec2 PhysicsWorld::gravity() const { return V2(m->world.GetGravity()); }
void PhysicsWorld::gravity(Vec2 g) { m->world.SetGravity(B2(g)); }
uint64_t PhysicsWorld::stepCount() const { return m->steps; }

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const { return !m->LayersCollide(a, b); }

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  ENG_FAIL_COND_MSG(a < 0 || a >= Layers::kCount || b < 0 || b >= Layers::kCount, "layer out of 0..31");
  // Both masks must change, because LayersCollide looks at only one of them.
  auto set = [&](int x, int y) {
    uint32_t& mask = m->layerMask[static_cast<size_t>(x)];
    mask = ignore ? mask & ~(1u << y) : mask | (1u << y);
  };
  set(a, b);
  set(b, a);
  // Pairs already in contact are filtered again at the next step.
  for (b2Body* body = m->world.GetBodyList(); body; body = body->GetNext())
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
}

// Tests one bit of the mask: 0x50 lets through layers 4 and 6. The mask is shifted as unsigned
// because using layer 31 makes it negative. kAllLayers also accepts layers out of range, and
// triggers are not left out.
bool Impl::Usable(const b2Fixture* f, int mask) const {
  const Collider2D* c = ColliderOf(f);
  if (!Alive(c)) return false;
  const int layer = c->gameObject()->layer();
  return mask == kAllLayers || (layer >= 0 && layer < 32 && ((static_cast<uint32_t>(mask) >> layer) & 1u));
}

Collider2D* PhysicsWorld::OverlapPoint(Vec2 point, int layerMask) {
  // Builds what is waiting in the queues but does not push moved transforms into existing bodies;
  // that happens in Step.
  m->Flush();
  Collider2D* found = nullptr;
  const b2Vec2 p = B2(point);
  b2AABB box;
  // The broad phase searches with boxes, so the point gets a tiny one; TestPoint then decides
  // exactly.
  box.lowerBound = p - b2Vec2(0.001f, 0.001f);
  box.upperBound = p + b2Vec2(0.001f, 0.001f);
  Query(m->world, box, [&](b2Fixture* f) {
    if (!m->Usable(f, layerMask) || !f->TestPoint(p)) return true;
    found = ColliderOf(f);
    // Ends the search at the first match. Where several colliders overlap, which one is returned
    // is not defined.
    return false;
  });
  return found;
}

std::vector<Collider2D*> PhysicsWorld::OverlapCircleAll(Vec2 center, float radius, int layerMask) {
  m->Flush();
  std::vector<Collider2D*> out;
  b2CircleShape circle;
  circle.m_p = B2(center);
  // A negative radius counts as zero. The centre is stored in the circle itself, which is why the
  // tests use an identity transform.
  circle.m_radius = std::max(radius, 0.0f);
  const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
  Query(m->world, ShapeBox(&circle, identity), [&](b2Fixture* f) {
    if (m->Usable(f, layerMask) && b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform()))
      out.push_back(ColliderOf(f));
    return true;
  });
  return out;
}

Collider2D* PhysicsWorld::OverlapCircle(Vec2 center, float radius, int layerMask) {
  auto all = OverlapCircleAll(center, radius, layerMask);
  // This is the first one the broad phase came upon, not the nearest.
  return all.empty() ? nullptr : all.front();
}

RaycastHit2D PhysicsWorld::Raycast(Vec2 origin, Vec2 direction, float distance, int layerMask) {
  m->Flush();
  RaycastHit2D hit;
  const Vec2 dir = direction.Normalized();
  // No direction, or a length that is zero, negative or NaN, gives an empty hit.
  if (dir.LengthSquared() == 0 || !(distance > 0)) return hit;
  struct Cast : b2RayCastCallback {
    Impl* impl;
    int mask;
    RaycastHit2D* hit;
    float length;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float fraction) override {
      // -1 tells Box2D to ignore this fixture and carry on with the ray at its present length.
      if (!impl->Usable(f, mask)) return -1.0f;
      *hit = {ColliderOf(f), V2(p), V2(n), fraction * length, fraction};
      // Cuts the ray at this hit, so only nearer ones can follow and the last one written is the
      // nearest. With length 10, a hit at fraction 0.6 (distance 6) is replaced by a later one at
      // 0.25 (distance 2.5).
      return fraction;
    }
  } cast;
  cast.impl = m.get();
  cast.mask = layerMask;
  cast.hit = &hit;
  cast.length = distance;
  m->world.RayCast(&cast, B2(origin), B2(origin + dir * distance));
  return hit;
}

std::vector<Segment2D> PhysicsWorld::ColliderOutlines() {
  m->Flush();
  std::vector<Segment2D> out;
  for (b2Body* b = m->world.GetBodyList(); b; b = b->GetNext()) {
    if (!b->IsEnabled()) continue;
    const b2Transform& xf = b->GetTransform();
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
      const bool trigger = f->IsSensor();
      if (f->GetType() == b2Shape::e_polygon) {
        const auto* poly = static_cast<const b2PolygonShape*>(f->GetShape());
        for (int i = 0; i < poly->m_count; ++i) {
          const b2Vec2 p = b2Mul(xf, poly->m_vertices[i]);
          // The remainder joins the last corner to the first: with four corners, i = 3 gives (3 +
          // 1) % 4 = 0.
          const b2Vec2 q = b2Mul(xf, poly->m_vertices[(i + 1) % poly->m_count]);
          out.push_back({V2(p), V2(q), trigger});
        }
      } else if (f->GetType() == b2Shape::e_circle) {
        const auto* circle = static_cast<const b2CircleShape*>(f->GetShape());
        const Vec2 c = V2(b2Mul(xf, circle->m_p));
        // Circles are drawn as 16 straight lines, each spanning 22.5 degrees.
        constexpr int kSides = 16;
        for (int i = 0; i < kSides; ++i) {
          const float a0 = 2 * kPi * static_cast<float>(i) / kSides, a1 = 2 * kPi * static_cast<float>(i + 1) / kSides;
          out.push_back({c + Vec2(std::cos(a0), std::sin(a0)) * circle->m_radius,
                         c + Vec2(std::cos(a1), std::sin(a1)) * circle->m_radius, trigger});
        }
      }
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Physics2D

Vec2 Physics2D::gravity() {
  // These static calls also work without a world: gravity then reads as 9.81 downwards, queries
  // find nothing and IgnoreLayerCollision has no effect.
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->gravity() : Vec2{0, -9.81f};
}
Collider2D* Physics2D::OverlapPoint(Vec2 p, int mask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->OverlapPoint(p, mask) : nullptr;
}
Collider2D* Physics2D::OverlapCircle(Vec2 c, float r, int mask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->OverlapCircle(c, r, mask) : nullptr;
}
std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vec2 c, float r, int mask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->OverlapCircleAll(c, r, mask) : std::vector<Collider2D*>{};
}
RaycastHit2D Physics2D::Raycast(Vec2 o, Vec2 d, float dist, int mask) {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->Raycast(o, d, dist, mask) : RaycastHit2D{};
}
std::vector<Segment2D> Physics2D::ColliderOutlines() {
  PhysicsWorld* w = PhysicsWorld::current();
  return w ? w->ColliderOutlines() : std::vector<Segment2D>{};
}
void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (PhysicsWorld* w = PhysicsWorld::current()) w->IgnoreLayerCollision(a, b, ignore);
}

ENG_REGISTER_SYSTEM(PhysicsWorld, 100);

}  // namespace eng
