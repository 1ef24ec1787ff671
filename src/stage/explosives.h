#pragma once
#include <vector>
// Things that blow up, break or throw: the thrown bomb, the resting dynamite, the two growing
// blast areas their effects carry, the box that breaks in a damaging blast, and the cannon and
// catapult launchers.
//
// A blast pushes every body that enters its circle while it grows, through the physics world:
// force = (body - centre) × explosionForce, scaled by (explodeX, explodeY), for one step, so
// the push grows with the distance from the centre.
#include <string>

#include "frame/e_sound.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace eng {
class Animator;
class CircleCollider2D;
class Rigidbody2D;
}  // namespace eng

namespace tav {

/// Explodes on an arrow (which it removes) or on a contact at relative speed 5 or more.
class BombContact {
 public:
  static constexpr float kExplodeSpeed = 5.0f;
  /// True when the contact sets the bomb off; an arrow in it is destroyed.
  static bool Detonates(const eng::Collision2D& collision);
};

/// Thrown by a launcher, which sends "SetForce" right after making it.
class Bomb : public eng::Component {
  ENG_COMPONENT(Bomb)

 public:
  template <class V>
  void Fields(V& v) {
    v("prefExplosionFX", prefExplosionFX);
    v("rigid2d", rigid2d);
    v("eSoundFire", eSoundFire);
    v("eSoundExplode", eSoundExplode);
    v("s_fFireForce", s_fFireForce);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("SetForce", &Bomb::SetForce);
  }

  eng::TemplateRef prefExplosionFX;
  eng::Ref<eng::Rigidbody2D> rigid2d;
  eSound eSoundFire = eSound::ARROW_SHOT;
  eSound eSoundExplode = eSound::EXPLODE;
  float s_fFireForce = 0;

  void Start() override;
  void Update() override;
  void OnCollisionEnter2D(const eng::Collision2D& collision) override;

  void SetForce(float fFireForce) { s_fFireForce = fFireForce; }
  void Damage();
  [[nodiscard]] bool firing() const { return m_bFiring; }

 private:
  bool m_bFiring = false;
  bool m_bExploded = false;
};

/// Resting dynamite: the bomb's contact rule and explosion, and it never moves by itself.
class TNTBomb : public eng::Component {
  ENG_COMPONENT(TNTBomb)

 public:
  template <class V>
  void Fields(V& v) {
    v("eSoundExplode", eSoundExplode);
    v("ExplosionFX", ExplosionFX);
  }

  eSound eSoundExplode = eSound::EXPLODE;
  eng::TemplateRef ExplosionFX;

  void OnCollisionEnter2D(const eng::Collision2D& collision) override;
  void Damage();

 private:
  bool m_bExploded = false;
};

/// The growing circle shared by both blast kinds.
class ExplosionArea : public eng::Component {
 public:
  template <class V>
  void AreaFields(V& v) {
    v("explosionTimer", explosionTimer);
    v("explosionRate", explosionRate);
    v("explosionSize", explosionSize);
    v("explosionForce", explosionForce);
    v("current_radius", current_radius);
    v("explodeY", explodeY);
    v("explodeX", explodeX);
  }

  float explosionTimer = 0;  // seconds before it goes off
  float explosionRate = 1;   // radius added per physics step
  float explosionSize = 2;   // radius at which it stops growing
  float explosionForce = 700;
  float current_radius = 0;
  float explodeY = 2;
  float explodeX = 2;

  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnTriggerEnter2D(eng::Collider2D* other) override;

  [[nodiscard]] bool exploded() const { return m_bExploded; }
  [[nodiscard]] eng::CircleCollider2D* circle() const;

 protected:
  /// What a blast of this kind does to a body in its circle: push it, message it, or both.
  virtual void Reach(eng::GameObject& other, eng::Rigidbody2D& body) = 0;
  void Push(eng::Rigidbody2D& body) const;

 private:
  bool m_bExploded = false;
  bool m_bGrown = false;
  eng::Ref<eng::CircleCollider2D> m_circle;
};

/// A bomb's blast: bursts bats, pushes everything else.
class Explosion2D : public ExplosionArea {
  ENG_COMPONENT(Explosion2D)

 public:
  Explosion2D() { explosionTimer = 0.1f; }
  template <class V>
  void Fields(V& v) {
    AreaFields(v);
  }

 protected:
  void Reach(eng::GameObject& other, eng::Rigidbody2D& body) override;
};

/// A damaging blast: pushes everything and damages animals and breakables.
class Explosion2D_Damage : public ExplosionArea {
  ENG_COMPONENT(Explosion2D_Damage)

