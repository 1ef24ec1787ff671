#pragma once
// The lobby's controller, the hub the app returns to between games. It shows the equipped bow
// and the two mute switches, opens the stage panel, the special games, the bow inventory and
// the leaderboard view, and takes the Back key: it closes the topmost lobby layer or, with
// nothing open, starts the exit flow. Coming back from a stage it offers the one-time review
// prompt or reopens the stage panel.
#include "data/coin.h"
#include "lobby/stage_select.h"
#include "platform/core/singleton.h"
#include "platform/ui/button.h"
#include "platform/ui/sprite.h"

namespace tav {

class LobbyManager : public eng::Singleton<LobbyManager> {
  ENG_COMPONENT(LobbyManager)

 public:
  // The player must reach this level before the review prompt is offered.
  static constexpr int REVIEW_LEVEL = 5;

  eng::Ref<StageSelect> m_StagePanel;
  eng::ObjectRef objBattlePanel;
  // The leaderboard view's object; it answers "OnClickClose" and "View" by name.
  eng::ObjectRef m_RankPanel;
  eng::Ref<Coin> m_Coin;
  eng::Ref<eng::UIToggle> tgBgm;    // on: music muted
  eng::Ref<eng::UIToggle> tgSound;  // on: effects muted
  eng::Ref<eng::UISprite> renderEquipBow;
  eng::ObjectRef objSpecialBtn;
  float timeAd = 0;

  template <class V>
  void Fields(V& v) {
    v("m_StagePanel", m_StagePanel);
    v("objBattlePanel", objBattlePanel);
    v("m_RankPanel", m_RankPanel);
    v("m_Coin", m_Coin);
    v("tgBgm", tgBgm);
    v("tgSound", tgSound);
    v("renderEquipBow", renderEquipBow);
    v("objSpecialBtn", objSpecialBtn);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickPlayChallenge", &LobbyManager::OnClickPlayChallenge);
    m("OnClickGotoSpecial", &LobbyManager::OnClickGotoSpecial);
    m("OnClickToggleBGM", &LobbyManager::OnClickToggleBGM);
    m("OnClickToggleSound", &LobbyManager::OnClickToggleSound);
    m("OnClickInvenPanel", &LobbyManager::OnClickInvenPanel);
    m("OnClickRank", &LobbyManager::OnClickRank);
    m("OnClickExit", &LobbyManager::OnClickExit);
  }

  void Awake() override;
  void Start() override;
  void Update() override;

  // The picture always follows the stored equipped bow; the argument is not used.
  void UpdateBow(int nIndex = 0);
  // Opens the review prompt once per installation, from level 5 on.
  bool tryShowReviewPanel();

  void OnClickPlayChallenge();
  void OnClickGotoSpecial();
  void OnClickToggleBGM();
  void OnClickToggleSound();
  void OnClickInvenPanel();
  void OnClickRank();
  void OnClickExit();

 private:
  // Closes the first open layer of the lobby; false when none was open.
  bool CloseTopLayer();
};

}  // namespace tav
