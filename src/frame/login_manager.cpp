#include "frame/login_manager.h"

#include "base/define.h"
#include "base/game_settings.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {

std::optional<LoginManager::Resolution> LoginManager::ChooseResolution(eng::Platform platform, float scaleHeight,
                                                                       float scaleWidth, int screenWidth) {
  const float screenW = static_cast<float>(screenWidth);
  const float ratio = Define::SCREEN_RATIO_A / Define::SCREEN_RATIO_B;
  switch (platform) {
    case eng::Platform::Android: {
      float width = Define::SCREEN_WIDTH;
      float height = Define::SCREEN_HEIGHT;
      if (scaleHeight > 1 || scaleWidth > 1) {
        if (scaleHeight < scaleWidth)
          width = Define::SCREEN_HEIGHT * Define::SCREEN_RATIO_B / Define::SCREEN_RATIO_A;
        else
          height = Define::SCREEN_WIDTH * ratio;
      } else {
        width = screenW;
        height = screenW * ratio;
      }
      return Resolution{static_cast<int>(width), static_cast<int>(height), true};
    }
    case eng::Platform::Windows:
      return Resolution{static_cast<int>(Define::SCREEN_WIDTH / 2), static_cast<int>(Define::SCREEN_HEIGHT / 2), false};
    default:
      return std::nullopt;
  }
}

void LoginManager::SetResolution() {
  const eng::Platform platform = eng::Screen::platform();
  if (platform == eng::Platform::Android) eng::Screen::sleepTimeout(eng::kSleepNever);
  // Global computes the scale factors when it wakes; without it they would read 0 and a wide
  // screen would be given a height taller than itself.
  (void)Global::instance();
  const int screenW = eng::Screen::width();
  const auto res = ChooseResolution(platform, Global::ScaleFactor_Height(), Global::ScaleFactor_Width(), screenW);
  if (!res) return;
  if (platform == eng::Platform::Android) {
    eng::log::info("> change resolution : {} x {} -> {} x {}", eng::Screen::width(), eng::Screen::height(), res->width,
                   res->height);
  } else {
    eng::log::info("> resolution : {} x {}", screenW,
                   static_cast<float>(screenW) * Define::SCREEN_RATIO_A / Define::SCREEN_RATIO_B);
  }
  eng::Screen::SetResolution(res->width, res->height, res->fullScreen);
}

void LoginManager::RecordInstallVersion() {
  if (PrefsManager::IS_OLD_USER()) PrefsManager::INSTALL_APK_VERSION(OLD_USER_APK_VERSION);
  if (PrefsManager::INSTALL_APK_VERSION() == 0) PrefsManager::INSTALL_APK_VERSION(Define::BUNDLE_VERSION);
}

std::string LoginManager::FirstSceneName() {
  if (PrefsManager::CLIENT_LAST_SPECIAL() < GameSettings::DEFINE_LEVEL_LOBBY && DataManager::IS_SPECIAL_LEVEL())
    return "Special";
  return "Lobby";
}

void LoginManager::Awake() {
  Singleton<LoginManager>::Awake();
  eng::Screen::sleepTimeout(eng::kSleepNever);
  SetResolution();
  RecordInstallVersion();
}

void LoginManager::Start() {
  Global::instance()->CheckInitSetting();
  // A scene asked for on the command line takes the place of the usual first one. One that does
  // not exist is left to the app, which reports it and ends the run.
  std::string next = FirstSceneName();
  if (eng::Engine* engine = eng::Engine::current()) {
    eng::StartRequest& asked = engine->startRequest();
    if (asked.pending() && eng::Resources::Find("scenes/" + asked.scene(), {".json"})) next = *asked.Take();
  }
  eng::log::info("> start-up done, going to \"{}\"", next);
  // A scene that is missing from a build must not leave the player on the loading screen.
  if (!CommonManager::instance()->ChangeScene(next) && next != "Lobby") CommonManager::instance()->ChangeScene("Lobby");
}

ENG_REGISTER_COMPONENT(LoginManager);

}  // namespace tav
