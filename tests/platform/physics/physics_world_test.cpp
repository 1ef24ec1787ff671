// Physics on small scenes written in the scene format: bodies, forces, triggers, contacts,
// joints and the callbacks the stage objects rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"
#include "platform/core/layers.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene_loader.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/constant_force2d.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"
#include "support/harness.h"

namespace {

using eng::Vec2;

// Writes every callback it gets into a shared log, and can react to a collision the way the
// arrows (onHit 1: pinned where it hit) and bombs (onHit 2: destroys itself) do.

std::vector<std::string>* g_log = nullptr;

class PhysRecorder : public eng::Component {
  ENG_COMPONENT(PhysRecorder)

 public:
  // Exposes onHit to the scene text, which is how a test picks the reaction; left out, it stays 0
  // and the recorder only logs.
  template <class V>
  void Fields(V& v) {
    v("onHit", m_onHit);
  }
  void OnTriggerEnter2D(eng::Collider2D* other) override { Log("enter", other->gameObject()->name()); }
  void OnTriggerExit2D(eng::Collider2D* other) override { Log("exit", other->gameObject()->name()); }
  void OnCollisionEnter2D(const eng::Collision2D& c) override {
    Log("hit", c.gameObject()->name());
    lastSpeed = c.relativeSpeed();
    lastNormal = c.normal;
    if (m_onHit == 1) {
      auto* rb = GetComponent<eng::Rigidbody2D>();
      rb->Sleep();
      rb->isKinematic(true);
    } else if (m_onHit == 2) {
      // The removal is deferred to the end of a frame, so the object can still be found after this
      // callback returns.
      eng::Destroy(gameObject());
    }
  }
  // Real speeds are not negative, so -1 means no collision has been seen yet. Later hits overwrite
  // the value.
  float lastSpeed = -1;
  Vec2 lastNormal;

 private:
  void Log(const char* what, const std::string& other) {
    // Entries read as own name, event, other name, such as "Arrow enter Rope". Tests compare these
    // texts exactly, so a change of wording here breaks them.
    if (g_log) g_log->push_back(gameObject()->name() + " " + what + " " + other);
  }
  int m_onHit = 0;
};
ENG_REGISTER_COMPONENT(PhysRecorder);

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() {
    // The engine owns the world; the fixture keeps only a plain pointer for stepping it. The scene
    // is created next because Build places its objects in the active one.
    world = engine.AddSystem(std::make_unique<eng::PhysicsWorld>(engine));
    engine.CreateScene("Test");
    g_log = &log;
  }
  // Members are destroyed in reverse order, so log goes before engine. Clearing the pointer first
  // keeps any callback during engine teardown from writing to a destroyed vector.
  ~PhysicsTest() override { g_log = nullptr; }

  // Takes the objects as a comma-separated list without the outer brackets and wraps them into a
  // scene document. Objects are created between BeginBuild and EndBuild and woken only afterwards,
  // once the whole list exists.
  void Build(const std::string& objectsJson) {
    std::vector<eng::GameObject*> roots;
    std::string error;
    eng::Scene* prev = eng::EngineDetail::BeginBuild(engine, engine.activeScene());
    const bool ok = eng::SceneLoader::BuildSceneFromText("{\"objects\": [" + objectsJson + "]}", "physics_test.json",
                                                         roots, &error);
    // The build is closed before the result is checked, because a failed ASSERT returns at once
    // and would otherwise leave it open.
    eng::EngineDetail::EndBuild(engine, prev);
    // A failure here ends only Build; the calling test goes on to its next statement.
    ASSERT_TRUE(ok) << error;
    for (auto* r : roots) eng::SceneLoader::Wake(r);
  }
  void Steps(int n) {
    // Steps the world directly at 50 steps per second of simulated time. No engine frame runs, so
    // work left for the end of a frame stays pending until a test calls Frame.
    for (int i = 0; i < n; ++i) world->OnFixedStep(0.02f);
  }
  eng::GameObject* Find(const char* path) { return eng::GameObject::Find(path); }
  // The path must name an existing object, as the result of Find is used unchecked.
  eng::Rigidbody2D* Body(const char* path) { return Find(path)->GetComponent<eng::Rigidbody2D>(); }
  int Count(const std::string& entry) const { return static_cast<int>(std::count(log.begin(), log.end(), entry)); }

