/*
 * Drives the special lobby around one shared value, GameSettings::SPECIAL_eNO, which holds the
 * selected game. ViewRank changes it, ChangeStageBtn draws the buttons from it, and the pay
 * handlers turn it into a scene name through SceneOf. Both pay handlers check that the scene
 * exists, then take the payment, then call GotoSpecialGame. Two event subscriptions keep the lobby
 * current: one switches the pay buttons when tickets change, the other loads the board once the
 * game service connects.
 */
#include "special/special_manager.h"

#include "base/notice.h"
#include "content/table_manager.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/sound_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "promo/ad_manager.h"
#include "promo/analytics_helper.h"
#include "ranking/game_service_manager.h"

namespace tav {

namespace {

constexpr float kNoticeSeconds = 3.0f;

void SetShown(const eng::ObjectRef& ref, bool bOn) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(bOn);
}

}  // namespace

// There is no default case, so a compiler that checks enum switches can point out a newly added
// game. A value outside the cases gives an empty name.
std::string SpecialManager::SceneOf(GameSettings::eSpecial eStage) {
  switch (eStage) {
    case GameSettings::eSpecial::Stage_11:
      return "SpecialGame1_1";
    case GameSettings::eSpecial::Stage_12:
      return "SpecialGame1_2";
    case GameSettings::eSpecial::Stage_21:
      return "SpecialGame2_1";
    case GameSettings::eSpecial::Stage_31:
      return "SpecialGame3_1";
  }
  return {};
}

void SpecialManager::Awake() {
  Singleton<SpecialManager>::Awake();
  // The app may have been started straight into the special lobby.
  Global::instance()->CheckInitSetting();
  // Subscribed in Awake, before Start reads the ticket count, so a change between the two is not
  // missed.
  m_subTicket = eng::EventSubscription(
      DataManager::ActionUpdateTicket,
      DataManager::ActionUpdateTicket.Subscribe([this](bool bKey) { OnActionUpdateTicket(bKey); }));
  if (eng::UILabel* label = labelKeyGold.Get()) label->text(std::to_string(GameSettings::GOLD_SPECIAL_PLAY));
}

void SpecialManager::Start() {
  // The toggles are set silently because their click handlers invert the mute setting; a handler
  // run from here would flip what it is meant to show.
  if (eng::UIToggle* t = tgBgm.Get()) t->SetSilently(SoundManager::MUTE_BGM());
  if (eng::UIToggle* t = tgSound.Get()) t->SetSilently(SoundManager::MUTE_SOUND());
  ChangeStageBtn();
  ShowPayButton(DataManager::instance()->TICKET() > 0);
  CommonManager::instance()->ShowRemotePanel();
  SoundManager::instance()->PlayBgm("Special");

  // An existing connection loads the board at once; otherwise the load waits for the connection
  // event.
  if (GameServiceManager::instance()->IS_CONNECTED()) {
    OnActionServiceConnected();
  } else {
    m_subConnected = eng::EventSubscription(
        GameServiceManager::ActionServiceConnected,
        GameServiceManager::ActionServiceConnected.Subscribe([this] { OnActionServiceConnected(); }));
  }
}

void SpecialManager::Update() {
  if (eng::Input::GetKeyUp(eng::KeyCode::Back)) CommonManager::instance()->tryExit_Tavrin(true);
}

void SpecialManager::OnDestroy() {
  // Uses existing() with a null check, because the common manager may already be gone when the
  // lobby is torn down.
  if (CommonManager* common = CommonManager::existing()) common->HideRemotePanels();
  m_subTicket.Reset();
  m_subConnected.Reset();
}

void SpecialManager::ChangeStageBtn() {
  const TableManager* tables = TableManager::instance();
  const int selected = static_cast<int>(GameSettings::SPECIAL_eNO());
  // The button's index is also its row in the stage table, so an empty slot is skipped without
  // shifting the others. Every button present is set either way, which removes the highlight and
  // scale from the one selected before.
  for (size_t j = 0; j < transButton.size(); ++j) {
    eng::GameObject* btn = transButton[j].Get();
    if (!btn) continue;
    const tbSpecialStage* row = tables->GetTbSpecialStage(static_cast<int>(j));
    const bool bSelected = row && row->eNo == selected;
    eng::Transform* active = btn->transform().Find("Active");
    if (active) active->gameObject()->SetActive(bSelected);
    const float scale = bSelected ? SELECTED_SCALE : 1.0f;
    btn->transform().localScale({scale, scale});
    if (bSelected)
      if (eng::UILabel* label = labelStageName.Get()) label->text(row->szName);
  }
}