 public:
  template <class V>
  void Fields(V& v) {
    AreaFields(v);
  }

 protected:
  void Reach(eng::GameObject& other, eng::Rigidbody2D& body) override;
};

/// Breaks into its pieces in a damaging blast.
class BreakableBox : public eng::Component {
  ENG_COMPONENT(BreakableBox)

 public:
  template <class V>
  void Fields(V& v) {
    v("templateProb", templateProb);
    v("eSoundExplode", eSoundExplode);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByExplore", &BreakableBox::OnMsgDamageByExplore);
  }

  eng::TemplateRef templateProb;
  eSound eSoundExplode = eSound::EXPLODE;

  void OnMsgDamageByExplore();

 private:
  bool m_bBroken = false;
};

/// Turns its barrel a little at random and shoots a copy of a template from the muzzle.
class CannonControl : public eng::Component {
  ENG_COMPONENT(CannonControl)

 public:
  template <class V>
  void Fields(V& v) {
    v("m_ForceMin", m_ForceMin);
    v("m_ForceMax", m_ForceMax);
    v("transBody", transBody);
    v("m_objGunBarrel", m_objGunBarrel);
  }

  int m_ForceMin = 400;
  int m_ForceMax = 600;           // excluded
  eng::ObjectRef transBody;       // the barrel that turns
  eng::ObjectRef m_objGunBarrel;  // the muzzle point
  float m_fAngle = 0;             // the barrel's base angle, read at start

  void Start() override;
  /// The copy made, or null when the template cannot be made.
  eng::GameObject* Fire(const eng::TemplateRef& tpl);
};

/// Throws copies of a template from its release point; its owner calls StartFire for the
/// throwing motion and Fire 0.8 s later for each thing thrown.
class CatapultControl : public eng::Component {
  ENG_COMPONENT(CatapultControl)

 public:
  static constexpr float kFireDelay = 0.8f;

  template <class V>
  void Fields(V& v) {
    v("m_ForceMin", m_ForceMin);
    v("m_ForceMax", m_ForceMax);
    v("m_Angle", m_Angle);
    v("m_aninator", m_aninator);
    v("m_objGunBarrel", m_objGunBarrel);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnTrigerFire", &CatapultControl::OnTrigerFire);
  }

  int m_ForceMin = 250;
  int m_ForceMax = 600;  // excluded
  int m_Angle = 60;
  eng::Ref<eng::Animator> m_aninator;
  eng::ObjectRef m_objGunBarrel;

  void StartFire();
  eng::GameObject* Fire(const eng::TemplateRef& tpl);
  /// Called by the throwing motion's content; the owner of the catapult does the firing.
  void OnTrigerFire() {}

  /// A launcher game's volley: every catapult swings, and `owner` hears "OnInvokeFire" when
  /// they let go (kFireDelay later).
  static void SwingAll(const std::vector<eng::Ref<CatapultControl>>& all, eng::Component& owner);
  /// The catapults of the list that are still there.
  [[nodiscard]] static std::vector<CatapultControl*> Live(const std::vector<eng::Ref<CatapultControl>>& all);
};

/// Stage content: an arrow on this object sets off a launcher (the cannon, or the catapult's
/// throw and, 0.8 s later, its release) with `template`. Once, or again after `reload` seconds.
class LauncherTrigger : public eng::Component {
  ENG_COMPONENT(LauncherTrigger)

 public:
  template <class V>
  void Fields(V& v) {
    v("cannon", cannon);
    v("catapult", catapult);
    v("templateShot", templateShot);
    v("reload", reload);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &LauncherTrigger::OnMsgDamageByArrow);
    m("OnInvokeRelease", &LauncherTrigger::OnInvokeRelease);
  }

  eng::Ref<CannonControl> cannon;
  eng::Ref<CatapultControl> catapult;
  eng::TemplateRef templateShot;
  float reload = -1;  // seconds; negative: fires once

  void OnMsgDamageByArrow();
  void OnInvokeRelease();
  /// Fired at least once.
  [[nodiscard]] bool used() const { return m_bUsed; }
  /// A catapult's throw started and its release is still to come.
  [[nodiscard]] bool releasePending() const { return m_nPendingReleases > 0; }

 private:
  double m_dReadyAt = 0;
  bool m_bUsed = false;
  int m_nPendingReleases = 0;
};

/// Removes its object after `seconds` (effects, broken pieces).
class StageLifetime : public eng::Component {
  ENG_COMPONENT(StageLifetime)

 public:
  template <class V>
  void Fields(V& v) {
    v("seconds", seconds);
  }
  float seconds = 1;
  void Start() override;
};

}  // namespace tav
