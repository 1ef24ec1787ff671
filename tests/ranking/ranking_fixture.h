#pragma once
// A fresh player data folder, a scene to put managers in and scripted game services; the page
// size follows a local network unless a test says otherwise.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/define.h"
#include "base/game_settings.h"
#include "data/data_manager.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "frame/global.h"
#include "platform/core/engine.h"
#include "platform/device/network.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/rank_manager.h"
#include "ranking/score_codec.h"

namespace tav::test {

// What the game-services manager told the game.
struct SignInHeard {
  int connected = 0;
  std::vector<bool> finished;
  eng::EventSubscription connectedSub{GameServiceManager::ActionServiceConnected,
                                      GameServiceManager::ActionServiceConnected.Subscribe([this] { ++connected; })};
  eng::EventSubscription finishedSub{
      GameServiceManager::ActionSignInFinished,
      GameServiceManager::ActionSignInFinished.Subscribe([this](bool b) { finished.push_back(b); })};
};

class RankingTest : public PlayerDataTest {
 protected:
  RankingTest() {
    m_engine.CreateScene("Test");
    auto services = std::make_unique<eng::ScriptedGameServices>();
    m_services = services.get();
    eng::Services::Install(std::move(services));
    eng::SetNetworkKindForTesting(eng::NetworkKind::LocalArea);
    // As start-up records it on a fresh install.
    EXPECT_TRUE(PrefsManager::INSTALL_APK_VERSION(Define::BUNDLE_VERSION));
  }
  ~RankingTest() override {
    eng::Services::Reset();
    eng::SetNetworkKindForTesting(std::nullopt);
    Global::IS_ADMIN_VIEW(false);
    GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11);
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) m_engine.Frame();
  }

  // Creates the sign-in manager and runs frames until its sign-in has finished.
  GameServiceManager& SignIn() {
    GameServiceManager* manager = GameServiceManager::instance();
    EXPECT_NE(manager, nullptr);
    for (int i = 0; i < 10 && !manager->SIGN_IN_OUTCOME(); ++i) m_engine.Frame();
    return *manager;
  }

  // Signed in and with the leaderboard table built; the player's country is "KR".
  gRankManager& Connected() {
    EXPECT_TRUE(SignIn().IS_CONNECTED());
    DataManager::instance()->COUNTRY_CODE("KR");
    return *gRankManager::instance();
  }

  [[nodiscard]] static eng::LeaderboardEntry Entry(int rank, std::string name, std::int64_t score,
                                                   std::string_view country) {
    return {rank, std::move(name), "", *score_codec::Pack(score, country)};
  }

  eng::Engine m_engine;
  eng::ScriptedGameServices* m_services = nullptr;
};

}  // namespace tav::test
