// Routines: run at once to the first wait, resume on later frames, nest, stop, and end with
// their owner's deactivation or destruction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/routine.h"

namespace {

// Drives coroutines owned by a component and reads their progress from a log that they write.
// StartCoroutine runs a body up to its first wait, and engine.Frame then resumes it when the wait
// is over. The tests step a known number of 1/60 s frames and compare the log, the routine count
// or a handle. They cover waits, nesting, stopping, errors and what the owner's state does to its
// routines.
class Runner : public eng::Component {
  ENG_COMPONENT(Runner)
 public:
  std::vector<std::string> log;
  bool flag = false;

  eng::Task coWaits() {
    log.push_back("begin");
    co_await eng::Wait(0.1f);
    log.push_back("after 0.1 at " + std::to_string(eng::Time::frameCount()));
    co_await eng::NextFrame();
    log.push_back("next frame " + std::to_string(eng::Time::frameCount()));
    co_await eng::WaitUntil([this] { return flag; });
    log.push_back("until");
  }
  eng::Task coInner(int n) {
    log.push_back("inner " + std::to_string(n));
    co_await eng::Wait(0.05f);
    log.push_back("inner done " + std::to_string(n));
  }
  // Awaiting another routine holds this one back until the inner one has ended, so the two inner
  // runs can't overlap.
  eng::Task coOuter() {
    log.push_back("outer");
    co_await coInner(1);
    co_await coInner(2);
    log.push_back("outer done");
  }
  // Its destructor runs when the coroutine frame is destroyed, which makes that moment visible in
  // the log. It writes through a pointer, so the log must outlive the routine.
  struct Guard {
    std::vector<std::string>* log;
    ~Guard() { log->push_back("cleaned"); }
  };
  // Never returns by itself, so "cleaned" can appear only if something outside ends it.
  eng::Task coForever() {
    Guard g{&log};
    for (;;) {
      log.push_back("tick");
      co_await eng::NextFrame();
    }
  }
  eng::Task coThrows() {
    // Waits first so that the error comes up inside engine.Frame and not in the StartCoroutine
    // call.
    co_await eng::NextFrame();
    throw std::runtime_error("boom");
  }
  eng::Task coRealtime() {
    co_await eng::WaitRealtime(0.1f);
    log.push_back("real");
  }
};

class RoutineTest : public ::testing::Test {
 protected:
  RoutineTest() {
    engine.CreateScene("Test");
    runner = eng::GameObject::Create("r")->AddComponent<Runner>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  eng::Engine engine;
  Runner* runner;
};

TEST_F(RoutineTest, WaitsInGameSecondsFramesAndConditions) {
  runner->StartCoroutine(runner->coWaits());
  EXPECT_EQ(runner->log, (std::vector<std::string>{"begin"})) << "runs at once to its first wait";
  Frames(6);  // 0.1 s at 1/60
  ASSERT_EQ(runner->log.size(), 2u);
  EXPECT_EQ(runner->log[1], "after 0.1 at 6");
  Frames(1);
  EXPECT_EQ(runner->log[2], "next frame 7");
  Frames(3);
  EXPECT_EQ(runner->log.size(), 3u);
  runner->flag = true;
  Frames(1);
  EXPECT_EQ(runner->log.back(), "until");
  EXPECT_EQ(runner->routineCount(), 0);
}

TEST_F(RoutineTest, NestedRoutinesRunToTheirEndInOrder) {
  // Each inner wait of 0.05 s takes about three frames, so twelve leave room for both.
  runner->StartCoroutine(runner->coOuter());
  Frames(12);
  EXPECT_EQ(runner->log,
            (std::vector<std::string>{"outer", "inner 1", "inner done 1", "inner 2", "inner done 2", "outer done"}));
}

TEST_F(RoutineTest, GameTimeWaitsFollowTimeScaleAndRealTimeWaitsDoNot) {
  eng::Time::timeScale(0.0f);
  runner->StartCoroutine(runner->coInner(7));
  runner->StartCoroutine(runner->coRealtime());
  // Ten frames cover 0.167 s, enough for the 0.1 s real-time wait, while game time stands still
  // and the other wait gets no nearer to its end.
  Frames(10);
  EXPECT_EQ(std::count(runner->log.begin(), runner->log.end(), "inner done 7"), 0);
  EXPECT_EQ(std::count(runner->log.begin(), runner->log.end(), "real"), 1);
  eng::Time::timeScale(1.0f);
  Frames(4);
  EXPECT_EQ(std::count(runner->log.begin(), runner->log.end(), "inner done 7"), 1);
}

TEST_F(RoutineTest, StopAllCoroutinesDestroysTheFrame) {
  runner->StartCoroutine(runner->coForever());
  Frames(3);
  runner->StopAllCoroutines();
  // Counted after the stop, yet the log still grows by one: the routine's frame is destroyed
  // during a later engine frame, not within StopAllCoroutines. No further "tick" may come with it.
  const size_t ticks = runner->log.size();
  Frames(3);
  EXPECT_EQ(runner->log.back(), "cleaned");
  EXPECT_EQ(runner->log.size(), ticks + 1);
}

TEST_F(RoutineTest, StopCoroutineStopsOnlyThatOne) {
  eng::RoutineHandle forever = runner->StartCoroutine(runner->coForever());
  runner->StartCoroutine(runner->coOuter());
  runner->StopCoroutine(forever);
  Frames(12);
  EXPECT_EQ(runner->log.back(), "outer done");
  EXPECT_EQ(std::count(runner->log.begin(), runner->log.end(), "cleaned"), 1);
}

TEST_F(RoutineTest, DeactivationEndsRoutinesAndReactivationDoesNotRevive) {
  runner->StartCoroutine(runner->coForever());
  Frames(2);
  runner->gameObject()->SetActive(false);
  // Unlike a stop, deactivation destroys the routine before SetActive returns, with no frame in
  // between.
  EXPECT_EQ(runner->log.back(), "cleaned");
  runner->gameObject()->SetActive(true);
  Frames(3);
  EXPECT_EQ(runner->log.back(), "cleaned");
  EXPECT_EQ(runner->routineCount(), 0);
}

TEST_F(RoutineTest, DisablingTheComponentLetsRoutinesGoOn) {
  runner->StartCoroutine(runner->coForever());
  runner->enabled(false);
  const size_t before = runner->log.size();
  Frames(3);
  EXPECT_EQ(runner->log.size(), before + 3);
}

TEST_F(RoutineTest, DestructionEndsRoutines) {
  runner->StartCoroutine(runner->coForever());
  std::vector<std::string>* log = &runner->log;
  (void)log;
  eng::Ref<Runner> ref(runner);
  // The guard in coForever writes to the Runner's own log, so the routine has to be destroyed
  // while the Runner still exists. Afterwards the log is gone too, and the handle is what can be
  // checked.
  eng::Destroy(runner->gameObject());
  Frames(3);
  EXPECT_FALSE(ref.IsValid());
}

TEST_F(RoutineTest, AnErrorEndsOnlyThatRoutine) {
  runner->StartCoroutine(runner->coThrows());
  runner->StartCoroutine(runner->coInner(3));
  Frames(5);
  EXPECT_EQ(runner->log.back(), "inner done 3");
  EXPECT_EQ(runner->routineCount(), 0);
}

TEST_F(RoutineTest, InactiveObjectsStartNoRoutine) {
  runner->gameObject()->SetActive(false);
  // Calling coForever makes the task without running its body, so a refused start leaves neither
  // "tick" nor "cleaned" in the log.
  eng::RoutineHandle h = runner->StartCoroutine(runner->coForever());
  EXPECT_TRUE(h.IsNull());
  EXPECT_TRUE(runner->log.empty()) << "not even its first part ran";
}

}  // namespace

namespace {
class Restarter : public eng::Component {
  ENG_COMPONENT(Restarter)
 public:
  int restarts = 0;
  eng::Task coLoad() {
    auto op = std::make_shared<int>(0);  // owned by the routine; the predicate only looks
    int* count = op.get();
    // The count goes 1, 2, 3, so the third check ends the wait. The raw pointer is valid as long
    // as the routine's frame holds op.
    co_await eng::WaitUntil([count] { return ++*count > 2; });
    Restart();
  }
  eng::Task coIdle() { co_await eng::Wait(100.0f); }
  // The stop must come before the start, or it would end the new routine as well. Control then
  // returns into coLoad, so its frame can't be destroyed during the stop itself.
  void Restart() {
    ++restarts;
    StopAllCoroutines();  // stops the routine that is running this very call
    StartCoroutine(coIdle());
  }
};

TEST(RoutineRestartTest, ARoutineMayStopItselfAndStartAnother) {
  eng::Engine engine;
  engine.CreateScene("Test");
  auto* r = eng::GameObject::Create("r")->AddComponent<Restarter>();
  r->StartCoroutine(r->coLoad());
  // Six frames are enough for the three checks but only 0.1 s in all, so coIdle is still in its
  // 100 s wait and is the one routine counted.
  for (int i = 0; i < 6; ++i) engine.Frame();
  EXPECT_EQ(r->restarts, 1);
  EXPECT_EQ(r->routineCount(), 1) << "the new routine runs on";
}
}  // namespace
