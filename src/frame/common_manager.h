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
  }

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
