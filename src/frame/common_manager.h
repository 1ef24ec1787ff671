#pragma once
// The app-wide manager of scene changes and quitting, with the admin frame-rate display, the
// remote settings and the lobby's panels that live across scenes. It lives on the persistent
// "BasicManager" copy. The promotions, the update
// button and the exit popup are the promotion manager's (promo/, which builds on this folder):
// it installs the hooks through which the lobbies reach them here.
#include <functional>
#include <string>
#include <string_view>

#include "base/define.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/singleton.h"
#include "platform/device/url_opener.h"
#include "platform/ui/label.h"

namespace tav {

class CommonManager : public eng::Singleton<CommonManager> {
  ENG_COMPONENT(CommonManager)

 public:
  // The admin display: its panel and the two readouts.
  struct cSystem {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelFps;
    eng::Ref<eng::UILabel> labelMemory;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelFps", labelFps);
      v("labelMemory", labelMemory);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("m_System", m_System);
    v("InvenPanel", objInvenPanel);
    v("objAdminBtn", objAdminBtn);
    v("objAdminPanel", objAdminPanel);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickOpenAdminPanel", &CommonManager::OnClickOpenAdminPanel);
    m("OnMsgOkOpenMarket", &CommonManager::OnMsgOkOpenMarket);
  }

  // The lobby's panels that live across scenes: the bow inventory (its object answers
  // "OnClickClose" by name), the admin button and the admin panel.
  eng::ObjectRef objInvenPanel;
  eng::ObjectRef objAdminBtn;
  eng::ObjectRef objAdminPanel;

  // Raised after the remote settings arrived and were read; the advert scheduler takes the
  // full-page order from FULL_ADS_ORDER().
  static inline eng::Event<> ActionRemoteSettingsReceived;
  // Raised once an update of the remote settings has passed the version check: the promotions
  // follow it.
  static inline eng::Event<> ActionRemoteInited;

  void Start() override;
  void OnDestroy() override;

  // Subscribes OnRemoteSettingsReceived to the remote settings' arrival.
  void InitRemoteSettings();
  void OnRemoteSettingsReceived();
  // The OK of the forced-update notice: leaves for the store page.
  void OnMsgOkOpenMarket();
  // Opens this app's page in the app store.
  void OpenMyMarket();

  [[nodiscard]] int REMOTE_VERSION() const { return m_nRemoteVersion; }
  [[nodiscard]] int REMOTE_AD_TOP_NO() const { return m_nRemoteAdTopNo; }
  [[nodiscard]] int REMOTE_AD_START_NO() const { return m_nRemoteAdStartNo; }
  [[nodiscard]] int REMOTE_AD_EXIT_NO() const { return m_nRemoteAdExitNo; }
  // "Ads_Full": 1 puts the network's full-page advert first, anything else the video.
  [[nodiscard]] int FULL_ADS_ORDER() const { return m_nFullAdsOrder; }
  [[nodiscard]] bool REMOTE_INITED() const { return m_bRemoteInited; }

  static constexpr std::string_view MARKET_URL_PATH = eng::kStoreAddressPrefix;

  // What the promotion manager answers for the lobbies. Without it, no promotion shows and the
  // exit flow quits at once.
  struct cPromoHooks {
    std::function<void()> ShowRemotePanel;
    std::function<void()> HideRemotePanels;
    std::function<void(bool)> tryExit_Tavrin;
    std::function<bool()> IsExitPopupVisible;
  };
  static void SetPromoHooks(cPromoHooks hooks);

  // Lobby start (both lobbies): the update button, the top picture and the admin button (shown
  // exactly in admin builds).
  void ShowRemotePanel();
  // A stage starts, or the special lobby closes.
  void HideRemotePanels();
  // The Back key or exit button of a lobby with nothing of its own open (bSpecial: the special
  // lobby): closes the bow inventory when it is open, else opens the exit popup or quits.
  void tryExit_Tavrin(bool bSpecial);
  [[nodiscard]] bool IsExitPopupVisible() const;
  // Closes the bow inventory when it is open; false when it was not.
  bool tryCloseInvenPanel();

  // Loads the scene in place of the current one at the end of this frame and records the name.
  // A scene that is not among the resources is refused (false), and the current one stays.
  bool ChangeScene(const std::string& strScene);
  // Whether a scene of that name is among the resources.
  [[nodiscard]] static bool SceneExists(const std::string& strScene);
  [[nodiscard]] static std::string GetSceneName();
  [[nodiscard]] static bool IS_LOBBY_SCENE();
  [[nodiscard]] static bool IS_MULTI_SCENE();
  [[nodiscard]] bool IsPreScneEmpty() const { return strScenePrev.empty(); }
  [[nodiscard]] const std::string& ScenePrev() const { return strScenePrev; }
  [[nodiscard]] const std::string& SceneCur() const { return strSceneCur; }

  static void Exit();
  // Quits after fDelay seconds of game time (the routine runs on this manager).
  void DelayExit(float fDelay);

  // The lobby's panels: the bow inventory and, in admin builds, the admin panel.
  void OpenInvenPanel();
  void OnClickOpenAdminPanel();
  // Hides the admin panel when it is open; false when it was not.
  bool tryCloseAdminPanel();

  [[nodiscard]] int FramesPerSec() const { return m_nFramesPerSec; }

  // The colour of a frame-rate readout: red below 10, yellow below 30, else white.
  [[nodiscard]] static eng::Color FpsColor(int nFps);

 private:
  eng::Task coDelayExit(float fDelay);
  eng::Task FPS();

  std::string strScenePrev;
  std::string strSceneCur;
  cSystem m_System;
  int m_nFramesPerSec = 0;
  int m_nRemoteVersion = Define::BUNDLE_VERSION;
  int m_nRemoteAdTopNo = 0;
  int m_nRemoteAdStartNo = 0;
  int m_nRemoteAdExitNo = 0;
  int m_nFullAdsOrder = 1;
  bool m_bRemoteInited = false;
  eng::EventToken m_remoteToken = 0;
};

}  // namespace tav
