// By-name messages, delayed calls, class-wide events and the manager base.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/core/singleton.h"

namespace {

// Checks the ways code reaches a handler indirectly: by name through SendMessage and Invoke,
// through Event subscriptions, and through a Singleton's registered instance. Components list
// their callable methods in DeclareMethods, and the handlers merely count or add up, so a test
// sends something, runs frames where time matters, and reads the totals. The event tests change
// the subscriber list or destroy the event during a raise. The singleton tests follow one
// registration through creation, search, destruction and shutdown.
class Target : public eng::Component {
  ENG_COMPONENT(Target)
 public:
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRescued", &Target::OnMsgRescued);
    m("OnMsgDamage", &Target::OnMsgDamage);
    m("OnInvokeTick", &Target::OnInvokeTick);
  }
  void OnMsgRescued() { ++rescued; }
  void OnMsgDamage(float amount) { damage += amount; }
  void OnInvokeTick() { ++ticks; }
  int rescued = 0, ticks = 0;
  float damage = 0;
};

// Takes the same message as Target but with an int, so one send exercises two parameter types.
class Other : public eng::Component {
  ENG_COMPONENT(Other)
 public:
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamage", &Other::OnMsgDamage);
  }
  void OnMsgDamage(int amount) { got += amount; }
  int got = 0;
};

class MessageTest : public ::testing::Test {
 protected:
  // The scene is made before the object that goes into it. The raw pointers belong to the engine
  // and are valid while it keeps the object.
  MessageTest() {
    engine.CreateScene("Test");
    go = eng::GameObject::Create("t");
    target = go->AddComponent<Target>();
    other = go->AddComponent<Other>();
  }
  eng::Engine engine;
  eng::GameObject* go;
  Target* target;
  Other* other;
};

TEST_F(MessageTest, MessagesReachEveryComponentThatAnswers) {
  go->SendMessage("OnMsgDamage", 2.5f);
  EXPECT_FLOAT_EQ(target->damage, 2.5f);
  EXPECT_EQ(other->got, 2) << "a float argument converts for an int handler";
  go->SendMessage("OnMsgRescued");
  go->SendMessage("OnMsgRescued", 7);  // a handler without a parameter takes it too
  EXPECT_EQ(target->rescued, 2);
  go->SendMessage("OnMsgNobodyHas", 1);                // no error, nothing happens
  go->SendMessage("OnMsgDamage", std::string("bad"));  // reported, not called
  EXPECT_FLOAT_EQ(target->damage, 2.5f);
}

TEST_F(MessageTest, InactiveObjectsGetNoMessages) {
  go->SetActive(false);
  go->SendMessage("OnMsgRescued");
  EXPECT_EQ(target->rescued, 0);
}

TEST_F(MessageTest, DelayedCallsRunOnceAfterTheirDelayAndCanBeCancelled) {
  target->Invoke("OnInvokeTick", 0.1f);
  EXPECT_TRUE(target->IsInvoking("OnInvokeTick"));
  for (int i = 0; i < 5; ++i) engine.Frame();
  EXPECT_EQ(target->ticks, 0);
  for (int i = 0; i < 2; ++i) engine.Frame();
  EXPECT_EQ(target->ticks, 1);
  for (int i = 0; i < 10; ++i) engine.Frame();
  EXPECT_EQ(target->ticks, 1);
  EXPECT_FALSE(target->IsInvoking());

  target->Invoke("OnInvokeTick", 0.1f);
  target->CancelInvoke("OnInvokeTick");
  for (int i = 0; i < 10; ++i) engine.Frame();
  EXPECT_EQ(target->ticks, 1);

  target->InvokeRepeating("OnInvokeTick", 0.0f, 0.05f);
  // Thirteen frames reach 0.217 s, past the fifth call at 0.2 s and short of a sixth at 0.25 s.
  for (int i = 0; i < 13; ++i) engine.Frame();  // at 0, 0.05, 0.1, 0.15 and 0.2 s from the call
  EXPECT_EQ(target->ticks, 1 + 5);
  target->CancelInvoke();
  for (int i = 0; i < 12; ++i) engine.Frame();
  EXPECT_EQ(target->ticks, 6);

  target->Invoke("NoSuchMethod", 0.0f);  // reported, never scheduled
  EXPECT_FALSE(target->IsInvoking());
}

