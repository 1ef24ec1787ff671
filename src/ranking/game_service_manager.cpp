/*
 * Tries the game-services sign-in at start and announces its outcome, which is kept in
 * m_bSignInOutcome and raised as ActionSignInFinished. After a success the player's name and id go
 * to DataManager and the ranking is set up before the outcome is announced. A service that is not
 * available counts as a failed sign-in.
 */
#include "ranking/game_service_manager.h"

#include "data/data_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/device/device_info.h"
#include "platform/services/services.h"
#include "ranking/rank_manager.h"

namespace tav {

void GameServiceManager::Awake() {
  Register();
  m_bConnected = false;
  m_bSignInOutcome.reset();
  // Clears the id of an earlier sign-in, so a failed attempt does not leave the old player in
  // place.
  if (DataManager* data = DataManager::instance()) data->SERVICE_USER_ID("");
}

void GameServiceManager::Start() {
  if (eng::Services::gameServices().IsAvailable()) {
    AuthenticateUser();
    return;
  }
  eng::log::warn("GoogleService Init Fail");
  StartCloudServices(false);
}

void GameServiceManager::AuthenticateUser() {
  eng::GameServices& services = eng::Services::gameServices();
  const std::optional<eng::LocalPlayer> player = services.localPlayer();
  if (!player) {
    eng::log::info("> Google PASS : LocalUser NULL");
    return;
  }
  if (player->signedIn && !player->id.empty()) {
    eng::log::warn("> Google Local user Already Loaded");
    return;
  }
  eng::log::info("> Google PASS 1");
  // The answer can come after this object has gone; the reference then gives null and the answer
  // is dropped.
  services.SignIn([self = eng::Ref<GameServiceManager>(this)](bool bSuccess, const std::string& strError) {
    if (GameServiceManager* manager = self.Get()) manager->OnSignInDone(bSuccess, strError);
  });
}

void GameServiceManager::OnSignInDone(bool bSuccess, const std::string& strError) {
  eng::log::info("> Google PASS 2 : {}", bSuccess);
  if (bSuccess) {
    // The user data comes first, so that InitRank and the listeners of ActionServiceConnected find
    // the id in place.
    LoadLocalUser();
    Connected();
  } else {
    eng::log::warn("> Google Authenticate Error\n{}.", strError);
  }
  StartCloudServices(bSuccess);
}

void GameServiceManager::LoadLocalUser() {
  DataManager* data = DataManager::instance();
  if (!data) return;
  if (const std::optional<eng::LocalPlayer> player = eng::Services::gameServices().localPlayer()) {
    data->SERVICE_USER_NAME(player->displayName);
    data->SERVICE_USER_ID(player->id);
  }
  eng::log::info(">> Google Play Login => UserName: {}, Country: {}, Language: {}", data->SERVICE_USER_NAME(),
                 data->COUNTRY_CODE(), eng::SystemLanguageName());
}

void GameServiceManager::Connected() {
  if (gRankManager* ranks = gRankManager::instance()) ranks->InitRank();
  // Set before the event, so a listener already sees the service as connected.
  m_bConnected = true;
  ActionServiceConnected.Raise();
}

void GameServiceManager::StartCloudServices(bool bSignedIn) {
  // Stored before the event is raised, so code that runs inside it finds the outcome already set.
  m_bSignInOutcome = bSignedIn;
  ActionSignInFinished.Raise(bSignedIn);
}

ENG_REGISTER_COMPONENT(GameServiceManager);

}  // namespace tav
