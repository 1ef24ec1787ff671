// Order of the lifecycle callbacks within a frame, and what activation and destruction do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"

namespace {

std::vector<std::string> g_log;

class Probe : public eng::Component {
  ENG_COMPONENT(Probe)
 public:
  std::string id = "p";
  void Awake() override { g_log.push_back(id + ".Awake"); }
  void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
  void Start() override { g_log.push_back(id + ".Start"); }
  void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
  void Update() override {
    g_log.push_back(id + ".Update");
    if (spawnInUpdate) {
      spawnInUpdate = false;
      auto* child = eng::GameObject::Create("spawned")->AddComponent<Probe>();
      child->id = "s";  // Awake already ran with the default id
    }
  }
  void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
  void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
  void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
  bool spawnInUpdate = false;
};

// A component with no Update: must never be asked again after the engine learns it.
class Quiet : public eng::Component {
  ENG_COMPONENT(Quiet)
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    engine.CreateScene("Test");
  }
  eng::Engine engine;
};

TEST_F(LifecycleTest, FirstFramesRunInTheDocumentedOrder) {
  auto* p = eng::GameObject::Create("a")->AddComponent<Probe>();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  g_log.clear();
  // 1/60 s frames: the first frame has no fixed step yet (0.0167 < 0.02), the second has one.
  engine.Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.Start", "p.Update", "p.LateUpdate"}));
  g_log.clear();
  engine.Frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.FixedUpdate", "p.Update", "p.LateUpdate"}));
  (void)p;
}

TEST_F(LifecycleTest, ComponentMadeDuringUpdateStartsBeforeItsFirstUpdateNextFrame) {
  auto* p = eng::GameObject::Create("a")->AddComponent<Probe>();
  engine.Frame();
  p->spawnInUpdate = true;
  g_log.clear();
  engine.Frame();
  // Spawned mid-Update: woken at once, but neither started nor updated this frame.
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.FixedUpdate", "p.Update", "p.Awake", "p.OnEnable", "p.LateUpdate"}));
  g_log.clear();
  engine.Frame();
  ASSERT_GE(g_log.size(), 3u);
  auto startAt = std::find(g_log.begin(), g_log.end(), "s.Start");
  auto updateAt = std::find(g_log.begin(), g_log.end(), "s.Update");
  ASSERT_NE(startAt, g_log.end());
  ASSERT_NE(updateAt, g_log.end());
  EXPECT_LT(startAt, updateAt);
}

TEST_F(LifecycleTest, InactiveObjectsWakeWhenFirstActivated) {
  auto* go = eng::GameObject::Create("a");
  go->SetActive(false);
  go->AddComponent<Probe>();
  engine.Frame();
  EXPECT_TRUE(g_log.empty()) << g_log.front();
  go->SetActive(true);
  EXPECT_EQ(g_log, (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
  g_log.clear();
  engine.Frame();
  EXPECT_EQ(g_log.front(), "p.Start");
}

TEST_F(LifecycleTest, DisabledComponentsGetNoUpdatesAndStartWaits) {
  auto* p = eng::GameObject::Create("a")->AddComponent<Probe>();
  p->enabled(false);
  g_log.clear();
  engine.Frame();
  engine.Frame();
  EXPECT_TRUE(g_log.empty());
  p->enabled(true);
  engine.Frame();
  EXPECT_EQ(g_log.front(), "p.OnEnable");
  EXPECT_EQ(g_log[1], "p.Start");
}

// Switches another object during its Update, once.
class Switcher : public eng::Component {
  ENG_COMPONENT(Switcher)
 public:
  eng::GameObject* target = nullptr;
  bool to = false;
  void Update() override {
    g_log.push_back("switch");
    if (target) target->SetActive(to);
    target = nullptr;
  }
};

// The engine keeps the components that can run apart from the rest; what an Update switches
// must still take effect in the same pass, for the components after it in the list.
TEST_F(LifecycleTest, AnUpdateThatSwitchesAnotherObjectActsWithinThePass) {
  auto* sw = eng::GameObject::Create("switch")->AddComponent<Switcher>();
  auto* later = eng::GameObject::Create("later");
  later->AddComponent<Probe>()->id = "b";
  auto* idle = eng::GameObject::Create("idle");
  for (int i = 0; i < 20; ++i) idle->AddComponent<Quiet>();
  // Fixed steps come and go with the frame time; this is about the frame's own pass.
  const auto frame = [&] {
    g_log.clear();
    engine.Frame();
    std::erase_if(g_log, [](const std::string& e) { return e.ends_with(".FixedUpdate"); });
  };
  frame();
  frame();

  sw->target = later;
  sw->to = false;
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"switch", "b.OnDisable"})) << "switched off before its turn";

  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"switch"}));

  sw->target = later;
  sw->to = true;
  frame();
  EXPECT_EQ(g_log, (std::vector<std::string>{"switch", "b.OnEnable", "b.Update", "b.LateUpdate"}))
      << "switched on before its turn: runs in this pass";
}

