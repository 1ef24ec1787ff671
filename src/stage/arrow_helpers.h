#pragma once
// Stage objects that pass the player's shot on. A helper bowman, touched by an arrow, hides,
// and 0.05 s later shoots a new arrow (or two) the way it faces at that moment, then goes; it
// may keep turning meanwhile. A teleport moves the player's bow to itself.
#include "level/swing_switch.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {
class Animator;
}

namespace tav {

class BowControl;

/// What the three helper kinds share; the kinds differ in where their arrows start, how many
/// they shoot and when they hide.
class ArrowHelperBase : public eng::Component, public SwingSwitch {
 public:
  static constexpr float kShotDelay = 0.05f;

  template <class V>
  void HelperFields(V& v) {
    v("rotate", rotate);
    v("speedRotate", speedRotate);
    v("fireForce", fireForce);
    v("templateArrow", templateArrow);
  }

  bool rotate = false;
  float speedRotate = 50;  // degrees per second, counter-clockwise
  float fireForce = 850;
  eng::TemplateRef templateArrow;

  [[nodiscard]] bool swings() const override { return rotate; }
  void SetSwings(bool on) override { rotate = on; }

  void Update() override;
  void OnMsgDamageByArrow();
  [[nodiscard]] bool triggered() const { return m_bTriggered; }

 protected:
  /// Where the next arrow starts and which way it points, in world terms.
  [[nodiscard]] virtual eng::Vec2 ShotPosition() const = 0;
  [[nodiscard]] virtual float ShotRotation() const = 0;
  [[nodiscard]] virtual int ArrowCount() const { return 1; }
  [[nodiscard]] virtual bool HidesAtOnce() const { return true; }
  void Hide();
  void Shoot();

 private:
  eng::Task coShoot();
  bool m_bTriggered = false;
};

/// Shoots from its own position along its own local rotation.
class ArrowHelper : public ArrowHelperBase {
  ENG_COMPONENT(ArrowHelper)

 public:
  template <class V>
  void Fields(V& v) {
    HelperFields(v);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &ArrowHelper::OnMsgDamageByArrow);
  }

 protected:
  [[nodiscard]] eng::Vec2 ShotPosition() const override;
  [[nodiscard]] float ShotRotation() const override;
};

/// Shoots from `transArrowPos`; hides as the wait starts.
class ArrowHelper1 : public ArrowHelperBase {
  ENG_COMPONENT(ArrowHelper1)

 public:
  template <class V>
  void Fields(V& v) {
    HelperFields(v);
    v("transArrowPos", transArrowPos);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &ArrowHelper1::OnMsgDamageByArrow);
  }
  eng::ObjectRef transArrowPos;

 protected:
  [[nodiscard]] eng::Vec2 ShotPosition() const override;
  [[nodiscard]] float ShotRotation() const override;
  [[nodiscard]] bool HidesAtOnce() const override { return false; }
};

/// Shoots two arrows from `transArrowPos`, the second turned about to fly the other way.
class ArrowHelper2 : public ArrowHelperBase {
  ENG_COMPONENT(ArrowHelper2)

 public:
  template <class V>
  void Fields(V& v) {
    HelperFields(v);
    v("transArrowPos", transArrowPos);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &ArrowHelper2::OnMsgDamageByArrow);
  }
  eng::ObjectRef transArrowPos;

 protected:
  [[nodiscard]] eng::Vec2 ShotPosition() const override;
  [[nodiscard]] float ShotRotation() const override;
  [[nodiscard]] int ArrowCount() const override { return 2; }
};

/// An arrow entering it moves the player's bow here; then it plays its effect and, a second
/// later, goes out.
class ArrowTeleport : public eng::Component {
  ENG_COMPONENT(ArrowTeleport)

 public:
  static constexpr float kGoneAfter = 1.0f;

  template <class V>
  void Fields(V& v) {
    v("anim", anim);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &ArrowTeleport::OnMsgDamageByArrow);
    m("OnInvokeDestroy", &ArrowTeleport::OnInvokeDestroy);
  }

  eng::Ref<eng::Animator> anim;

  void Start() override;
  void OnMsgDamageByArrow();
  void OnInvokeDestroy();

 private:
  eng::Ref<BowControl> m_Bow;
  bool m_bUsed = false;
};

}  // namespace tav