TEST(EventTest, UnsubscribingDuringARaiseIsSafe) {
  eng::Event<float> e;
  e.Raise(1.0f);  // nobody listens: fine
  std::vector<std::string> calls;
  // Declared before the first handler, which captures it by reference and reads the token that is
  // filled in further down.
  eng::EventToken second = 0;
  eng::EventToken first = e.Subscribe([&](float) {
    calls.push_back("first");
    e.Unsubscribe(second);                                  // a later handler leaves mid-raise: not called
    e.Subscribe([&](float) { calls.push_back("added"); });  // joins from the next raise
  });
  second = e.Subscribe([&](float) { calls.push_back("second"); });
  e.Raise(1.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
  // Has to go before the next raise, or it would run again and subscribe another "added".
  e.Unsubscribe(first);
  calls.clear();
  e.Raise(2.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"added"}));
  EXPECT_EQ(e.subscriberCount(), 1u);
}

TEST(EventTest, HandlerMayUnsubscribeItself) {
  eng::Event<> e;
  int n = 0;
  eng::EventToken t = 0;
  // The handler captures t by reference, so by the time of the raise it sees the token assigned
  // here.
  t = e.Subscribe([&] {
    ++n;
    e.Unsubscribe(t);
  });
  e.Raise();
  e.Raise();
  EXPECT_EQ(n, 1);
}

class Manager : public eng::Singleton<Manager> {
  ENG_COMPONENT(Manager)
};

// existing() just reads the registration, while instance() also searches the scene and registers
// what it finds. The empty Awake makes that difference visible.
class SelfMade : public eng::Singleton<SelfMade> {
  ENG_COMPONENT(SelfMade)
 public:
  void Awake() override {}  // its own creation step: never registers itself
};

TEST(SingletonTest, RegisteredFoundOrCreated) {
  eng::Engine engine;
  engine.CreateScene("Test");
  // Created: a kept object with the documented name.
  Manager* made = Manager::instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->name(), "Singleton Manager");
  EXPECT_TRUE(made->gameObject()->scene()->isPersistent());
  EXPECT_EQ(Manager::instance(), made);
  // A second copy does not replace the first.
  auto* second = eng::GameObject::Create("second")->AddComponent<Manager>();
  EXPECT_EQ(Manager::instance(), made);
  // Once the first is gone, the search finds the second.
  eng::DestroyImmediate(made->gameObject());
  EXPECT_EQ(Manager::instance(), second);
  // Drops the registration but leaves the object, which is why the search can find it again.
  Manager::DestroyInstance();
  EXPECT_EQ(Manager::instance(), second) << "found again by the search";
}

TEST(SingletonTest, InstanceDestroyedThisFrameIsNotHandedOut) {
  eng::Engine engine;
  engine.CreateScene("Test");
  Manager* first = Manager::instance();
  eng::Destroy(first->gameObject());
  Manager* next = Manager::instance();
  ASSERT_NE(next, nullptr);
  EXPECT_NE(next, first);
  // The first instance is really destroyed in this frame, and its teardown must not clear the
  // registration that now belongs to its replacement.
  engine.Frame();
  EXPECT_EQ(Manager::instance(), next) << "the replacement is the registered one";
  Manager::DestroyInstance();
}

TEST(SingletonTest, OwnCreationStepIsFoundBySearchAndQuitClears) {
  eng::Engine engine;
  engine.CreateScene("Test");
  auto* placed = eng::GameObject::Create("placed")->AddComponent<SelfMade>();
  EXPECT_EQ(SelfMade::existing(), nullptr) << "not registered by its own Awake";
  EXPECT_EQ(SelfMade::instance(), placed);
  EXPECT_EQ(SelfMade::existing(), placed);
  engine.Shutdown();
  EXPECT_EQ(SelfMade::existing(), nullptr);
}

}  // namespace

namespace {
// Raise has to keep the handlers alive apart from the event, because the first one deletes the
// event while the call is still inside it. Unlike a handler unsubscribed during a raise, the
// second one still runs.
TEST(EventTest, HandlerMayDestroyTheEventItRaises) {
  auto owner = std::make_unique<eng::Event<>>();
  int after = 0;
  owner->Subscribe([&] { owner.reset(); });
  owner->Subscribe([&] { ++after; });  // still called: the raise was under way
  owner->Raise();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(after, 1);
}
}  // namespace