void SpecialManager::ViewRank(GameSettings::eSpecial eStage) {
  bool bForceRefresh = true;  // the selected game again: its board reloads
  if (eStage != GameSettings::SPECIAL_eNO()) {
    // Stored before ChangeStageBtn runs, since that method reads the selection from GameSettings.
    // Going from 11 to 12 redraws the buttons and views board 12 unforced; clicking 12 again skips
    // the redraw and forces a reload.
    GameSettings::SPECIAL_eNO(eStage);
    ChangeStageBtn();
    bForceRefresh = false;
  }
  RankPanel* rank = m_RankPanel.Get();
  ENG_FAIL_COND_MSG(!rank, "special lobby: m_RankPanel names no rank panel");
  rank->View(static_cast<int>(GameSettings::SPECIAL_eNO()), bForceRefresh, true);
}

bool SpecialManager::trySelectedGameExists() {
  const std::string scene = SceneOf(GameSettings::SPECIAL_eNO());
  if (CommonManager::SceneExists(scene)) return true;
  eng::log::warn("# special lobby: the scene \"{}\" is not part of this build", scene);
  Notice::ShowStatusBar("This special game is not open yet.", kNoticeSeconds);
  return false;
}

void SpecialManager::OnClickPlayByTicket() {
  if (!trySelectedGameExists()) return;
  // If no ticket can be consumed, nothing else happens and the lobby stays open.
  if (DataManager::instance()->ConsumeTicket()) GotoSpecialGame();
}

void SpecialManager::OnClickPlayByGold() {
  if (!trySelectedGameExists()) return;
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_SPECIAL_PLAY)) return;
  // Reported only after the gold has been taken, so refused purchases are not counted.
  AnalyticsHelper::BuyKey();
  GotoSpecialGame();
}

void SpecialManager::GotoSpecialGame() {
  // Checked again because this method is public and can be called without going through a pay
  // handler.
  if (!trySelectedGameExists()) return;
  AdManager::instance()->trySpecialAdView(true);
  CommonManager::instance()->ChangeScene(SceneOf(GameSettings::SPECIAL_eNO()));
}

void SpecialManager::OnClickGotoLobby() {
  // The game number is stored with a constant added, so a reader has to subtract the same constant
  // to get the number back.
  PrefsManager::CLIENT_LAST_SPECIAL(static_cast<int>(GameSettings::SPECIAL_eNO()) + GameSettings::DEFINE_LEVEL_LOBBY);
  CommonManager::instance()->ChangeScene("Lobby");
}

// The new state is the inverse of the stored setting, not the toggle's own value, so the two agree
// only because Start first matched the toggle to the setting.
void SpecialManager::OnClickToggleBGM() { SoundManager::instance()->SetMuteBgm(!SoundManager::MUTE_BGM()); }

void SpecialManager::OnClickToggleSound() { SoundManager::instance()->SetMuteSound(!SoundManager::MUTE_SOUND()); }

void SpecialManager::OnClickClose() { gameObject()->SetActive(false); }

void SpecialManager::OnActionUpdateTicket(bool bKey) { ShowPayButton(bKey); }

// Both buttons are set from the one flag, so they can never both show or both be hidden by this
// call.
void SpecialManager::ShowPayButton(bool bKey) {
  SetShown(objKeyBtn, bKey);
  SetShown(objGoldBtn, !bKey);
}

void SpecialManager::OnActionServiceConnected() {
  // Reached directly from Start or through the event. Dropping the subscription first means that a
  // later reconnect does not reload the board under the player.
  m_subConnected.Reset();
  if (RankPanel* rank = m_RankPanel.Get()) rank->View(static_cast<int>(GameSettings::SPECIAL_eNO()), true, true);
}

ENG_REGISTER_COMPONENT(SpecialManager);

}  // namespace tav
