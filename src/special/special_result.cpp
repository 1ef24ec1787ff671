/*
 * Opens one panel for both pause and result. Show activates the object, sets the retry buttons
 * from the current ticket count and then subscribes to ticket changes; ShowResult builds on Show,
 * then overwrites the title and sets the badges. The retry handlers charge first, then message the
 * opener held in m_transParent, then hide. Hide ends the subscription, so Show has to run again
 * before the buttons follow the tickets.
 */
#include "special/special_result.h"

#include <string>

#include "base/game_settings.h"
#include "data/data_manager.h"
#include "frame/common_manager.h"
#include "frame/sound_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/label.h"
#include "promo/ad_manager.h"
#include "promo/analytics_helper.h"
#include "ranking/rank_manager.h"

namespace tav {

namespace {

constexpr float kResultVolume = 0.3f;

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

bool Shown(const eng::ObjectRef& ref) {
  const eng::GameObject* go = ref.Get();
  return go && go->activeSelf();
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

}  // namespace

// The price shown is the same constant that OnClickRetry_Gold charges.
void SpecialResult::Awake() { SetLabel(labelKeyGold, std::to_string(GameSettings::GOLD_SPECIAL_PLAY)); }

// Hiding by any road (Hide, the game's Back key, leaving the scene) ends the ticket subscription.
void SpecialResult::OnDisable() { m_subTicket.Reset(); }
void SpecialResult::OnDestroy() { m_subTicket.Reset(); }

bool SpecialResult::IsShown() const { return gameObject()->activeSelf(); }

void SpecialResult::Show(eng::GameObject* transParent) {
  gameObject()->SetActive(true);
  OnActionUpdateTicket(DataManager::instance()->TICKET() > 0);
  m_transParent = eng::ObjectRef(transParent);
  m_subTicket = eng::EventSubscription(
      DataManager::ActionUpdateTicket,
      DataManager::ActionUpdateTicket.Subscribe([this](bool bKey) { OnActionUpdateTicket(bKey); }));
  SetLabel(labelTitle, "PAUSE");
}

void SpecialResult::ShowResult(eng::GameObject* transParent, std::int32_t nScore) {
  Show(transParent);
  SetLabel(labelTitle, "RESULT");
  gRankManager* rank = gRankManager::instance();
  const std::int64_t score = nScore;
  // Both tests are strict, so equalling a record earns no badge. With a top score of 5000 and a
  // best of 4000, a score of 4520 shows the best badge and is submitted; 5200 is submitted too but
  // shows only the top badge.
  const bool top = score > rank->GetTopScore();
  SetActive(objTopScore, top);
  if (score > rank->GetBestScore()) {
    SoundManager::instance()->PlaySound(eSound::UI_SUCCESS, 1.0f, false);
    rank->SubmitSpecialScore(score);
    SetActive(objBestScore, !top);
  } else {
    SoundManager::instance()->PlaySound(eSound::UI_SPECIAL_RESULT, kResultVolume, false);
    SetActive(objBestScore, false);
  }
  // The suffix reads the badge object's own state, so without an objBestScore a new best is logged
  // with no suffix.
  eng::log::info("> special result {}: {}{}", static_cast<int>(GameSettings::SPECIAL_eNO()), nScore,
                 top                   ? " (new top score)"
                 : Shown(objBestScore) ? " (new best)"
                                       : "");
}

void SpecialResult::Hide() {
  m_subTicket.Reset();
  gameObject()->SetActive(false);
}

void SpecialResult::SendRetry() {
  if (eng::GameObject* parent = m_transParent.Get()) parent->SendMessage("OnMsgRetry");
}

void SpecialResult::OnClickRetry_Ticket() {
  // A refused payment leaves the panel open and sends nothing, so the other choices stay
  // available.
  if (!DataManager::instance()->ConsumeTicket()) return;
  SendRetry();
  Hide();
}

void SpecialResult::OnClickRetry_Gold() {
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_SPECIAL_PLAY)) return;
  SendRetry();
  AnalyticsHelper::BuyKey();
  Hide();
}

void SpecialResult::OnClickExit() {
  AdManager::instance()->trySpecialAdView(false);
  Hide();
  CommonManager::instance()->ChangeScene("Special");
}

// Swaps the two retry buttons, so a ticket is offered before gold whenever one is held.
void SpecialResult::OnActionUpdateTicket(bool bKey) {
  SetActive(objKeyBtn, bKey);
  SetActive(objGoldBtn, !bKey);
}

ENG_REGISTER_COMPONENT(SpecialResult);

}  // namespace tav