  eng::Engine engine;
  eng::PhysicsWorld* world = nullptr;
  std::vector<std::string> log;
};

// A body falling freely, no gravity, so only the applied force changes its velocity.
const char* kFreeBody = R"({"name": "Body", "rotation": 90, "components": [
  {"type": "Rigidbody2D", "mass": 2, "gravityScale": 0, "angularDrag": 0},
  {"type": "BoxCollider2D", "size": [1, 1]}]})";

TEST_F(PhysicsTest, ForceOverOneStepAndImpulse) {
  struct Case {
    Vec2 force;
    bool relative;
    eng::ForceMode2D mode;
    Vec2 dv;
  };
  // Mass 2, step 0.02 s: a force of 100 N over one step adds 1 m/s; an impulse of 100 N·s, 50.
  // The body is turned 90°, so its own x axis is world y.
  const Case cases[] = {
      {{100, 0}, false, eng::ForceMode2D::Force, {1, 0}},
      {{100, 0}, true, eng::ForceMode2D::Force, {0, 1}},
      {{0, -100}, false, eng::ForceMode2D::Impulse, {0, -50}},
  };
  Build(kFreeBody);
  auto* rb = Body("Body");
  for (const Case& c : cases) {
    // Starting each case from rest makes the velocity read later equal to the change that the case
    // caused.
    rb->velocity({0, 0});
    if (c.relative)
      rb->AddRelativeForce(c.force, c.mode);
    else
      rb->AddForce(c.force, c.mode);
    Steps(1);
    EXPECT_NEAR(rb->velocity().x, c.dv.x, 1e-4f);
    EXPECT_NEAR(rb->velocity().y, c.dv.y, 1e-4f);
    Steps(1);  // a force lasts one step only
    EXPECT_NEAR(rb->velocity().x, c.dv.x, 1e-4f);
    EXPECT_NEAR(rb->velocity().y, c.dv.y, 1e-4f);
  }
}

// A component reaches its body through the current world; another world's first body sits in
// the same table slot, and must never answer for it.
TEST_F(PhysicsTest, ABodyIsNeverReachedThroughAnotherWorld) {
  Build(kFreeBody);
  auto* ours = Body("Body");
  ours->velocity({3, 0});
  Steps(1);
  {
    // While this engine lives it is the current one, so the objects created below without naming
    // an engine land in its scene.
    eng::Engine other;
    auto* otherWorld = other.AddSystem(std::make_unique<eng::PhysicsWorld>(other));
    other.CreateScene("Other");
    auto* go = eng::GameObject::Create("Theirs");
    auto* theirs = go->AddComponent<eng::Rigidbody2D>();
    go->AddComponent<eng::BoxCollider2D>();
    theirs->gravityScale(0);
    theirs->velocity({0, 7});
    otherWorld->OnFixedStep(0.02f);
    EXPECT_NEAR(ours->velocity().x, 3, 1e-4f);  // its last known velocity, not theirs
    EXPECT_NEAR(ours->velocity().y, 0, 1e-4f);
    // At mass 2 this impulse would add 500 units per second. The checks on both bodies show that
    // it neither reaches the other world's body nor waits to be applied once the first world is
    // current again.
    ours->AddForce({0, 1000}, eng::ForceMode2D::Impulse);
    ours->Sleep();
    otherWorld->OnFixedStep(0.02f);
    EXPECT_NEAR(theirs->velocity().y, 7, 1e-4f);
    EXPECT_FALSE(theirs->IsSleeping());
  }
  Steps(1);  // back in its own world, untouched by what was asked meanwhile
  EXPECT_NEAR(ours->velocity().x, 3, 1e-4f);
  EXPECT_NEAR(ours->velocity().y, 0, 1e-4f);
  EXPECT_FALSE(ours->IsSleeping());
}

TEST_F(PhysicsTest, ConstantForcePushesEveryStep) {
  Build(R"({"name": "Arrow", "components": [{"type": "Rigidbody2D", "gravityScale": 0},
    {"type": "CircleCollider2D", "radius": 0.1}, {"type": "ConstantForce2D", "force": [2, 0]}]})");
  Steps(10);
  // The force of 2 adds 0.04 per step of 0.02 s, so ten steps give 0.4. After the component is
  // disabled the velocity holds, since no gravity acts.
  EXPECT_NEAR(Body("Arrow")->velocity().x, 0.4f, 1e-4f);
  Find("Arrow")->GetComponent<eng::ConstantForce2D>()->enabled(false);
  Steps(5);
  EXPECT_NEAR(Body("Arrow")->velocity().x, 0.4f, 1e-4f);
}

