#pragma once
// The app-wide manager of scene changes and quitting, with the admin frame-rate display and the
// remote settings. It lives on the persistent "BasicManager" copy.
#include <string>
#include <string_view>

#include "frame/define.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/singleton.h"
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
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgOkOpenMarket", &CommonManager::OnMsgOkOpenMarket);
  }

  // Raised after the remote settings arrived and were read; the advert scheduler takes the
  // full-page order from FULL_ADS_ORDER().
  static inline eng::Event<> ActionRemoteSettingsReceived;

  void Start() override;
  void OnDestroy() override;

  // Subscribes OnRemoteSettingsReceived to the remote settings' arrival.
  void InitRemoteSettings();
  void OnRemoteSettingsReceived();
  // The OK of the forced-update notice: leaves for the store page.
  void OnMsgOkOpenMarket();
  void OpenMyMarket();

  [[nodiscard]] int REMOTE_VERSION() const { return m_nRemoteVersion; }
  [[nodiscard]] int REMOTE_AD_TOP_NO() const { return m_nRemoteAdTopNo; }
  [[nodiscard]] int REMOTE_AD_START_NO() const { return m_nRemoteAdStartNo; }
  [[nodiscard]] int REMOTE_AD_EXIT_NO() const { return m_nRemoteAdExitNo; }
  // "Ads_Full": 1 puts the network's full-page advert first, anything else the video.
  [[nodiscard]] int FULL_ADS_ORDER() const { return m_nFullAdsOrder; }
  [[nodiscard]] bool REMOTE_INITED() const { return m_bRemoteInited; }

  static constexpr std::string_view MARKET_URL_PATH = "market://details?id=";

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
