// One physics step of N bodies bouncing in a walled arena with a few trigger areas: through the
// engine's layer (transform sync, contact recording, callbacks to components) and in a bare
// Box2D world with the same bodies. The engine should cost at most 1.15 times the bare step.
//
// The two must step the very same world, or the comparison measures two different gases: the
// bare world is built in the order and with the shapes the engine's layer produces (the world's
// anchor body first, bodies as their Rigidbody2D is added, walls and fixtures at the first
// step's flush, boxes as four-point polygons), and both time the same fixed run of steps. The
// program checks before timing that both worlds end bit for bit alike and refuses to run if not.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"

namespace {

constexpr float kStep = 0.02f;
constexpr float kHalfW = 8, kHalfH = 4.5f;
// Both worlds run this long before timing, so the grid has become an evenly mixed gas.
constexpr int kWarmUpSteps = 500;
// Every timing run steps exactly this far, so both benchmarks time the same trajectory.
constexpr int kTimedSteps = 400;
constexpr int kBodies = 200;

class ContactCounter : public eng::Component {
  ENG_COMPONENT(ContactCounter)
 public:
  void OnCollisionEnter2D(const eng::Collision2D& c) override { speedSum += c.relativeSpeed(); }
  void OnTriggerEnter2D(eng::Collider2D*) override { ++triggers; }
  float speedSum = 0;
  int triggers = 0;
};
ENG_REGISTER_COMPONENT(ContactCounter);

// The same layout for both worlds: a grid of small boxes and circles with varied velocities.
struct Spawn {
  float x, y, vx, vy;
  bool circle;
};
Spawn SpawnAt(int i, int n) {
  const int cols = 20;
  const int rows = (n + cols - 1) / cols;
  uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
  const float vx = static_cast<float>(h % 1000) / 100.0f - 5.0f;
  h = h * 1664525u + 1013904223u;
  const float vy = static_cast<float>(h % 1000) / 100.0f - 5.0f;
  return {-kHalfW + 1 + (2 * kHalfW - 2) * static_cast<float>(i % cols) / (cols - 1),
          -kHalfH + 1 + (2 * kHalfH - 2) * static_cast<float>(i / cols) / std::max(rows - 1, 1), vx, vy, i % 2 == 1};
}
constexpr float kBoxSide = 0.3f, kRadius = 0.15f;

struct Wall {
  float x, y, w, h;
  bool trigger;
};
constexpr Wall kWalls[] = {
    {0, -kHalfH - 0.5f, 2 * kHalfW + 2, 1, false},
    {0, kHalfH + 0.5f, 2 * kHalfW + 2, 1, false},
    {-kHalfW - 0.5f, 0, 1, 2 * kHalfH, false},
    {kHalfW + 0.5f, 0, 1, 2 * kHalfH, false},
    {-4, 0, 0.05f, 6, true},
    {4, 0, 0.05f, 6, true},
    {0, 2, 10, 0.05f, true},
    {0, -2, 10, 0.05f, true},
};

struct EngineArena {
  eng::Engine engine;
  eng::PhysicsWorld* world = nullptr;
  std::vector<eng::Rigidbody2D*> bodies;

  explicit EngineArena(int n) {
    world = engine.AddSystem(std::make_unique<eng::PhysicsWorld>(engine));
    world->gravity({0, 0});
    engine.CreateScene("Bench");
    for (const Wall& w : kWalls) {
      auto* go = eng::GameObject::Create("Wall");
      go->transform().position({w.x, w.y});
      auto* box = go->AddComponent<eng::BoxCollider2D>();
      box->size({w.w, w.h});
      box->isTrigger(w.trigger);
      box->friction(0);
      box->bounciness(1);
    }
    for (int i = 0; i < n; ++i) {
      const Spawn s = SpawnAt(i, n);
      auto* go = eng::GameObject::Create("Body" + std::to_string(i));
      go->transform().position({s.x, s.y});
      auto* rb = go->AddComponent<eng::Rigidbody2D>();
      rb->angularDrag(0);
      rb->velocity({s.vx, s.vy});
      eng::Collider2D* c = nullptr;
      if (s.circle) {
        auto* circle = go->AddComponent<eng::CircleCollider2D>();
        circle->radius(kRadius);
        c = circle;
      } else {
        auto* box = go->AddComponent<eng::BoxCollider2D>();
        box->size({kBoxSide, kBoxSide});
        c = box;
      }
      c->friction(0);
      c->bounciness(1);
      go->AddComponent<ContactCounter>();
      bodies.push_back(rb);
    }
  }
  void Step() { world->OnFixedStep(kStep); }
};

struct RawArena {
  b2World world{b2Vec2(0, 0)};
  std::vector<b2Body*> bodies;

