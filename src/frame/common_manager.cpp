/*
 * Coordinates scene changes, quitting, the remote settings and the admin readout, and hands
 * promotion work to hooks another class installs. Start subscribes to the remote settings, and
 * each arrival fills the cached numbers, tells listeners, then either demands an update or marks
 * the settings as accepted. The hooks live outside any instance and are optional, so every use
 * tests for one first. Scene changes are checked against the resources before the load is
 * requested and the names recorded. The delayed quit and the frame-rate display run as coroutines
 * on this object.
 */
#include "frame/common_manager.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "base/define.h"
#include "base/game_settings.h"
#include "data/prefs_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/device/number_format.h"
#include "platform/device/url_opener.h"
#include "platform/services/services.h"

namespace tav {
namespace {

// The process's resident memory in bytes; 0 where it cannot be read.
int64_t WorkingSetBytes() {
  // The first two fields of statm are the total and the resident size, both counted in memory
  // pages. The first is read only to reach the second, and the page size turns it into bytes: 2500
  // pages of 4096 bytes give 10240000.
  std::ifstream statm("/proc/self/statm");
  int64_t pages = 0, resident = 0;
  if (!(statm >> pages >> resident)) return 0;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

// Keeps the last two digits and raises anything lower to 11. So 121 gives 21, while 5, 100 and
// negative numbers give 11. A result such as 47 matches no case and also ends at stage 11, with a
// warning.
GameSettings::eSpecial SpecialFromStored(int nStored) {
  const int n = std::max(11, nStored % 100);
  switch (n) {
    case 11:
    case 12:
    case 21:
    case 31:
      return static_cast<GameSettings::eSpecial>(n);
    default:
      // The key is stored untagged, so a hand-edited value can name no stage at all.
      eng::log::warn("# last special stage {} names no special stage; using stage 11", nStored);
      return GameSettings::eSpecial::Stage_11;
  }
}

// The service answers in 64 bits, so the range is checked before narrowing; an oversized value
// gives the default instead of a wrapped number.
int RemoteInt(std::string_view key, int nDefault) {
  const int64_t v = eng::Services::remoteSettings().GetInt(key, nDefault);
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
    eng::log::warn("# remote setting \"{}\" = {} is out of range; using {}", key, v, nDefault);
    return nDefault;
  }
  return static_cast<int>(v);
}

// A function-local static, built on the first call, so hooks can be installed before any manager
// exists. Callers test each member first, because calling an empty std::function throws
// std::bad_function_call.
CommonManager::cPromoHooks& PromoHooks() {
  static CommonManager::cPromoHooks hooks;
  return hooks;
}

bool Visible(const eng::ObjectRef& ref) {
  const eng::GameObject* go = ref.Get();
  return go && go->activeInHierarchy();
}

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

}  // namespace

void CommonManager::Start() {
  InitRemoteSettings();
  GameSettings::SPECIAL_eNO(SpecialFromStored(PrefsManager::CLIENT_LAST_SPECIAL()));
  if (Global::IS_ADMIN_VIEW()) StartCoroutine(FPS());
}

// Zero stands for "not subscribed". Putting it back after the unsubscribe keeps the token from
// being released twice and lets InitRemoteSettings subscribe again.
void CommonManager::OnDestroy() {
  if (m_remoteToken != 0) eng::Services::remoteSettings().Unsubscribe(m_remoteToken);
  m_remoteToken = 0;
}

void CommonManager::InitRemoteSettings() {
  // A second call keeps the existing subscription; a further one would run the handler twice for
  // each arrival and lose the first token.
  if (m_remoteToken != 0) return;
  // The handler runs on the main loop, after this manager may have gone: it checks first.
  m_remoteToken = eng::Services::remoteSettings().SubscribeUpdated([self = eng::Ref<CommonManager>(this)] {
    if (CommonManager* cm = self.Get()) cm->OnRemoteSettingsReceived();
  });
}

// Runs for every arrival, not just the first. The fields are all filled before the first event is
// raised, so a listener that calls the getters sees the new values together.
void CommonManager::OnRemoteSettingsReceived() {
  m_nRemoteVersion = RemoteInt("Version", Define::BUNDLE_VERSION);
  m_nRemoteAdTopNo = RemoteInt("MyAds_Top", 0);
  m_nRemoteAdStartNo = RemoteInt("MyAds_Start", 0);
  m_nRemoteAdExitNo = RemoteInt("MyAds_Exit", 0);
  m_nFullAdsOrder = RemoteInt("Ads_Full", 1);
  eng::log::info("##### Remote : Version {}, MyAds_Top {}, MyAds_Start {}, MyAds_Exit {} #####", m_nRemoteVersion,
                 m_nRemoteAdTopNo, m_nRemoteAdStartNo, m_nRemoteAdExitNo);
  ActionRemoteSettingsReceived.Raise();
  // A missing minimum defaults to this build's own version, which is never below itself, so the
  // check passes. With build 10700 and a minimum of 10800 the notice appears and
  // ActionRemoteInited is not raised for this arrival.
  if (Define::BUNDLE_VERSION < RemoteInt("Version_Minimum", Define::BUNDLE_VERSION)) {
    if (MsgBox* box = MsgBox::instance())
      box->ShowMsgBox("Install as new APK.", MsgType::MB_OK, gameObject(), "OnMsgOkOpenMarket");
    return;
  }
  m_bRemoteInited = true;
  ActionRemoteInited.Raise();
}

void CommonManager::OnMsgOkOpenMarket() {
  // The exit is scheduled before the store opens, so the app quits even when no package id is set.
  // The short wait lets the page request go out first.
  DelayExit(0.3f);
  OpenMyMarket();
}

void CommonManager::OpenMyMarket() {
  const std::string id = Define::STORE_PACKAGE_ID();
  if (id.empty()) {
    eng::log::warn("# no store package id is configured (app.store_package_id); no store page to open");
    return;
  }
  eng::OpenURL(std::string(MARKET_URL_PATH) + id);
}

// Replaces the whole set at once: a member left empty in the new set drops the earlier hook.
void CommonManager::SetPromoHooks(cPromoHooks hooks) { PromoHooks() = std::move(hooks); }

void CommonManager::ShowRemotePanel() {
  // Each lobby start passes here: a long session sees settings changed since it started.
  eng::Services::remoteSettings().Refresh();
  SetActive(objAdminBtn, Define::READONLY_IS_ADMIN);
  if (PromoHooks().ShowRemotePanel) PromoHooks().ShowRemotePanel();
}

void CommonManager::HideRemotePanels() {
  SetActive(objAdminBtn, false);
  if (PromoHooks().HideRemotePanels) PromoHooks().HideRemotePanels();
}

void CommonManager::OpenInvenPanel() { SetActive(objInvenPanel, true); }

void CommonManager::OnClickOpenAdminPanel() {
  if (Define::READONLY_IS_ADMIN) SetActive(objAdminPanel, true);
}

bool CommonManager::tryCloseAdminPanel() {
  if (!Visible(objAdminPanel)) return false;
  SetActive(objAdminPanel, false);
  return true;
}

void CommonManager::tryExit_Tavrin(bool bSpecial) {
  // An installed hook takes over the whole exit flow, including the open inventory. Only without
  // one does this method close the inventory, or quit when there was none to close.
  if (PromoHooks().tryExit_Tavrin) return PromoHooks().tryExit_Tavrin(bSpecial);
  if (!tryCloseInvenPanel()) Exit();
}

bool CommonManager::IsExitPopupVisible() const {
  return PromoHooks().IsExitPopupVisible && PromoHooks().IsExitPopupVisible();
}

bool CommonManager::tryCloseInvenPanel() {
  if (!Visible(objInvenPanel)) return false;
  // The panel closes itself through its own handler instead of being switched off here. The
  // pointer needs no test, since Visible has just found the object. True means that the request
  // was sent.
  objInvenPanel.Get()->SendMessage("OnClickClose");
  return true;
}

bool CommonManager::ChangeScene(const std::string& strScene) {
  if (!SceneExists(strScene)) {
    eng::log::error("# there is no scene \"{}\"; staying in \"{}\"", strScene, GetSceneName());
    return false;
  }
  // The names are recorded at once, while GetSceneName asks for the active scene, so the two can
  // differ until the load happens. Starting from empty names, going to "Lobby" and then "Special"
  // leaves "Lobby" as the previous scene; after the first change the previous name is still empty.
  eng::SceneManager::LoadScene(strScene, eng::LoadSceneMode::Single);
  strScenePrev = strSceneCur;
  strSceneCur = strScene;
  return true;
}

bool CommonManager::SceneExists(const std::string& strScene) {
  return eng::Resources::Find("scenes/" + strScene, {".json"}).has_value();
}

std::string CommonManager::GetSceneName() {
  const eng::Scene* s = eng::SceneManager::GetActiveScene();
  return s ? s->name() : std::string();
}

bool CommonManager::IS_LOBBY_SCENE() {
  const std::string s = GetSceneName();
  return s == "Lobby" || s == "Special";
}

bool CommonManager::IS_MULTI_SCENE() { return GetSceneName() == "Multi"; }

void CommonManager::Exit() {
  eng::log::info("> exit");
  if (eng::Engine* e = eng::Engine::current()) e->RequestQuit();
}

void CommonManager::DelayExit(float fDelay) { StartCoroutine(coDelayExit(fDelay)); }

eng::Task CommonManager::coDelayExit(float fDelay) {
  co_await eng::Wait(fDelay);
  Exit();
}

eng::Color CommonManager::FpsColor(int nFps) {
  if (nFps < 10) return eng::Color::RGBA8(0xF0, 0x46, 0x3C);
  if (nFps < 30) return eng::Color::RGBA8(0xFF, 0xD2, 0x3F);
  return eng::Color::white;
}

// Started from Start only when the admin view is already on. The condition is tested once per
// round, so switching the view off hides the panel after the current wait, not at once.
eng::Task CommonManager::FPS() {
  if (eng::GameObject* root = m_System.objRoot.Get()) root->SetActive(true);
  while (Global::IS_ADMIN_VIEW()) {
    const uint64_t frames = eng::Time::frameCount();
    const float realStart = eng::Time::realtimeSinceStartup();
    co_await eng::Wait(1.0f);
    // The wait runs on game time but the rate is divided by real time, so a changed time scale
    // does not distort it. For example, 61 frames in 1.02 real seconds give 59.8, shown as 60. The
    // test for zero avoids a division by zero.
    const float elapsed = eng::Time::realtimeSinceStartup() - realStart;
    const double counted = static_cast<double>(eng::Time::frameCount() - frames);
    m_nFramesPerSec = elapsed > 0 ? static_cast<int>(std::lround(counted / elapsed)) : 0;
    if (eng::UILabel* fps = m_System.labelFps.Get()) {
      fps->text(std::to_string(m_nFramesPerSec) + " fps");
      fps->color(FpsColor(m_nFramesPerSec));
    }
    if (eng::UILabel* mem = m_System.labelMemory.Get())
      mem->text(eng::FormatNumber(WorkingSetBytes() / 1000, "###,##0") + "K");
  }
  if (eng::GameObject* root = m_System.objRoot.Get()) root->SetActive(false);
}

ENG_REGISTER_COMPONENT(CommonManager);

}  // namespace tav