// The world keeps the body a force pushes; it must follow a body added after the force, and a
// new one in place of a destroyed one.
TEST_F(PhysicsTest, ConstantForcePushesTheBodyItsObjectHasNow) {
  Build(R"({"name": "Pushed", "components": [{"type": "ConstantForce2D", "force": [2, 0]}]})");
  Steps(3);  // nothing to push yet
  const auto addBody = [&] {
    auto* rb = Find("Pushed")->AddComponent<eng::Rigidbody2D>();
    rb->gravityScale(0);
    return rb;
  };
  eng::Rigidbody2D* first = addBody();
  Steps(10);
  EXPECT_NEAR(first->velocity().x, 0.4f, 1e-4f);
  // Removed at once rather than at the end of a frame, so the object has no body when the second
  // one is added.
  eng::DestroyImmediate(first);
  eng::Rigidbody2D* second = addBody();
  Steps(5);
  // The new body starts from rest: five steps of 0.04 give 0.2, with nothing carried over from the
  // first body.
  EXPECT_NEAR(second->velocity().x, 0.2f, 1e-4f);
}

// An arrow-sized body at 40 units per second (0.8 a step) towards a 0.05-wide rope trigger
// and a 0.1-wide wall.
std::string ArrowScene(const char* mode, int onHit) {
  return std::string(R"({"name": "Arrow", "position": [-3, 0], "components": [
      {"type": "Rigidbody2D", "gravityScale": 0, "velocity": [40, 0], "collisionDetectionMode": ")") +
         mode + R"("},
      {"type": "BoxCollider2D", "size": [0.5, 0.05]}, {"type": "PhysRecorder", "onHit": )" +
         std::to_string(onHit) + R"(}]},
    {"name": "Rope", "position": [0.03, 0], "components": [{"type": "BoxCollider2D", "size": [0.05, 2], "isTrigger": true}]},
    {"name": "Wall", "position": [2, 0], "components": [{"type": "BoxCollider2D", "size": [0.1, 2]}]})";
}

TEST_F(PhysicsTest, FastArrowEntersThinTriggerAndStopsAtThinWall) {
  // Both modes must give the same log, so a thin trigger or wall may not depend on the body asking
  // for continuous detection.
  for (const char* mode : {"Continuous", "Discrete"}) {
    SCOPED_TRACE(mode);
    log.clear();
    Build(ArrowScene(mode, 1));
    Steps(20);
    // The arrow's centre moves 0.8 a step from -3, reaching -0.6, 0.2 and then 1.0. At 0.2 it
    // spans -0.05 to 0.45 and covers the rope; at 1.0 it has left it. The next full step would put
    // its tip at 2.05, past the wall's near face at 1.95, so it has to be stopped within that
    // step.
    ASSERT_EQ(log, (std::vector<std::string>{"Arrow enter Rope", "Arrow exit Rope", "Arrow hit Wall"}));
    auto* rb = Body("Arrow");
    const float x = rb->position().x;
    // Touching the wall puts the centre at 1.70: the wall's middle at 2, less half its width
    // (0.05) and half the arrow's length (0.25). The last term is tolerance, and the lower bound
    // below catches an arrow stopped too early.
    EXPECT_LT(x, 2 - 0.05f - 0.25f + 0.02f) << "passed into the wall";
    EXPECT_GT(x, 1.5f);
    EXPECT_TRUE(rb->isKinematic());
    Steps(10);
    EXPECT_FLOAT_EQ(rb->position().x, x) << "made kinematic in its callback, it stays there";
    EXPECT_FLOAT_EQ(Find("Arrow")->transform().position().x, x);
    // The next pass builds objects with the same names, and Find looks them up by name, so these
    // must be gone at once.
    for (const char* n : {"Arrow", "Rope", "Wall"}) eng::DestroyImmediate(Find(n));
  }
}