TEST_F(LifecycleTest, ParentDeactivationReachesChildren) {
  auto* parent = eng::GameObject::Create("parent");
  auto* child = eng::GameObject::Create("child");
  child->transform().SetParent(&parent->transform());
  child->AddComponent<Probe>()->id = "c";
  g_log.clear();
  parent->SetActive(false);
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_EQ(g_log, (std::vector<std::string>{"c.OnDisable"}));
  parent->SetActive(true);
  EXPECT_TRUE(child->activeInHierarchy());
  EXPECT_EQ(g_log.back(), "c.OnEnable");
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrameAndHandlesDie) {
  auto* go = eng::GameObject::Create("a");
  go->AddComponent<Probe>();
  eng::ObjectRef ref(go);
  eng::Ref<Probe> pref(go->GetComponent<Probe>());
  engine.Frame();
  g_log.clear();
  eng::Destroy(go);
  EXPECT_TRUE(ref.IsValid()) << "still there until the end of the frame";
  EXPECT_TRUE(go->destroyPending());
  engine.Frame();
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_EQ(pref.Get(), nullptr);
  EXPECT_FALSE(ref.IsNull()) << "a dead handle is not a null handle";
  // It was still updated in its last frame, then disabled and destroyed.
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"p.FixedUpdate", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
}

TEST_F(LifecycleTest, DestroyImmediateTakesChildrenAndDelayedDestroyWaits) {
  auto* parent = eng::GameObject::Create("parent");
  auto* child = eng::GameObject::Create("child");
  child->transform().SetParent(&parent->transform());
  eng::ObjectRef childRef(child);
  eng::DestroyImmediate(parent);
  EXPECT_FALSE(childRef.IsValid());

  auto* later = eng::GameObject::Create("later");
  eng::ObjectRef laterRef(later);
  eng::Destroy(later, 0.5f);
  for (int i = 0; i < 25; ++i) engine.Frame();  // 0.4167 s
  EXPECT_TRUE(laterRef.IsValid());
  for (int i = 0; i < 6; ++i) engine.Frame();  // 0.5167 s
  EXPECT_FALSE(laterRef.IsValid());
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesTheObject) {
  auto* go = eng::GameObject::Create("a");
  auto* p = go->AddComponent<Probe>();
  go->AddComponent<Quiet>();
  eng::Ref<Probe> ref(p);
  eng::Destroy(p);
  engine.Frame();
  EXPECT_FALSE(ref.IsValid());
  EXPECT_EQ(go->GetComponent<Probe>(), nullptr);
  EXPECT_NE(go->GetComponent<Quiet>(), nullptr);
  EXPECT_EQ(go->components().size(), 1u);
}

TEST_F(LifecycleTest, FindsByNameTagPathAndType) {
  auto* a = eng::GameObject::Create("Bow");
  a->tag("Player");
  auto* b = eng::GameObject::Create("String");
  b->transform().SetParent(&a->transform());
  b->AddComponent<Quiet>();
  EXPECT_EQ(eng::GameObject::Find("Bow"), a);
  EXPECT_EQ(eng::GameObject::Find("Bow/String"), b);
  EXPECT_EQ(eng::GameObject::Find("String"), b);
  EXPECT_EQ(eng::GameObject::Find("Bow/Nothing"), nullptr);
  EXPECT_EQ(eng::GameObject::FindWithTag("Player"), a);
  EXPECT_EQ(eng::FindObjectOfType<Quiet>(), b->GetComponent<Quiet>());
  b->SetActive(false);
  EXPECT_EQ(eng::GameObject::Find("String"), nullptr) << "finds skip inactive objects";
  EXPECT_EQ(eng::FindObjectOfType<Quiet>(), nullptr);
  EXPECT_NE(eng::FindObjectOfType<Quiet>(true), nullptr);
}

