#pragma once
// The special lobby's controller: the player picks one of the special games, sees its
// leaderboard, and enters it by paying a ticket or gold. Exactly one pay button shows: the
// ticket button while a ticket is held, else the gold button; the ticket event keeps that true
// while the lobby is open (the last ticket spent, a ticket refilled).
//
//   GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_12);
//   CommonManager::instance()->ChangeScene("Special");   // board 12 selected and shown
//
// Selecting a game never starts it; only the pay buttons do.
#include <string>
#include <vector>

#include "base/game_settings.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/singleton.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ranking/rank_panel.h"

namespace tav {

class SpecialManager : public eng::Singleton<SpecialManager> {
  ENG_COMPONENT(SpecialManager)

 public:
  // The selected stage button grows by this much.
  static constexpr float SELECTED_SCALE = 1.05f;

  eng::Ref<RankPanel> m_RankPanel;
  eng::ObjectRef objKeyBtn;
  eng::ObjectRef objGoldBtn;
  eng::Ref<eng::UILabel> labelKeyGold;
  eng::Ref<eng::UIToggle> tgBgm;    // on: music muted
  eng::Ref<eng::UIToggle> tgSound;  // on: effects muted
  eng::Ref<eng::UILabel> labelStageName;
  // In special-stage table order; each has a child "Active", its highlight.
  std::vector<eng::ObjectRef> transButton;

  template <class V>
  void Fields(V& v) {
    v("m_RankPanel", m_RankPanel);
    v("objKeyBtn", objKeyBtn);
    v("objGoldBtn", objGoldBtn);
    v("labelKeyGold", labelKeyGold);
    v("tgBgm", tgBgm);
    v("tgSound", tgSound);
    v("labelStageName", labelStageName);
    v("transButton", transButton);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickSpecialGame11", &SpecialManager::OnClickSpecialGame11);
    m("OnClickSpecialGame12", &SpecialManager::OnClickSpecialGame12);
    m("OnClickSpecialGame31", &SpecialManager::OnClickSpecialGame31);
    m("OnClickPlayByTicket", &SpecialManager::OnClickPlayByTicket);
    m("OnClickPlayByGold", &SpecialManager::OnClickPlayByGold);
    m("OnClickGotoLobby", &SpecialManager::OnClickGotoLobby);
    m("OnClickToggleBGM", &SpecialManager::OnClickToggleBGM);
    m("OnClickToggleSound", &SpecialManager::OnClickToggleSound);
    m("OnClickClose", &SpecialManager::OnClickClose);
  }

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Highlight and 1.05 scale on the button of SPECIAL_eNO, its name on labelStageName.
  void ChangeStageBtn();
  // Selects a game and shows its board; the selected game again reloads the board.
  void ViewRank(GameSettings::eSpecial eStage);
  void OnClickSpecialGame11() { ViewRank(GameSettings::eSpecial::Stage_11); }
  void OnClickSpecialGame12() { ViewRank(GameSettings::eSpecial::Stage_12); }
  void OnClickSpecialGame31() { ViewRank(GameSettings::eSpecial::Stage_31); }

  void OnClickPlayByTicket();
  void OnClickPlayByGold();
  // Enters the selected game's scene. A game whose scene is not in this build is refused with a
  // status message and the lobby stays.
  void GotoSpecialGame();
  void OnClickGotoLobby();
  void OnClickToggleBGM();
  void OnClickToggleSound();
  void OnClickClose();

  void OnActionUpdateTicket(bool bKey);
  void OnActionServiceConnected();

  // The scene of each special game.
  [[nodiscard]] static std::string SceneOf(GameSettings::eSpecial eStage);

 private:
  // False, with the player told, when the selected game cannot be entered in this build; asked
  // before paying so that no ticket or gold goes on a game that does not open.
  [[nodiscard]] static bool trySelectedGameExists();
  void ShowPayButton(bool bKey);

  eng::EventSubscription m_subTicket;
  eng::EventSubscription m_subConnected;
};

}  // namespace tav