TEST_F(PhysicsTest, TriggerCrossedTwiceReportsTwoEntries) {
  // At speed 40 the ball's centre goes from -1 to -0.2 to 0.6 and never overlaps the rope at the
  // end of a step, so the crossing has to be found along the path. At speed 2 it moves 0.04 a step
  // and does overlap.
  for (float speed : {2.0f, 40.0f}) {
    SCOPED_TRACE(speed);
    log.clear();
    Build(R"({"name": "Ball", "position": [-1, 0], "components": [{"type": "Rigidbody2D", "gravityScale": 0},
        {"type": "CircleCollider2D", "radius": 0.05}, {"type": "PhysRecorder"}]},
      {"name": "Rope", "components": [{"type": "BoxCollider2D", "size": [0.05, 2], "isTrigger": true},
        {"type": "PhysRecorder"}]})");
    auto* rb = Body("Ball");
    rb->velocity({speed, 0});
    // Enough steps to travel at least 2 units: 50 at speed 2, and 3 at speed 40, which covers 2.4
    // and ends at 1.4.
    Steps(static_cast<int>(std::ceil(2.0f / (speed * 0.02f))));
    EXPECT_GT(rb->position().x, 0.5f);
    rb->velocity({-speed, 0});
    Steps(static_cast<int>(std::ceil(2.0f / (speed * 0.02f))));
    EXPECT_LT(rb->position().x, -0.5f);
    EXPECT_EQ(Count("Ball enter Rope"), 2);
    EXPECT_EQ(Count("Ball exit Rope"), 2);
    EXPECT_EQ(Count("Rope enter Ball"), 2) << "both objects hear of it";
    for (const char* n : {"Ball", "Rope"}) eng::DestroyImmediate(Find(n));
  }
}

TEST_F(PhysicsTest, RelativeSpeedAtFirstContactAgainstTheThreshold) {
  struct Case {
    float speed;
    bool explodes;
  };
  // The surfaces start 1.55 apart: the bomb's edge at -0.8, the rock's at 0.75. The slowest case
  // covers 0.098 a step and arrives after about 16 of the 40 steps.
  for (const Case c : {Case{4.9f, false}, Case{5.0f, true}, Case{12.0f, true}}) {
    SCOPED_TRACE(c.speed);
    Build(R"({"name": "Bomb", "position": [-1, 0], "components": [{"type": "Rigidbody2D", "gravityScale": 0},
        {"type": "CircleCollider2D", "radius": 0.2}, {"type": "PhysRecorder"}]},
      {"name": "Rock", "position": [1, 0], "components": [{"type": "BoxCollider2D", "size": [0.5, 3]}]})");
    Body("Bomb")->velocity({c.speed, 0});
    Steps(40);
    auto* rec = Find("Bomb")->GetComponent<PhysRecorder>();
    ASSERT_GE(rec->lastSpeed, 0) << "no contact";
    EXPECT_NEAR(rec->lastSpeed, c.speed, 1e-4f);
    // The tolerance above would accept a speed slightly under 5. This comparison does not, so a
    // body moving at exactly the threshold must be reported as reaching it.
    EXPECT_EQ(rec->lastSpeed >= 5.0f, c.explodes);
    EXPECT_NEAR(rec->lastNormal.x, -1, 1e-4f) << "the normal points from the rock to the bomb";
    for (const char* n : {"Bomb", "Rock"}) eng::DestroyImmediate(Find(n));
  }
}

TEST_F(PhysicsTest, DisablingTheHingeLetsTheBodyFall) {
  // The rope has no body of its own, so its collider and hinge act on the parent's body.
  Build(R"({"name": "Captive", "components": [{"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [0.5, 1]}],
    "children": [{"name": "Rope", "position": [0, 1], "components": [
      {"type": "BoxCollider2D", "size": [0.05, 1], "isTrigger": true}, {"type": "HingeJoint2D"}]}]})");
  // One second under gravity; without the hinge the body would have dropped several units by now.
  Steps(50);
  EXPECT_NEAR(Find("Captive")->transform().position().y, 0, 0.02f) << "hangs from the rope's point";
  auto* hinge = Find("Captive/Rope")->GetComponent<eng::HingeJoint2D>();
  EXPECT_TRUE(hinge->isConnected());
  hinge->enabled(false);
  EXPECT_FALSE(hinge->isConnected());
  Steps(25);  // half a second of free fall: about 1.2 units
  EXPECT_LT(Find("Captive")->transform().position().y, -1.0f);
  EXPECT_NEAR(Find("Captive/Rope")->transform().position().y, Find("Captive")->transform().position().y + 1, 1e-4f)
      << "the rope's collider falls with its body";
}