  static void AddBox(b2Body* body, float w, float h, bool sensor, float density) {
    // The corners in the order the engine hands them over, so Box2D orders them the same way.
    const b2Vec2 pts[4] = {{-w * 0.5f, -h * 0.5f}, {w * 0.5f, -h * 0.5f}, {w * 0.5f, h * 0.5f}, {-w * 0.5f, h * 0.5f}};
    b2PolygonShape shape;
    shape.Set(pts, 4);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.isSensor = sensor;
    fd.friction = 0;
    fd.restitution = 1;
    fd.density = density;
    body->CreateFixture(&fd);
  }

  explicit RawArena(int n) {
    b2BodyDef anchor;  // the engine's anchor for joints without a connected body
    world.CreateBody(&anchor);
    for (int i = 0; i < n; ++i) {
      const Spawn s = SpawnAt(i, n);
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.position.Set(s.x, s.y);
      def.linearVelocity.Set(s.vx, s.vy);
      def.angularDamping = 0;
      bodies.push_back(world.CreateBody(&def));
    }
    for (const Wall& w : kWalls) {
      b2BodyDef def;
      def.position.Set(w.x, w.y);
      AddBox(world.CreateBody(&def), w.w, w.h, w.trigger, w.trigger ? 0.0f : 1.0f);
    }
    for (int i = 0; i < n; ++i) {
      b2Body* body = bodies[static_cast<size_t>(i)];
      if (SpawnAt(i, n).circle) {
        b2CircleShape circle;
        circle.m_radius = kRadius;
        b2FixtureDef fd;
        fd.shape = &circle;
        fd.friction = 0;
        fd.restitution = 1;
        fd.density = 1;
        body->CreateFixture(&fd);
      } else {
        AddBox(body, kBoxSide, kBoxSide, false, 1);
      }
      // Unit mass, as the engine's default, spread as the shape spreads it.
      b2MassData md;
      body->GetFixtureList()->GetMassData(&md);
      md.center = (1.0f / md.mass) * (md.mass * md.center);
      md.I *= 1.0f / md.mass;
      md.mass = 1;
      body->SetMassData(&md);
    }
  }
  void Step() { world.Step(kStep, 8, 3); }
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Steps both worlds through the warm-up and one timed run and compares every body's pose and
// velocity bit for bit.
bool WorldsMatch(int n) {
  RawArena raw(n);
  EngineArena ours(n);
  for (int i = 0; i < kWarmUpSteps + kTimedSteps; ++i) {
    ours.Step();
    raw.Step();
  }
  int differ = 0;
  for (int i = 0; i < n; ++i) {
    const b2Body* a = raw.bodies[static_cast<size_t>(i)];
    const eng::Rigidbody2D* b = ours.bodies[static_cast<size_t>(i)];
    const eng::Vec2 p = b->position(), v = b->velocity();
    const bool same = SameBits(a->GetPosition().x, p.x) && SameBits(a->GetPosition().y, p.y) &&
                      SameBits(a->GetLinearVelocity().x, v.x) && SameBits(a->GetLinearVelocity().y, v.y) &&
                      SameBits(a->GetAngle() * eng::kRad2Deg, b->rotation());
    if (!same && differ++ < 5)
      std::fprintf(stderr, "body %d: bare (%.9g, %.9g) engine (%.9g, %.9g)\n", i, a->GetPosition().x,
                   a->GetPosition().y, p.x, p.y);
  }
  if (differ) std::fprintf(stderr, "%d of %d bodies differ after %d steps\n", differ, n, kWarmUpSteps + kTimedSteps);
  return differ == 0;
}

void BM_EngineStep(benchmark::State& state) {
  EngineArena arena(static_cast<int>(state.range(0)));
  for (int i = 0; i < kWarmUpSteps; ++i) arena.Step();
  for (auto _ : state) arena.Step();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EngineStep)->Arg(kBodies)->Iterations(kTimedSteps);

void BM_RawBox2DStep(benchmark::State& state) {
  RawArena arena(static_cast<int>(state.range(0)));
  for (int i = 0; i < kWarmUpSteps; ++i) arena.Step();
  for (auto _ : state) arena.Step();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawBox2DStep)->Arg(kBodies)->Iterations(kTimedSteps);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!WorldsMatch(kBodies)) {
    std::fprintf(stderr, "the engine's world and the bare world drift apart: the timings would not compare\n");
    return 1;
  }
  std::fprintf(stderr, "both worlds step bit for bit alike (%d bodies, %d steps)\n", kBodies,
               kWarmUpSteps + kTimedSteps);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
