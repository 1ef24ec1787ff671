// One physics step of N bodies bouncing in a walled arena with a few trigger areas: through the
// engine's layer (transform sync, contact recording, callbacks to components) and in a bare
// Box2D world with the same bodies. The engine should cost at most 1.15 times the bare step.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cstdint>
#include <string>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"

namespace {

constexpr float kStep = 0.02f;
constexpr float kHalfW = 8, kHalfH = 4.5f;
// Both worlds run this long before timing, so the grid has become an evenly mixed gas.
constexpr int kWarmUpSteps = 500;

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

struct Wall {
  float x, y, w, h;
  bool trigger;
};
constexpr Wall kWalls[] = {
    {0, -kHalfH - 0.5f, 2 * kHalfW + 2, 1, false}, {0, kHalfH + 0.5f, 2 * kHalfW + 2, 1, false},
    {-kHalfW - 0.5f, 0, 1, 2 * kHalfH, false},     {kHalfW + 0.5f, 0, 1, 2 * kHalfH, false},
    {-4, 0, 0.05f, 6, true},                       {4, 0, 0.05f, 6, true},
    {0, 2, 10, 0.05f, true},                       {0, -2, 10, 0.05f, true},
};

void BM_EngineStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  eng::Engine engine;
  auto* world = engine.AddSystem(std::make_unique<eng::PhysicsWorld>(engine));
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
      circle->radius(0.15f);
      c = circle;
    } else {
      auto* box = go->AddComponent<eng::BoxCollider2D>();
      box->size({0.3f, 0.3f});
      c = box;
    }
    c->friction(0);
    c->bounciness(1);
    go->AddComponent<ContactCounter>();
  }
  for (int i = 0; i < kWarmUpSteps; ++i) world->OnFixedStep(kStep);
  for (auto _ : state) world->OnFixedStep(kStep);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EngineStep)->Arg(200);

void BM_RawBox2DStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  b2World world(b2Vec2(0, 0));
  for (const Wall& w : kWalls) {
    b2BodyDef def;
    def.position.Set(w.x, w.y);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(w.w / 2, w.h / 2);
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.isSensor = w.trigger;
    fd.friction = 0;
    fd.restitution = 1;
    body->CreateFixture(&fd);
  }
  for (int i = 0; i < n; ++i) {
    const Spawn s = SpawnAt(i, n);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(s.x, s.y);
    def.linearVelocity.Set(s.vx, s.vy);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(0.15f, 0.15f);
    b2CircleShape circle;
    circle.m_radius = 0.15f;
    b2FixtureDef fd;
    fd.shape = s.circle ? static_cast<b2Shape*>(&circle) : &box;
    fd.friction = 0;
    fd.restitution = 1;
    fd.density = 1;
    body->CreateFixture(&fd);
    b2MassData md;
    body->GetMassData(&md);
    md.I *= 1.0f / md.mass;  // unit mass, as the engine's default
    md.mass = 1;
    body->SetMassData(&md);
  }
  for (int i = 0; i < kWarmUpSteps; ++i) world.Step(kStep, 8, 3);
  for (auto _ : state) world.Step(kStep, 8, 3);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RawBox2DStep)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