TEST_F(PhysicsTest, GrowingCircleTriggerReportsWhatItReachesStepByStep) {
  Build(R"({"name": "Blast", "components": [{"type": "CircleCollider2D", "radius": 0, "isTrigger": true}]},
    {"name": "Near", "position": [1.5, 0], "components": [{"type": "Rigidbody2D", "gravityScale": 0},
      {"type": "CircleCollider2D", "radius": 0.1}, {"type": "PhysRecorder"}]},
    {"name": "Far", "position": [0, -2.5], "components": [{"type": "Rigidbody2D", "gravityScale": 0},
      {"type": "CircleCollider2D", "radius": 0.1}, {"type": "PhysRecorder"}]})");
  Steps(1);
  Body("Near")->Sleep();  // resting bodies are reached too
  Body("Far")->Sleep();
  auto* blast = Find("Blast")->GetComponent<eng::CircleCollider2D>();
  // The log is never cleared, so each row lists everything reported so far. Near's closest edge is
  // 1.4 from the centre and Far's is 2.4, so radius 1 reaches neither, 2 reaches Near and 3
  // reaches Far. Radius 4 adds nothing, because a contact that lasts is not entered again.
  const std::vector<std::vector<std::string>> expected = {
      {}, {"Near enter Blast"}, {"Near enter Blast", "Far enter Blast"}, {"Near enter Blast", "Far enter Blast"}};
  for (size_t step = 0; step < expected.size(); ++step) {
    blast->radius(static_cast<float>(step) + 1.0f);
    Steps(1);
    EXPECT_EQ(log, expected[step]) << "radius " << step + 1;
  }
  // Shrinking the collider must end both contacts although no body moved.
  blast->radius(0);
  Steps(1);
  EXPECT_EQ(Count("Near exit Blast"), 1);
  EXPECT_EQ(Count("Far exit Blast"), 1);
}

TEST_F(PhysicsTest, ChildrenFollowAMovingKinematicParent) {
  Build(R"({"name": "Mill", "components": [{"type": "Rigidbody2D", "bodyType": "Kinematic", "velocity": [1, 0]}],
    "children": [{"name": "Blade", "position": [1, 0], "components": [{"type": "BoxCollider2D", "size": [0.2, 0.2]}]}]},
    {"name": "Cart", "components": [{"type": "BoxCollider2D", "size": [1, 0.2]}]},
    {"name": "Arrow", "position": [0, 3], "components": [{"type": "Rigidbody2D", "bodyType": "Kinematic"},
      {"type": "BoxCollider2D", "size": [0.5, 0.05]}]})");
  Steps(50);  // one second at 1 unit per second
  auto* blade = Find("Mill/Blade")->GetComponent<eng::BoxCollider2D>();
  // The blade starts at x = 1 and its parent moves 1 unit, so the collider's centre is expected at
  // 2. The blade has no body and is attached to the parent's.
  EXPECT_NEAR(blade->bounds().center().x, 2, 1e-3f);
  EXPECT_EQ(blade->attachedRigidbody(), Body("Mill"));
  EXPECT_EQ(eng::Physics2D::OverlapPoint({2, 0}), blade);

  // A stuck arrow: pinned, made a child of the object it hit, it moves with that object.
  auto* arrow = Body("Arrow");
  // Reparenting keeps the arrow where it is in the world, at (0, 3). The cart then moves from the
  // origin to (-4, -1), which takes the arrow to (-4, 2).
  Find("Arrow")->transform().SetParent(&Find("Cart")->transform());
  Find("Cart")->transform().position({-4, -1});
  Steps(1);
  EXPECT_NEAR(arrow->position().x, -4, 1e-4f);
  EXPECT_NEAR(arrow->position().y, 2, 1e-4f);
  EXPECT_EQ(eng::Physics2D::OverlapPoint({-4, 2}), Find("Arrow")->GetComponent<eng::Collider2D>());
}

