#pragma once
// Tweens: a value animated from `from` to `to` over `duration` seconds after `delay`, along a
// curve, once, looping or back and forth. A tween plays while it is enabled and switches
// itself off at the end of a single play (running onFinished). ResetToBeginning puts it back
// at the start of its direction; PlayForward and PlayReverse (re)start it.
#include <vector>

#include "platform/core/fields.h"
#include "platform/ui/event_action.h"

namespace eng {

enum class TweenStyle { Once, Loop, PingPong };
enum class TweenCurve { Linear, EaseIn, EaseOut, EaseInOut };
template <>
struct EnumNames<TweenStyle> {
  static constexpr std::string_view names[] = {"Once", "Loop", "PingPong"};
};
template <>
struct EnumNames<TweenCurve> {
  static constexpr std::string_view names[] = {"Linear", "EaseIn", "EaseOut", "EaseInOut"};
};

/// The curve's value at t in 0..1.
[[nodiscard]] float EvaluateCurve(TweenCurve curve, float t);

class UITweener : public Component {
 public:
  float duration = 1;
  float delay = 0;
  TweenStyle style = TweenStyle::Once;
  TweenCurve curve = TweenCurve::Linear;
  bool ignoreTimeScale = false;
  std::vector<EventAction> onFinished;

  template <class V>
  void Fields(V& v) {
    v("duration", duration, Between(0, kMaxExtent));
    v("delay", delay, Between(0, kMaxExtent));
    v("style", style);
    v("curve", curve);
    v("ignoreTimeScale", ignoreTimeScale);
    v("onFinished", onFinished);
  }

  void Update() override;
  void ResetToBeginning();
  void PlayForward() { Play(true); }
  void PlayReverse() { Play(false); }
  void Play(bool forward);
  /// Progress 0..1 along from → to (before the curve).
  [[nodiscard]] float tweenFactor() const { return m_factor; }
  /// Applies the value at progress `factor`.
  void Sample(float factor);

 protected:
  /// Applies the value for eased progress `t` (0 = from, 1 = to).
  virtual void Apply(float t) = 0;

 private:
  float m_factor = 0;
  float m_direction = 1;
  float m_delayLeft = -1;  // negative: not yet armed
};

#define ENG_DECLARE_TWEEN(Name, Type, Default)           \
  class Name : public UITweener {                        \
    ENG_COMPONENT(Name)                                  \
   public:                                               \
    Type from = Default, to = Default;                   \
    template <class V>                                   \
    void Fields(V& v) {                                  \
      UITweener::Fields(v);                              \
      v("from", from);                                   \
      v("to", to);                                       \
    }                                                    \
    [[nodiscard]] Type value() const { return m_value; } \
                                                         \
   protected:                                            \
    void Apply(float t) override;                        \
                                                         \
   private:                                              \
    Type m_value = Default;                              \
  };

/// Local position, interface units under a UIRoot.
ENG_DECLARE_TWEEN(TweenPosition, Vec2, (Vec2{}))
ENG_DECLARE_TWEEN(TweenScale, Vec2, (Vec2{1, 1}))
/// Local rotation, degrees.
ENG_DECLARE_TWEEN(TweenRotation, float, 0.0f)
/// Alpha of the object's widget, panel or sprite renderer.
ENG_DECLARE_TWEEN(TweenAlpha, float, 1.0f)
/// Colour (with alpha) of the object's widget or sprite renderer.
ENG_DECLARE_TWEEN(TweenColor, Color, Color::white)
/// Width of the object's widget, interface units.
ENG_DECLARE_TWEEN(TweenWidth, float, 100.0f)

#undef ENG_DECLARE_TWEEN

}  // namespace eng
