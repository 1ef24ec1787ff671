/*
 * Runs the lobby from scene start to exit. Start brings the widgets in line with the stored
 * settings and, after a game, continues with either the review prompt or the stage panel. Each
 * frame then serves the Back key, which closes one layer per press, and a timer that keeps the
 * center banner hidden. The button handlers mostly pass the request on to the shared managers,
 * some after checking that the target is available.
 */
#include "lobby/lobby_manager.h"

#include "base/game_settings.h"
#include "base/notice.h"
#include "content/table_manager.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "lobby/numbered.h"
#include "lobby/review.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "promo/ad_manager.h"
#include "ranking/game_service_manager.h"

namespace tav {

namespace {

bool Visible(const eng::ObjectRef& ref) {
  const eng::GameObject* go = ref.Get();
  return go && go->activeInHierarchy();
}

constexpr float kCenterBannerCheck = 1.0f;

}  // namespace

void LobbyManager::Awake() {
  Singleton<LobbyManager>::Awake();
  // The app may have been started straight into the lobby.
  Global::instance()->CheckInitSetting();
}

void LobbyManager::Start() {
  UpdateBow();
  // Set without notifying: the click handlers flip the stored mute, so an event raised here would
  // reverse the very setting being displayed.
  if (eng::UIToggle* t = tgBgm.Get()) t->SetSilently(SoundManager::MUTE_BGM());
  if (eng::UIToggle* t = tgSound.Get()) t->SetSilently(SoundManager::MUTE_SOUND());
  // Closed before the return check below, which may open it again; the other way round the
  // reopened panel would vanish.
  if (StageSelect* panel = m_StagePanel.Get()) panel->gameObject()->SetActive(false);

  Global* global = Global::instance();
  if (global->IS_RETURN_FROM_GAME()) {
    if (tryShowReviewPanel())
      AdManager::instance()->HideBanners();
    else
      OnClickPlayChallenge();
    // Cleared once used, so that a later lobby start not coming from a game opens neither the
    // prompt nor the stage panel.
    global->IS_RETURN_FROM_GAME(false);
  }
  CommonManager::instance()->ShowRemotePanel();
  if (eng::GameObject* special = objSpecialBtn.Get())
    special->SetActive(DataManager::IS_SPECIAL_LEVEL() || Global::IS_ADMIN_VIEW());
  SoundManager::instance()->PlayBgm("Level");
}

void LobbyManager::Update() {
  // The exit flow starts only when no layer was closed, since the second operand both closes a
  // layer and reports it.
  if (eng::Input::GetKeyUp(eng::KeyCode::Back) && !CloseTopLayer()) OnClickExit();
  // While the exit popup is up, the timer stands still and the center banner is left alone.
  if (CommonManager::instance()->IsExitPopupVisible()) return;
  timeAd += eng::Time::deltaTime();
  if (timeAd > kCenterBannerCheck) {
    timeAd = 0;
    AdManager::instance()->HideCenterBanner();
  }
}

// Layers are tried from the top down and the first open one ends the search, so with the stage
// panel open under a message box, the first Back cancels the box and the second closes the panel.
bool LobbyManager::CloseTopLayer() {
  // The message box and the review prompt sit above every lobby layer.
  if (MsgBox* box = MsgBox::existing(); box && box->activeTab() == 0) {
    box->OnClickCancel();
    return true;
  }
  if (Review* review = eng::FindObjectOfType<Review>()) {
    review->OnClickOk();
    return true;
  }
  if (StageSelect* panel = m_StagePanel.Get(); panel && panel->gameObject()->activeInHierarchy()) {
    panel->OnClickClose();
    return true;
  }
  if (RankPanel* rank = m_RankPanel.Get(); rank && rank->gameObject()->activeInHierarchy()) {
    rank->OnClickClose();
    return true;
  }
  if (Visible(objBattlePanel)) {
    objBattlePanel.Get()->SetActive(false);
    return true;
  }
  // Last in line; its result tells the caller whether Back was used up or should start the exit.
  return CommonManager::instance()->tryCloseAdminPanel();
}

void LobbyManager::UpdateBow(int /*nIndex*/) {
  eng::UISprite* sprite = renderEquipBow.Get();
  if (!sprite) return;
  const std::string image = TableManager::instance()->GetTbBowImage(DataManager::instance()->EQUIP_BOW());
  if (!image.empty()) sprite->spriteName(image);
}

bool LobbyManager::tryShowReviewPanel() {
  // Level 4 is refused and level 5 passes, provided the prompt has not been shown before.
  if (PrefsManager::CONFIRM_REVIEW() || DataManager::instance()->LEVEL() < REVIEW_LEVEL) return false;
  // On failure the flag below stays unset, so the next return from a game tries again.
  if (!eng::Instantiate(eng::TemplateRef("ReviewPanel"))) {
    eng::log::error("# lobby: the template \"ReviewPanel\" could not be copied; no review prompt");
    return false;
  }
  // Marked at once: closing the prompt without rating must not bring it back.
  PrefsManager::CONFIRM_REVIEW(true);
  return true;
}

void LobbyManager::OnClickPlayChallenge() {
  if (StageSelect* panel = m_StagePanel.Get()) panel->gameObject()->SetActive(true);
  AdManager::instance()->ShowBandBanner();
}

void LobbyManager::OnClickGotoSpecial() {
  // Checked before anything is stored, so a build without the scene leaves the last-special
  // preference untouched.
  if (!CommonManager::SceneExists("Special")) {
    eng::log::warn("# lobby: the scene \"Special\" is not part of this build");
    Notice::ShowStatusBar("The special games are not open yet.", 3);
    return;
  }
  PrefsManager::CLIENT_LAST_SPECIAL(static_cast<int>(GameSettings::SPECIAL_eNO()));
  CommonManager::instance()->ChangeScene("Special");
}

// Flips the stored mute rather than reading the toggle, so the two agree only while they start out
// equal, which Start sees to.
void LobbyManager::OnClickToggleBGM() { SoundManager::instance()->SetMuteBgm(!SoundManager::MUTE_BGM()); }

void LobbyManager::OnClickToggleSound() { SoundManager::instance()->SetMuteSound(!SoundManager::MUTE_SOUND()); }

void LobbyManager::OnClickInvenPanel() { CommonManager::instance()->OpenInvenPanel(); }

void LobbyManager::OnClickRank() {
  if (!GameServiceManager::instance()->IS_CONNECTED()) {
    Notice::ShowStatusBar("Please use after google login.", 3);
    return;
  }
  RankPanel* rank = m_RankPanel.Get();
  ENG_FAIL_COND_MSG(!rank, "lobby: m_RankPanel names no rank panel");
  rank->gameObject()->SetActive(true);
  rank->View(1, true, false);
}

void LobbyManager::OnClickExit() { CommonManager::instance()->tryExit_Tavrin(false); }

ENG_REGISTER_COMPONENT(LobbyManager);

}  // namespace tav
