/*
 * Checks the sign-in to the game services and what follows from it, using scripted services that
 * accept, decline or hold back the answer. A success stores the account's name and id, builds the
 * leaderboards, and raises the connected and finished events once. A decline, or having no
 * services at all, raises only the finished event, with false. A manager works through its sign-in
 * as frames run, so the script has to be set before the manager is created.
 */
#include "ranking/game_service_manager.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/prefs_manager.h"
#include "ranking/ranking_fixture.h"

namespace tav {
namespace {

class GameServiceManagerTest : public test::RankingTest {
 protected:
  // Collects the connected and finished events for the whole test, across any managers created in
  // it.
  test::SignInHeard m_heard;
};

TEST_F(GameServiceManagerTest, ASuccessfulSignInConnectsOnceAndStartsTheCloudSignedIn) {
  m_services->player = eng::LocalPlayer{"Robin", "gp-42", false};
  // Creating the manager must wipe an id left from an earlier session, so that it cannot pass for
  // a current sign-in.
  DataManager::instance()->SERVICE_USER_ID("stale");
  GameServiceManager* manager = GameServiceManager::instance();
  EXPECT_FALSE(manager->IS_CONNECTED());
  EXPECT_EQ(DataManager::instance()->SERVICE_USER_ID(), "");

  // The connection event finds the leaderboards built with the account's name.
  bool sawBoards = false;
  // Subscribed before the sign-in, because the event is raised once and is not repeated for later
  // listeners. The handler records what is already true at that moment: rank data under the
  // account's name and the connected flag set.
  eng::EventSubscription sub{
      GameServiceManager::ActionServiceConnected, GameServiceManager::ActionServiceConnected.Subscribe([&] {
        sawBoards =
            gRankManager::instance()->MY_RANK(1).strName == "Robin" && GameServiceManager::instance()->IS_CONNECTED();
      })};
  ASSERT_EQ(&SignIn(), manager);
  EXPECT_TRUE(manager->IS_CONNECTED());
  EXPECT_TRUE(sawBoards);
  EXPECT_EQ(m_heard.connected, 1);
  EXPECT_EQ(m_heard.finished, std::vector<bool>{true});
  EXPECT_EQ(manager->SIGN_IN_OUTCOME(), true);
  EXPECT_EQ(m_services->signInCalls, 1);
  EXPECT_EQ(DataManager::instance()->SERVICE_USER_NAME(), "Robin");
  EXPECT_EQ(DataManager::instance()->SERVICE_USER_ID(), "gp-42");
  EXPECT_EQ(PrefsManager::CLIENT_USER_NAME(), "Robin");  // kept for the next run

  // A handler that comes later is never called; it reads the flag instead.
  int late = 0;
  eng::EventSubscription lateSub{GameServiceManager::ActionServiceConnected,
                                 GameServiceManager::ActionServiceConnected.Subscribe([&] { ++late; })};
  Frames(5);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(m_heard.connected, 1);
  EXPECT_EQ(m_heard.finished.size(), 1u);
  EXPECT_TRUE(GameServiceManager::instance()->IS_CONNECTED());
}

// An outcome without a value means that the finished event was never raised. Missing services give
// false without a sign-in call, and a declined one gives false after one call. No local player, or
// one already signed in, makes no call and raises nothing.
TEST_F(GameServiceManagerTest, WithoutASignInLeaderboardsStayClosed) {
  struct Case {
    const char* name;
    bool available;
    std::optional<eng::LocalPlayer> player;
    bool signInSucceeds;
    std::optional<bool> cloudStartedWith;
    int signInCalls;
  };
  const Case cases[] = {
      {"no game services", false, eng::LocalPlayer{"Robin", "gp-42", false}, true, false, 0},
      {"sign-in declined", true, eng::LocalPlayer{"Robin", "gp-42", false}, false, false, 1},
      {"no local player", true, std::nullopt, true, std::nullopt, 0},
      {"already signed in", true, eng::LocalPlayer{"Robin", "gp-42", true}, true, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both managers are single instances that keep their state, so each case starts by removing
    // them. existing() avoids creating one only to destroy it.
    if (GameServiceManager* old = GameServiceManager::existing()) eng::DestroyImmediate(old->gameObject());
    if (gRankManager* old = gRankManager::existing()) eng::DestroyImmediate(old->gameObject());
    // Only this list needs emptying; the connected count is expected to stay at 0 through all the
    // cases.
    m_heard.finished.clear();
    m_services->signInCalls = 0;
    m_services->available = c.available;
    m_services->player = c.player;
    m_services->signInAnswer = eng::ScriptedGameServices::SignInAnswer{c.signInSucceeds, "declined"};

    GameServiceManager* manager = GameServiceManager::instance();
    Frames(4);
    EXPECT_EQ(manager->SIGN_IN_OUTCOME(), c.cloudStartedWith);
    // The list holds the one outcome if there was one and is empty otherwise, so a repeated event
    // would fail here too.
    EXPECT_EQ(m_heard.finished, c.cloudStartedWith ? std::vector<bool>{*c.cloudStartedWith} : std::vector<bool>{});
    EXPECT_EQ(m_services->signInCalls, c.signInCalls);
    EXPECT_FALSE(manager->IS_CONNECTED());
    EXPECT_EQ(m_heard.connected, 0);
    EXPECT_EQ(DataManager::instance()->SERVICE_USER_ID(), "");

    gRankManager& ranks = *gRankManager::instance();
    EXPECT_FALSE(ranks.HasLeaderboards());
    // Without leaderboards a submitted score must not reach the services; the frame gives a
    // delayed report the chance to show up.
    ranks.SubmitScore(1, 100);
    Frames(1);
    EXPECT_TRUE(m_services->reports.empty());
  }
}

TEST_F(GameServiceManagerTest, AnAnswerAfterTheManagerIsGoneChangesNothing) {
  // With no scripted answer the sign-in call is made but stays open until CompleteSignIn().
  m_services->signInAnswer.reset();  // pending
  GameServiceManager* manager = GameServiceManager::instance();
  Frames(2);
  ASSERT_EQ(m_services->signInCalls, 1);
  eng::DestroyImmediate(manager->gameObject());
  // The answer is a success, yet it must not raise events or store the id, since the manager that
  // asked for it has been destroyed.
  m_services->CompleteSignIn(true);
  EXPECT_EQ(m_heard.connected, 0);
  EXPECT_TRUE(m_heard.finished.empty());
  EXPECT_EQ(DataManager::instance()->SERVICE_USER_ID(), "");
}

}  // namespace
}  // namespace tav
