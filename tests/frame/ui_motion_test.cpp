/*
 * Tests three helpers for interface motion: a pool that hands out copies of a template object, a
 * button that flips between two faces before it acts, and an effect that replays and then switches
 * itself off. The fixtures own a bare engine with an empty scene and build their objects in code.
 * Time advances as the tests run frames of 1/60 s, and the timing checks look shortly before and
 * after the moment at which something should change.
 */
#include <gtest/gtest.h>

#include <set>

#include "frame/object_pool.h"
#include "frame/ui_motion.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "platform/ui/tween.h"

namespace tav {
namespace {

class MotionTest : public testing::Test {
 protected:
  MotionTest() {
    // Objects are created through static calls that take no engine, so this one must be current
    // before the scene and anything in it is made.
    engine.MakeCurrent();
    engine.CreateScene("Test");
  }
  ~MotionTest() override { engine.Shutdown(); }
  // Headless frames are 1/60 s.
  void Seconds(double s) {
    // Adding 0.5 rounds to the nearest frame, so a product that comes out just below 9 still runs
    // 9 frames and not 8.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) engine.Frame();
  }
  eng::Engine engine;
};

TEST_F(MotionTest, PoolHandsOutFreedCopiesAgainAndGrowsWhenAllAreInUse) {
  eng::GameObject* tpl = eng::GameObject::Create("Combo");
  tpl->transform().position({2, 3});
  eng::GameObject::Create("Label")->transform().SetParent(&tpl->transform());
  eng::GameObject* parent = eng::GameObject::Create("Effects");
  ObjectPool pool(tpl, 3, &parent->transform());
  // Copies are made up front and switched off. They keep the template's position and its child,
  // although they hang under another parent.
  ASSERT_EQ(pool.GetItemEnumerator().size(), 3u);
  for (eng::GameObject* c : pool.GetItemEnumerator()) {
    EXPECT_FALSE(c->activeSelf());
    EXPECT_EQ(c->transform().parent(), &parent->transform());
    EXPECT_FLOAT_EQ(c->transform().position().x, 2);
    EXPECT_FLOAT_EQ(c->transform().position().y, 3);
    EXPECT_NE(c->transform().Find("Label"), nullptr);
  }
  // Freed before the next request: the same copy again.
  eng::GameObject* a = pool.GetNextObject();
  EXPECT_TRUE(a->activeSelf());
  pool.freeObject(a);
  EXPECT_EQ(pool.GetNextObject(), a);
  // All three on: a fourth copy.
  eng::GameObject* b = pool.GetNextObject();
  eng::GameObject* c = pool.GetNextObject();
  // Three different pointers in the set show that no copy in use was handed out twice.
  EXPECT_EQ((std::set<eng::GameObject*>{a, b, c}).size(), 3u);
  eng::GameObject* d = pool.GetNextObject();
  EXPECT_EQ(pool.GetItemEnumerator().size(), 4u);
  EXPECT_EQ(pool.GetItemEnumerator().back(), d);
  pool.ClearAllInstance();
  for (eng::GameObject* x : pool.GetItemEnumerator()) EXPECT_FALSE(x->activeSelf());
  EXPECT_EQ(pool.GetNextObject(), pool.GetItemEnumerator().front()) << "first free copy in list order";
}

TEST_F(MotionTest, PoolForgetsCopiesDestroyedFromOutside) {
  eng::GameObject* tpl = eng::GameObject::Create("Combo");
  ObjectPool pool(tpl, 2);
  // Removed at once and without telling the pool, which must drop the dead entry by itself: 2 - 1
  // = 1 is left, and the second request below grows it to 2 again.
  eng::DestroyImmediate(pool.GetItemEnumerator().front());
  EXPECT_EQ(pool.GetItemEnumerator().size(), 1u);
  EXPECT_NE(pool.GetNextObject(), nullptr);
  EXPECT_NE(pool.GetNextObject(), nullptr);
  EXPECT_EQ(pool.GetItemEnumerator().size(), 2u);
}

TEST_F(MotionTest, PoolWithoutATemplateIsUnusable) {
  // The log counts for the whole process, so the test compares with the number from before.
  const int problems = eng::log::ProblemCount();
  ObjectPool pool(nullptr, 3);
  EXPECT_EQ(eng::log::ProblemCount(), problems + 1);
  EXPECT_EQ(eng::log::LastProblem().find("Cannot instantiate null object!") != std::string::npos, true);
  EXPECT_FALSE(pool.usable());
  EXPECT_TRUE(pool.GetItemEnumerator().empty());
}

TEST_F(MotionTest, DisableAllInstanceStopsAnimationsAndLeavesCopiesOn) {
  eng::GameObject* tpl = eng::GameObject::Create("Combo");
  tpl->AddComponent<eng::TweenScale>();
  ObjectPool pool(tpl, 2);
  eng::GameObject* a = pool.GetNextObject();
  pool.DisableAllInstance();
  // Only the animation is stopped; the copy stays on, unlike after ClearAllInstance.
  EXPECT_TRUE(a->activeSelf());
  EXPECT_FALSE(a->GetComponent<eng::TweenScale>()->enabled());
}

class FlipTest : public MotionTest {
 protected:
  FlipTest() {
    button = eng::GameObject::Create("Button");
    face1 = eng::GameObject::Create("Face1");
    face2 = eng::GameObject::Create("Face2");
    face1->transform().SetParent(&button->transform());
    face2->transform().SetParent(&button->transform());
    face2->SetActive(false);
    auto* b = button->AddComponent<eng::UIButton>();
    eng::EventAction act;
    // This is the action that the flip holds back. It is in onClick before TurnForButton joins the
    // button, and the counter shows when and how often it is finally run.
    act.callback = [this] { ++actions; };
    b->onClick.push_back(act);
    flip = button->AddComponent<TurnForButton>();
    flip->objToggle1 = face1->ref();
    flip->objToggle2 = face2->ref();
    flip->Duration = 0.4f;
  }
  // Runs the click handlers directly, so the tests need no camera or touch input.
  void Click() { eng::Execute(button->GetComponent<eng::UIButton>()->onClick); }
  [[nodiscard]] float ScaleX() const { return button->transform().localScale().x; }