// Within the frame a destroy was asked for, the doomed component must not be handed out again.
TEST_F(LifecycleTest, LookupsSkipWhatWasDestroyedThisFrame) {
  struct Case {
    const char* what;
    void (*destroy)(eng::GameObject* parent, eng::GameObject* child);
  };
  const Case cases[] = {
      {"the component", [](eng::GameObject*, eng::GameObject* child) { eng::Destroy(child->GetComponent<Quiet>()); }},
      {"its object", [](eng::GameObject*, eng::GameObject* child) { eng::Destroy(child); }},
      {"its parent", [](eng::GameObject* parent, eng::GameObject*) { eng::Destroy(parent); }},
  };
  for (const Case& c : cases) {
    eng::GameObject* parent = eng::GameObject::Create("parent");
    const eng::ObjectRef parentRef(parent);
    auto* child = eng::GameObject::Create("child");
    child->transform().SetParent(&parent->transform());
    child->AddComponent<Quiet>();
    c.destroy(parent, child);
    EXPECT_EQ(eng::FindObjectOfType<Quiet>(true), nullptr) << c.what;
    EXPECT_TRUE(eng::FindObjectsOfType<Quiet>(true).empty()) << c.what;
    engine.Frame();
    if (eng::GameObject* left = parentRef.Get()) eng::DestroyImmediate(left);
  }
}

TEST_F(LifecycleTest, PersistentObjectsSurviveASingleSceneLoad) {
  auto* keep = eng::GameObject::Create("keep");
  auto* lose = eng::GameObject::Create("lose");
  eng::DontDestroyOnLoad(keep);
  eng::ObjectRef keepRef(keep), loseRef(lose);
  engine.CreateScene("Other");
  // Load in place: a scene built from text stands in for a file.
  ASSERT_TRUE(engine.UnloadSceneNow("Test"));
  ASSERT_TRUE(engine.UnloadSceneNow("Other"));
  EXPECT_TRUE(keepRef.IsValid());
  EXPECT_FALSE(loseRef.IsValid());
  EXPECT_TRUE(keep->scene()->isPersistent());
}

TEST(HandleTest, HandlesFromAnotherEngineNeverReachNewObjects) {
  eng::ObjectRef stale;
  {
    eng::Engine first;
    stale = eng::ObjectRef(eng::GameObject::Create("old"));
    EXPECT_TRUE(stale.IsValid());
  }
  eng::Engine second;
  for (int i = 0; i < 8; ++i) eng::GameObject::Create("new");  // reuses the same slots
  EXPECT_FALSE(stale.IsValid());
}

// Systems are looked up every frame by class and by interface; the answer is kept per type.
class Ticker : public eng::EngineSystem {};
class Shooter {
 public:
  virtual ~Shooter() = default;
};
class ShootingTicker : public eng::EngineSystem, public Shooter {};

TEST(SystemLookupTest, FindsByClassAndInterfaceAndSeesSystemsAddedAfterAMiss) {
  eng::Engine engine;
  EXPECT_EQ(engine.GetSystem<Ticker>(), nullptr);
  EXPECT_EQ(engine.GetSystem<Shooter>(), nullptr);
  Ticker* ticker = engine.AddSystem(std::make_unique<Ticker>());
  ShootingTicker* shooting = engine.AddSystem(std::make_unique<ShootingTicker>());
  for (int i = 0; i < 2; ++i) {  // the first lookup searches, the second reads what it kept
    EXPECT_EQ(engine.GetSystem<Ticker>(), ticker);
    EXPECT_EQ(engine.GetSystem<ShootingTicker>(), shooting);
    // Through the second base: the pointer must be adjusted to that base, not the system's.
    EXPECT_EQ(engine.GetSystem<Shooter>(), static_cast<Shooter*>(shooting));
  }
  eng::Engine other;  // each engine keeps its own answers
  EXPECT_EQ(other.GetSystem<Ticker>(), nullptr);
  EXPECT_EQ(engine.GetSystem<Ticker>(), ticker);
}

}  // namespace
