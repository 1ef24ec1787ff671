#pragma once
// Small one-shot effects of the level stage content: splinters at an arrow's tip, pictures that
// float up and fade, and the captive's "safe" moment after her fall. They carry no game rules.
#include "platform/core/component.h"
#include "platform/core/math.h"

namespace tav {

/// On activation its children burst out from the object's origin, backwards along its own
/// -x axis in a fan, fall a little and fade; then the object hides itself again.
class LevelSplinterFx : public eng::Component {
  ENG_COMPONENT(LevelSplinterFx)

 public:
  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("speed", speed);
    v("spreadDegrees", spreadDegrees);
  }
  float duration = 0.45f;
  float speed = 2.2f;          // world units per second
  float spreadDegrees = 140;   // width of the fan

  void OnEnable() override;
  void Update() override;

 private:
  float m_fTime = 0;
};

/// Rises and fades its sprites (its own and its children's), then destroys its object.
class LevelFloatFx : public eng::Component {
  ENG_COMPONENT(LevelFloatFx)

 public:
  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("riseSpeed", riseSpeed);
    v("fadeFrom", fadeFrom);
  }
  float duration = 1.6f;
  float riseSpeed = 0.9f;  // world units per second
  float fadeFrom = 0.5f;   // fraction of the duration after which the fade starts

  void Update() override;

 private:
  float m_fTime = 0;
};

/// Captive content: some time after she is freed, asks her to show herself safe
/// ("OnInvokeAngel").
class LevelSafeLanding : public eng::Component {
  ENG_COMPONENT(LevelSafeLanding)

 public:
  template <class V>
  void Fields(V& v) {
    v("delay", delay);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRescued", &LevelSafeLanding::OnMsgRescued);
    m("OnInvokeSafe", &LevelSafeLanding::OnInvokeSafe);
  }
  float delay = 1.6f;

  void OnMsgRescued();
  void OnInvokeSafe();

 private:
  bool m_bDone = false;
};

}  // namespace tav
