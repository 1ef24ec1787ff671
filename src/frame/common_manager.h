#pragma once
// The app-wide manager of scene changes and quitting, with the admin frame-rate display. It
// lives on the persistent "BasicManager" copy.
#include <string>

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
    v("InvenPanel", objInvenPanel);
    v("objAdminBtn", objAdminBtn);
    v("objAdminPanel", objAdminPanel);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickOpenAdminPanel", &CommonManager::OnClickOpenAdminPanel);
    m("OnMsgOkExit", &CommonManager::OnMsgOkExit);
  }

  // The lobby's panels that live across scenes: the bow inventory (its object answers
  // "OnClickClose" by name), the admin button and the admin panel.
  eng::ObjectRef objInvenPanel;
  eng::ObjectRef objAdminBtn;
  eng::ObjectRef objAdminPanel;

  void Start() override;

  // Loads the scene in place of the current one at the end of this frame and records the name.
  void ChangeScene(const std::string& strScene);
  [[nodiscard]] static std::string GetSceneName();
  [[nodiscard]] static bool IS_LOBBY_SCENE();
  [[nodiscard]] static bool IS_MULTI_SCENE();
  [[nodiscard]] bool IsPreScneEmpty() const { return strScenePrev.empty(); }
  [[nodiscard]] const std::string& ScenePrev() const { return strScenePrev; }
  [[nodiscard]] const std::string& SceneCur() const { return strSceneCur; }

  static void Exit();
  // Quits after fDelay seconds of game time (the routine runs on this manager).
  void DelayExit(float fDelay);

  // Lobby panels. The admin button shows exactly in admin builds.
  void ShowRemotePanel();
  void HideRemotePanels();
  void OpenInvenPanel();
  void OnClickOpenAdminPanel();
  // Hides the admin panel when it is open; false when it was not.
  bool tryCloseAdminPanel();
  // The Back key of a lobby with nothing of its own open: closes the bow inventory if it is
  // open, else records the lobby that was left and asks whether to quit.
  void tryExit_Tavrin(bool bSpecial);
  void ExitFromLobby();
  void OnMsgOkExit();
  [[nodiscard]] bool IsExitPopupVisible() const { return false; }  // no exit popup yet: a box asks
  // Opens this app's page in the app store.
  void OpenMyMarket();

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
};

}  // namespace tav