TEST_F(PhysicsTest, ObjectDestroyedInACallbackIsGoneAndHearsNothingMore) {
  // The box lands on two posts in the same step: two contacts in one batch.
  Build(R"({"name": "Box", "position": [0, 0.6], "components": [{"type": "Rigidbody2D"},
      {"type": "BoxCollider2D", "size": [2, 0.2]}, {"type": "PhysRecorder", "onHit": 2}, {"type": "PhysRecorder"}]},
    {"name": "PostA", "position": [-0.8, 0], "components": [{"type": "BoxCollider2D", "size": [0.2, 1]}]},
    {"name": "PostB", "position": [0.8, 0], "components": [{"type": "BoxCollider2D", "size": [0.2, 1]}]})");
  // Stops at the first callback so that the checks below see the state right after the destroying
  // step; the limit of 30 keeps a missed contact from looping forever.
  for (int i = 0; i < 30 && log.empty(); ++i) Steps(1);
  EXPECT_EQ(log.size(), 1u) << "the second component and the second contact reach a destroyed object";
  ASSERT_FALSE(log.empty());
  // Either post may be reported first, so only the start of the entry is compared.
  EXPECT_EQ(log[0].rfind("Box hit Post", 0), 0u) << log[0];
  ASSERT_NE(Find("Box"), nullptr) << "still there until the frame ends";
  const Vec2 at = Find("Box")->transform().position();
  EXPECT_EQ(eng::Physics2D::OverlapPoint(at), nullptr) << "but out of the world's queries";
  Steps(3);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(eng::Physics2D::OverlapPoint(at), nullptr);
  // Ending a frame carries out the deferred removal, and from here on Find no longer returns the
  // box. The further frames confirm that no late callback arrives.
  engine.Frame();
  EXPECT_EQ(Find("Box"), nullptr);
  for (int i = 0; i < 10; ++i) engine.Frame();
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(PhysicsTest, DisabledColliderEndsItsContactsAndStartsNone) {
  Build(R"({"name": "Ball", "components": [{"type": "Rigidbody2D", "gravityScale": 0},
      {"type": "CircleCollider2D", "radius": 0.2}, {"type": "PhysRecorder"}]},
    {"name": "Zone", "components": [{"type": "BoxCollider2D", "size": [2, 2], "isTrigger": true}]})");
  Steps(2);
  EXPECT_EQ(log, (std::vector<std::string>{"Ball enter Zone"}));
  auto* ball = Find("Ball")->GetComponent<eng::CircleCollider2D>();
  ball->enabled(false);
  Steps(2);
  // The exit is still delivered to the ball although its own collider is the one that was switched
  // off.
  EXPECT_EQ(Count("Ball exit Zone"), 1);
  // The origin lies inside both shapes, so finding the zone shows that the disabled ball is out of
  // the queries.
  EXPECT_EQ(eng::Physics2D::OverlapPoint({0, 0}), Find("Zone")->GetComponent<eng::Collider2D>());
  Find("Ball")->SetActive(true);
  ball->enabled(true);
  Steps(2);
  EXPECT_EQ(Count("Ball enter Zone"), 2);
  Find("Ball")->SetActive(false);
  Steps(2);
  EXPECT_EQ(Count("Ball exit Zone"), 2) << "deactivation ends contacts as well";
}

TEST_F(PhysicsTest, BodyTypesAndSimulation) {
  Build(R"({"name": "Crate", "position": [0, 2], "components": [{"type": "Rigidbody2D", "bodyType": "Static"},
    {"type": "BoxCollider2D"}]})");
  auto* rb = Body("Crate");
  Steps(10);
  EXPECT_FLOAT_EQ(Find("Crate")->transform().position().y, 2);
  // The type changes on a live body: it held still as Static and must start to fall without being
  // rebuilt.
  rb->bodyType(eng::RigidbodyType2D::Dynamic);
  Steps(10);
  EXPECT_LT(Find("Crate")->transform().position().y, 2);
  rb->simulated(false);
  // Read after simulation is switched off, as the height at which the body has to stay frozen.
  const float y = Find("Crate")->transform().position().y;
  Steps(10);
  EXPECT_FLOAT_EQ(Find("Crate")->transform().position().y, y);
  EXPECT_EQ(eng::Physics2D::OverlapPoint({0, y}), nullptr);
  rb->simulated(true);
  Steps(1);
  EXPECT_LT(Find("Crate")->transform().position().y, y);
}

