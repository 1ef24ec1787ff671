#pragma once
// Small motion helpers for interface objects: a card-flip button and an effect that replays
// its animations each time it is switched on.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/event_action.h"
#include "platform/ui/sprite_animation.h"
#include "platform/ui/tween.h"

namespace tav {

// On a button: a click squeezes the button sideways, swaps its two faces, opens it again and
// only then runs the button's own first click action.
class TurnForButton : public eng::Component {
  ENG_COMPONENT(TurnForButton)

 public:
  // The narrowest the button gets before the faces swap, as a fraction of its width.
  static constexpr float MIN_SCALE = 0.2f;

  eng::ObjectRef objToggle1;
  eng::ObjectRef objToggle2;
  float Duration = 0.4f;

  template <class V>
  void Fields(V& v) {
    v("objToggle1", objToggle1);
    v("objToggle2", objToggle2);
    v("Duration", Duration);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnStartDirection", &TurnForButton::OnStartDirection);
  }

  void Awake() override;
  void OnStartDirection();
  eng::Task coTurn(bool bExecute);

 private:
  [[nodiscard]] float Fraction(float t) const;
  // Time into the closing half at which the button has narrowed to s.
  [[nodiscard]] float TimeAtScale(float s) const;
  [[nodiscard]] static float Step(float from, float to, float f);
  void SetScaleX(float s);

  eng::EventAction m_edOnClick;
  eng::ObjectRef objTgFrom;
  eng::ObjectRef objTgTo;
  eng::RoutineHandle m_turn;
};

// On an effect object: each switch-on replays its animations from the start and, when
// AutoDisableTime > 0, switches the object off again after that many seconds.
class TweenReset : public eng::Component {
  ENG_COMPONENT(TweenReset)

 public:
  eng::Ref<eng::TweenPosition> _tweenPosition;
  eng::Ref<eng::TweenScale> _tweenScale;
  eng::Ref<eng::TweenRotation> _tweenRotation;
  eng::Ref<eng::TweenAlpha> _tweenAlpha;
  eng::Ref<eng::TweenColor> _tweenColor;
  eng::Ref<eng::TweenWidth> _tweenWidth;
  eng::Ref<eng::UISpriteAnimation> _spriteAnimation;
  float AutoDisableTime = 0;

  template <class V>
  void Fields(V& v) {
    v("_tweenPosition", _tweenPosition);
    v("_tweenScale", _tweenScale);
    v("_tweenRotation", _tweenRotation);
    v("_tweenAlpha", _tweenAlpha);
    v("_tweenColor", _tweenColor);
    v("_tweenWidth", _tweenWidth);
    v("_spriteAnimation", _spriteAnimation);
    v("AutoDisableTime", AutoDisableTime);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnInvokeDisable", &TweenReset::OnInvokeDisable);
  }

  void OnEnable() override;
  void OnDisable() override;
  void OnInvokeDisable();
};

}  // namespace tav
