/*
 * Advances a progress factor by the frame time and turns it into a property value. Update steps
 * the factor, the style decides what happens at the ends, and Sample shapes it with the curve
 * before the subclass's Apply writes it to the object. The stored factor is the one before easing,
 * so reversing midway carries on from the same place.
 */
#include "platform/ui/tween.h"

#include <cmath>

#include "platform/core/component_registry.h"
#include "platform/core/time.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/widget.h"

namespace eng {

// Every curve maps 0 to 0 and 1 to 1; at 0.5 EaseIn gives 0.25, EaseOut 0.75 and the other two
// 0.5.
float EvaluateCurve(TweenCurve curve, float t) {
  t = mathf::Clamp01(t);
  switch (curve) {
    case TweenCurve::EaseIn:
      return t * t;
    case TweenCurve::EaseOut:
      return 1 - (1 - t) * (1 - t);
    case TweenCurve::EaseInOut:
      return t * t * (3 - 2 * t);
    default:
      return t;
  }
}

void UITweener::Sample(float factor) {
  m_factor = mathf::Clamp01(factor);
  Apply(EvaluateCurve(curve, m_factor));
}

void UITweener::ResetToBeginning() {
  // A negative value makes the next Update arm the delay again; after a delay has run out the
  // value rests at 0, which does not.
  m_delayLeft = -1;
  Sample(m_direction > 0 ? 0.0f : 1.0f);
}

void UITweener::Play(bool forward) {
  m_direction = forward ? 1.0f : -1.0f;
  enabled(true);
}

void UITweener::Update() {
  float dt = ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  if (m_delayLeft < 0) m_delayLeft = delay;
  if (m_delayLeft > 0) {
    m_delayLeft -= dt;
    if (m_delayLeft > 0) return;
    // Time beyond the delay goes to the tween: 0.1 s left and a 0.25 s frame give 0.15 s of
    // progress.
    dt = -m_delayLeft;
    m_delayLeft = 0;
  }
  // With no duration the step of 2 passes either end at once, so a single play finishes in one
  // update.
  float f = m_factor + m_direction * (duration > 0 ? dt / duration : 2.0f);
  bool finished = false;
  switch (style) {
    case TweenStyle::Once:
      if (f >= 1 || f <= 0) {
        f = mathf::Clamp01(f);
        finished = true;
      }
      break;
    case TweenStyle::Loop:
      // Keeps the overshoot: 1.2 becomes 0.2 and, in reverse, -0.2 becomes 0.8.
      f -= std::floor(f);
      break;
    case TweenStyle::PingPong:
      if (f > 1) {
        f = 2 - f;
        m_direction = -1;
      } else if (f < 0) {
        f = -f;
        m_direction = 1;
      }
      break;
  }
  Sample(f);
  if (finished) {
    // Switched off before the actions run, so that one of them can start the tween again.
    enabled(false);
    Execute(onFinished);
  }
}

void TweenPosition::Apply(float t) {
  m_value = Vec2::Lerp(from, to, t);
  transform().localPosition(m_value);
}

void TweenScale::Apply(float t) {
  m_value = Vec2::Lerp(from, to, t);
  transform().localScale(m_value);
}

void TweenRotation::Apply(float t) {
  m_value = mathf::LerpUnclamped(from, to, t);
  transform().localRotation(m_value);
}

void TweenAlpha::Apply(float t) {
  m_value = mathf::LerpUnclamped(from, to, t);
  if (auto* w = GetComponent<Widget>())
    w->alpha(m_value);
  else if (auto* p = GetComponent<UIPanel>())
    p->alpha = m_value;
  else if (auto* s = GetComponent<SpriteRenderer>())
    s->color({s->color().r, s->color().g, s->color().b, m_value});
}

void TweenColor::Apply(float t) {
  m_value = Color::Lerp(from, to, t);
  if (auto* w = GetComponent<Widget>())
    w->color(m_value);
  else if (auto* s = GetComponent<SpriteRenderer>())
    s->color(m_value);
}

void TweenWidth::Apply(float t) {
  m_value = mathf::LerpUnclamped(from, to, t);
  // Setting the width also fixes the height at its current value, even if that was the natural
  // one.
  if (auto* w = GetComponent<Widget>()) w->width(m_value);
}

ENG_REGISTER_COMPONENT(TweenPosition);
ENG_REGISTER_COMPONENT(TweenScale);
ENG_REGISTER_COMPONENT(TweenRotation);
ENG_REGISTER_COMPONENT(TweenAlpha);
ENG_REGISTER_COMPONENT(TweenColor);
ENG_REGISTER_COMPONENT(TweenWidth);

}  // namespace eng