TEST_F(PhysicsTest, QueriesAndOutlines) {
  Build(R"({"name": "Wall", "position": [3, 0], "layer": 4, "components": [{"type": "BoxCollider2D", "size": [1, 4]}]},
    {"name": "Coin", "position": [0, 2], "components": [{"type": "CircleCollider2D", "radius": 0.5, "isTrigger": true}]})");
  const auto hit = eng::Physics2D::Raycast({0, 0}, {1, 0}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider->gameObject()->name(), "Wall");
  // The wall is 1 wide and centred at x = 3, so its near face is at 2.5. The ray of length 2 below
  // therefore falls short of it.
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
  EXPECT_FALSE(eng::Physics2D::Raycast({0, 0}, {1, 0}, 2));
  // The mask has every bit set except that of layer 4, the wall's layer, so the same ray now finds
  // nothing.
  EXPECT_FALSE(eng::Physics2D::Raycast({0, 0}, {1, 0}, 10, ~(1 << 4))) << "layer mask";
  // The coin's lowest point is at y = 1.5. This circle reaches up to 1.6 and overlaps it; the next
  // one reaches only 0.9.
  EXPECT_EQ(eng::Physics2D::OverlapCircle({0, 1.2f}, 0.4f), Find("Coin")->GetComponent<eng::Collider2D>());
  EXPECT_EQ(eng::Physics2D::OverlapCircle({0, 0.5f}, 0.4f), nullptr);
  EXPECT_EQ(eng::Physics2D::OverlapCircleAll({1.5f, 1.5f}, 2.0f).size(), 2u);
  const auto lines = eng::Physics2D::ColliderOutlines();
  // Four edges for the box and sixteen segments approximating the circle. Only the coin is a
  // trigger, which gives the count below.
  EXPECT_EQ(lines.size(), 4u + 16u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const eng::Segment2D& s) { return s.isTrigger; }), 16);
}

// Does not use the fixture, because the layers file and the resource root must be in place before
// the world is created.
TEST(PhysicsLayers, CollisionMatrixFromLayersFile) {
  tav::test::TempDir dir;
  const auto previousRoot = eng::Resources::Root();
  std::filesystem::create_directories(dir.path() / "config");
  // A layer's number is its position in the list, and the empty name keeps slot 3 occupied, so
  // Water is 4 and UI is 5. The stream is a temporary, so the file is closed and written out by
  // the end of this statement.
  std::ofstream(dir.path() / "config/layers.json")
      << R"({"layers": ["Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"],
            "collisions": {"ignore": [["Water", "UI"], ["Water", "Nowhere"]]}})";
  eng::Resources::SetRoot(dir.path());
  // The counter may already hold earlier problems, so only its growth is checked.
  const int problems = eng::log::ProblemCount();
  {
    eng::Engine engine;
    auto* world = engine.AddSystem(std::make_unique<eng::PhysicsWorld>(engine));
    EXPECT_GT(eng::log::ProblemCount(), problems) << "the unknown layer is reported";
    EXPECT_TRUE(world->GetIgnoreLayerCollision(4, 5));
    EXPECT_TRUE(world->GetIgnoreLayerCollision(5, 4));
    EXPECT_FALSE(world->GetIgnoreLayerCollision(0, 5));
    engine.CreateScene("Test");
    auto* ground = eng::GameObject::Create("Ground");
    ground->layer(5);
    ground->AddComponent<eng::BoxCollider2D>()->size({10, 1});
    for (int layer : {4, 0}) {
      auto* drop = eng::GameObject::Create("Drop" + std::to_string(layer));
      drop->layer(layer);
      // The drops start at x = 4 and x = 0, both above the ground, which spans -5 to 5. Drop4 can
      // therefore get below it only by passing through.
      drop->transform().position({layer * 1.0f, 1});
      drop->AddComponent<eng::Rigidbody2D>();
      drop->AddComponent<eng::CircleCollider2D>()->radius(0.2f);
    }
    for (int i = 0; i < 100; ++i) world->OnFixedStep(0.02f);
    EXPECT_LT(eng::GameObject::Find("Drop4")->transform().position().y, -5) << "water falls through the UI layer";
    // The ground's top is at 0.5 and the drop's radius is 0.2, so it rests with its centre at 0.7.
    EXPECT_NEAR(eng::GameObject::Find("Drop0")->transform().position().y, 0.7f, 0.03f);
  }
  // The root is shared by the whole process, so it is put back for later tests, after the engine's
  // scope has ended.
  eng::Resources::SetRoot(previousRoot);
}

}  // namespace
