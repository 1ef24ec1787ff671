/*
 * Runs two interface effects from component callbacks. TurnForButton puts its flip in the button's
 * first click slot, and a coroutine narrows the button, swaps the faces, widens it and then
 * executes the saved action. TweenReset restarts its assigned animations in OnEnable and can
 * schedule its own switch-off.
 */
#include "frame/ui_motion.h"

#include <algorithm>

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/math.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/ui/button.h"

namespace tav {

void TurnForButton::Awake() {
  auto* button = GetComponent<eng::UIButton>();
  if (!button) return;
  // The button's own action must be copied before its slot is overwritten, since coTurn runs that
  // copy at the end.
  if (!button->onClick.empty()) m_edOnClick = button->onClick.front();
  eng::EventAction flip;
  flip.target = gameObject()->ref();
  flip.method = "OnStartDirection";
  if (button->onClick.empty())
    button->onClick.push_back(flip);
  else
    button->onClick.front() = flip;
}

void TurnForButton::OnStartDirection() {
  // Two flips at once would both drive the scale, so the running one is stopped. It never reaches
  // its Execute, and the click action runs only for a flip that finishes.
  StopCoroutine(m_turn);
  m_turn = StartCoroutine(coTurn(true));
}

// Each half of the flip takes Duration / 2: with 0.4, a t of 0.1 gives 0.5 and 0.2 gives 1. A
// Duration of zero or less finishes each half in one step.
float TurnForButton::Fraction(float t) const { return Duration > 0 ? std::min(t * 2 / Duration, 1.0f) : 1.0f; }

float TurnForButton::TimeAtScale(float s) const { return (1.0f - s) / (1.0f - MIN_SCALE) * Duration / 2; }

float TurnForButton::Step(float from, float to, float f) {
  // Exactly the end value at the end: rounding must never keep a loop one ulp short of it.
  return f >= 1.0f ? to : eng::mathf::Lerp(from, to, f);
}

void TurnForButton::SetScaleX(float s) {
  const eng::Vec2 scale = transform().localScale();
  transform().localScale({s, scale.y});
}

eng::Task TurnForButton::coTurn(bool bExecute) {
  eng::GameObject* t1 = objToggle1.Get();
  eng::GameObject* t2 = objToggle2.Get();
  if (!t1 || !t2) co_return;
  objTgFrom = t1->activeSelf() ? t1->ref() : t2->ref();
  objTgTo = t1->activeSelf() ? t2->ref() : t1->ref();
  // A flip started while the button is already narrowed goes on from that width.
  float t = TimeAtScale(std::clamp(transform().localScale().x, MIN_SCALE, 1.0f));
  while (transform().localScale().x > MIN_SCALE) {
    t += eng::Time::deltaTime();
    SetScaleX(Step(1.0f, MIN_SCALE, Fraction(t)));
    co_await eng::NextFrame();
  }
  if (eng::GameObject* from = objTgFrom.Get()) from->SetActive(false);
  if (eng::GameObject* to = objTgTo.Get()) to->SetActive(true);
  t = 0;
  while (transform().localScale().x < 1.0f) {
    t += eng::Time::deltaTime();
    SetScaleX(Step(MIN_SCALE, 1.0f, Fraction(t)));
    co_await eng::NextFrame();
  }
  if (bExecute) m_edOnClick.Execute();
}

void TweenReset::OnEnable() {
  auto replay = [](eng::UITweener* tw) {
    if (!tw) return;
    tw->PlayForward();
    tw->ResetToBeginning();
  };
  replay(_tweenPosition.Get());
  replay(_tweenScale.Get());
  replay(_tweenRotation.Get());
  replay(_tweenAlpha.Get());
  replay(_tweenColor.Get());
  replay(_tweenWidth.Get());
  if (eng::UISpriteAnimation* anim = _spriteAnimation.Get()) {
    anim->ResetToBeginning();
    anim->Play();
  }
  if (AutoDisableTime > 0) Invoke("OnInvokeDisable", AutoDisableTime);
}

// Drops the pending switch-off, so an object turned off early gets its full AutoDisableTime when
// it is next turned on.
void TweenReset::OnDisable() { CancelInvoke(); }

void TweenReset::OnInvokeDisable() { gameObject()->SetActive(false); }

ENG_REGISTER_COMPONENT(TurnForButton);
ENG_REGISTER_COMPONENT(TweenReset);

}  // namespace tav
