/*
 * Runs the star prompt from button handlers that share m_nStarCount. Enabling the panel switches
 * off the object named "EventSystem", and OnClickOk must run to switch it on again. A star press
 * stores the count and fills the sprite, OnClickRate passes the count to coRating, and that either
 * closes the panel through OnClickOk or swaps in the thanks view, which leaves that object off
 * until OnClickOk is called.
 */
#include "lobby/review.h"

#include <algorithm>

#include "content/game_string.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "lobby/numbered.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/ui/button.h"
#include "promo/analytics_helper.h"

namespace tav {

namespace {

void SetKoreanText(const eng::Ref<eng::UILabel>& label, eString id) {
  eng::UILabel* l = label.Get();
  // Other languages keep whatever text the label already has.
  if (!l || !Global::IsKoreanLang()) return;
  if (auto text = GameString::instance()->GetString(id)) l->text(*text);
}

}  // namespace

void Review::Start() {
  SetKoreanText(labelTitle, eString::REVIEW_TITLE);
  SetKoreanText(labelText, eString::REVIEW_TEXT);
  SetKoreanText(labelRateBtn, eString::REVIEW_RATE_BTN);
}

void Review::OnEnable() {
  eng::GameObject* es = eng::GameObject::Find("EventSystem");
  objEventSystem = es ? es->ref() : eng::ObjectRef();
  if (es) es->SetActive(false);
}

void Review::OnClickStarButton() {
  const eng::UIButton* button = eng::UIButton::current();
  ENG_FAIL_COND_MSG(!button, "review: OnClickStar is for the star controls' buttons");
  OnClickStar(*button->gameObject());
}

void Review::OnClickStar(const eng::GameObject& obj) {
  // NumberAfterUnderscore gives 0 for a name without a number, which OnClickRate then ignores; the
  // upper clamp keeps the fill within 1, and "Star_4" fills 4 / 5 = 0.8.
  m_nStarCount = std::clamp(NumberAfterUnderscore(obj.name()), 0, MAX_STARS);
  if (eng::UISprite* fill = sprFill.Get())
    fill->fillAmount(static_cast<float>(m_nStarCount) / static_cast<float>(MAX_STARS));
}

void Review::OnClickRate() {
  if (m_nStarCount < 1 || m_nStarCount > MAX_STARS) return;
  StartCoroutine(coRating(m_nStarCount));
}

eng::Task Review::coRating(int nStars) {
  AnalyticsHelper::Review(nStars);
  SetKoreanText(labelTitle, eString::REVIEW_TITLE);
  if (nStars == MAX_STARS) {
    CommonManager::instance()->OpenMyMarket();
    OnClickOk();
    co_return;
  }
  SetKoreanText(labelNoGoodText, eString::REVIEW_THANK);
  if (eng::GameObject* rating = objRating.Get()) rating->SetActive(false);
  if (eng::GameObject* thanks = objNoGood.Get()) thanks->SetActive(true);
}

void Review::OnClickOk() {
  if (eng::GameObject* es = objEventSystem.Get()) es->SetActive(true);
  gameObject()->SetActive(false);
}

ENG_REGISTER_COMPONENT(Review);

}  // namespace tav