  eng::GameObject* button = nullptr;
  eng::GameObject* face1 = nullptr;
  eng::GameObject* face2 = nullptr;
  TurnForButton* flip = nullptr;
  int actions = 0;
};

// With 0.4 s in all, the faces change at 0.2 s. The checks fall at 0.15, 0.25, 0.37 and 0.45 s, so
// the swap lies between the first two and the action between the last two.
TEST_F(FlipTest, SwapsFacesHalfwayAndActsAtTheEnd) {
  Click();
  EXPECT_EQ(actions, 0) << "the click is taken over by the flip";
  Seconds(0.15);
  EXPECT_LT(ScaleX(), 1.0f);
  EXPECT_TRUE(face1->activeSelf());
  Seconds(0.1);
  EXPECT_FALSE(face1->activeSelf());
  EXPECT_TRUE(face2->activeSelf());
  Seconds(0.12);
  EXPECT_EQ(actions, 0);
  Seconds(0.08);
  EXPECT_EQ(actions, 1);
  EXPECT_FLOAT_EQ(ScaleX(), 1.0f);
  EXPECT_FLOAT_EQ(button->transform().localScale().y, 1.0f);
  // And back again.
  Click();
  Seconds(0.5);
  EXPECT_TRUE(face1->activeSelf());
  EXPECT_FALSE(face2->activeSelf());
  EXPECT_EQ(actions, 2);
}

TEST_F(FlipTest, SecondPressRestartsFromTheCurrentWidthAndActsOnce) {
  Click();
  Seconds(0.1);
  const float narrowed = ScaleX();
  ASSERT_LT(narrowed, 0.7f);
  Click();
  engine.Frame();
  EXPECT_LE(ScaleX(), narrowed) << "no jump back to full width";
  // Long enough for a whole flip after the second press. The first flip was given up before its
  // middle, so the faces change once and the action runs once.
  Seconds(0.5);
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(face2->activeSelf());
  EXPECT_FLOAT_EQ(ScaleX(), 1.0f);
}

TEST_F(FlipTest, ZeroDurationFlipsAtOnce) {
  // With no time to spread the turn over, the swap and the action must both come within the next 6
  // frames.
  flip->Duration = 0;
  Click();
  Seconds(0.1);
  EXPECT_TRUE(face2->activeSelf());
  EXPECT_EQ(actions, 1);
}

TEST_F(MotionTest, TweenResetReplaysOnEachSwitchOnAndSwitchesOffAfterItsTime) {
  eng::GameObject* fx = eng::GameObject::Create("GoldGain");
  // Switched off before the components are added, so that nothing plays until the test switches it
  // on.
  fx->SetActive(false);
  auto* scale = fx->AddComponent<eng::TweenScale>();
  scale->from = {0, 0};
  scale->to = {1, 1};
  scale->duration = 1;
  auto* reset = fx->AddComponent<TweenReset>();
  reset->_tweenScale = eng::Ref<eng::TweenScale>(scale);
  reset->AutoDisableTime = 1.5f;

  fx->SetActive(true);
  Seconds(0.5);
  EXPECT_GT(scale->tweenFactor(), 0.4f);
  fx->SetActive(false);
  Seconds(0.3);
  fx->SetActive(true);
  // Read before another frame has run, so the rewind has to happen during SetActive itself.
  EXPECT_FLOAT_EQ(scale->tweenFactor(), 0.0f) << "replayed from the start";
  EXPECT_FLOAT_EQ(fx->transform().localScale().x, 0.0f);
  // The first timer would have ended at 1.5 s, which is 0.7 s after the second switch-on, since
  // 0.5 + 0.3 s had already passed. Still on after 1.4 s and off after 1.6 s means that only the
  // second timer counts.
  Seconds(1.4);
  EXPECT_TRUE(fx->activeSelf()) << "the first switch-on's timer was cancelled";
  Seconds(0.2);
  EXPECT_FALSE(fx->activeSelf());
}

}  // namespace
}  // namespace tav
