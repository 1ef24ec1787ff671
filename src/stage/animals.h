#pragma once
// Creatures: stage life that reacts to arrows and explosions and never decides a stage. Those
// tagged "Animal" receive the arrow object with "OnMsgDamageByArrow" and, where they take it,
// hang it on their arrow-root child so that it moves with them.
//
// Walking creatures (cat, sheep, cows) walk along world x; their parent's facing picks the
// way: a parent with x scale 1 walks them left, -1 right.

#include "frame/e_sound.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {
class Animator;
}

namespace tav {

/// Patrols between its siblings "Pos1" and "Pos2"; shot, it falls.
class Bird : public eng::Component {
  ENG_COMPONENT(Bird)

 public:
  template <class V>
  void Fields(V& v) {
    v("fSpeed", fSpeed);
    v("trnasArrowRoot", trnasArrowRoot);
    v("eSoundLoop", eSoundLoop);
    v("eSoundDead", eSoundDead);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Bird::OnMsgDamageByArrow);
  }

  float fSpeed = 1;  // units per second
  eng::ObjectRef trnasArrowRoot;
  eSound eSoundLoop = eSound::ENV_BIRD_LOOP;
  eSound eSoundDead = eSound::ENV_BIRD_DEAD;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void OnMsgDamageByArrow(eng::GameObject* arrow);

  [[nodiscard]] bool dead() const { return m_bDead; }
  [[nodiscard]] eng::Vec2 vPos1() const { return m_vPos1; }
  [[nodiscard]] eng::Vec2 vPos2() const { return m_vPos2; }

 private:
  eng::Task coCall();
  eng::Task coFall();
  void FindPatrol();

  bool m_bDead = false;
  bool m_bPatrolFound = false;
  eng::Vec2 m_vPos1, m_vPos2;
  eng::RoutineHandle m_call;
};

/// Bursts when shot or caught in a bomb's blast.
class Bat : public eng::Component {
  ENG_COMPONENT(Bat)

 public:
  template <class V>
  void Fields(V& v) {
    v("trnasArrowRoot", trnasArrowRoot);
    v("objBody", objBody);
    v("objFx", objFx);
    v("eSoundDead", eSoundDead);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Bat::OnMsgDamageByArrow);
    m("OnMsgDamageByBomb", &Bat::OnMsgDamageByBomb);
  }

  eng::ObjectRef trnasArrowRoot;
  eng::ObjectRef objBody;
  eng::ObjectRef objFx;
  eSound eSoundDead = eSound::ENV_BIRD_DEAD;

  void OnMsgDamageByArrow(eng::GameObject* arrow);
  void OnMsgDamageByBomb();

 private:
  void Burst();
};

/// Walks from the start; an arrow only makes it cry out.
class Cat : public eng::Component {
  ENG_COMPONENT(Cat)

 public:
  template <class V>
  void Fields(V& v) {
    v("eSoundHit", eSoundHit);
    v("trnasArrowRoot", trnasArrowRoot);
    v("anim", anim);
    v("m_Speed", m_Speed);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Cat::OnMsgDamageByArrow);
    m("OnInvokeRun", &Cat::OnInvokeRun);
  }

  eSound eSoundHit = eSound::ENV_SHEEP_HIT;
  eng::ObjectRef trnasArrowRoot;
  eng::Ref<eng::Animator> anim;
  float m_Speed = 1;  // units per second; signed by the parent's facing at start

  void Awake() override;
  void Update() override;
  void OnMsgDamageByArrow(eng::GameObject* arrow);
  void OnInvokeRun();
};

/// Grazes until an arrow or a running animal bumps it; then it runs.
class Sheep : public eng::Component {
  ENG_COMPONENT(Sheep)

 public:
  template <class V>
  void Fields(V& v) {
    v("eSoundHit", eSoundHit);
    v("trnasArrowRoot", trnasArrowRoot);
    v("m_bMove", m_bMove);
    v("anim", anim);
    v("m_Speed", m_Speed);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Sheep::OnMsgDamageByArrow);
  }

  eSound eSoundHit = eSound::ENV_SHEEP_HIT;
  eng::ObjectRef trnasArrowRoot;
  bool m_bMove = false;
  eng::Ref<eng::Animator> anim;
  float m_Speed = 1.2f;

  void Awake() override;
  void Update() override;
  void OnCollisionEnter2D(const eng::Collision2D& collision) override;
  void OnMsgDamageByArrow(eng::GameObject* arrow);

 private:
  void Run();
};

/// Grazes until an arrow hits it; then it runs. It does not take the arrow.
class Cow : public eng::Component {
  ENG_COMPONENT(Cow)

 public:
  template <class V>
  void Fields(V& v) {
    v("eSoundHit", eSoundHit);
    v("m_Speed", m_Speed);
    v("m_bMove", m_bMove);
    v("anim", anim);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Cow::OnMsgDamageByArrow);
  }

  eSound eSoundHit = eSound::ENV_COW_HIT;
  float m_Speed = 1.2f;
  bool m_bMove = false;
  eng::Ref<eng::Animator> anim;

  void Awake() override;
  void Update() override;
  void OnMsgDamageByArrow();
};

/// Walks with a health bar; every arrow costs 0.05, and at none it drops.
class Cow2 : public eng::Component {
  ENG_COMPONENT(Cow2)

 public:
  static constexpr float kArrowDamage = 0.05f;

  template <class V>
  void Fields(V& v) {
    v("eSoundHit", eSoundHit);
    v("TimerBar", TimerBar);
    v("m_Speed", m_Speed);
    v("anim", anim);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgDamageByArrow", &Cow2::OnMsgDamageByArrow);
  }

  eSound eSoundHit = eSound::ENV_COW_HIT;
  eng::ObjectRef TimerBar;  // the health bar's fill
  float m_Speed = 1;
  eng::Ref<eng::Animator> anim;

  void Awake() override;
  void Update() override;
  void OnMsgDamageByArrow();

  [[nodiscard]] float HP() const { return m_fHp; }
  void HP(float hp) { m_fHp = hp; }
  [[nodiscard]] bool dead() const { return m_bDead; }

 private:
  float m_fHp = 1;
  bool m_bDead = false;
};

}  // namespace tav
