#pragma once
// The one projectile of the game. A copy of the arrow template rests as a kinematic body until
// Fire; then it flies with its nose along its velocity, cuts ropes (freeing their captive once
// per arrow), passes other trigger areas with a damage message, sticks into the first solid it
// hits and reports its stop, once, through ActionArrowStopped.
//
// Stop values: -1 when it touched nothing (or missed a target board by 1 unit or more in x);
// the signed height of the tip over the board's centre for an object named "TargetCollider";
// else the arrow's own world x.
#include <string>

#include "frame/e_sound.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"

namespace eng {
class Rigidbody2D;
}

namespace tav {

class Arrow : public eng::Component {
  ENG_COMPONENT(Arrow)

 public:
  struct cSound {
    eSound eSoundShot = eSound::ARROW_SHOT;
    eSound eSoundRope = eSound::ARROW_ROPE;
    eSound eSoundDefault = eSound::ARROW_DEFAULT;
    eSound eSoundTeleport = eSound::ARROW_TELEPORT;
    eSound eSoundFruit = eSound::ARROW_FRUIT;  // played by the fruit itself
    // What sticking into each kind of thing sounds like; eSoundDefault covers the rest.
    eSound eSoundWood = eSound::ARROW_WOOD;
    eSound eSoundStone = eSound::ARROW_STONE;
    eSound eSoundCreature = eSound::ARROW_CREATURE;  // under the creature's or captive's own voice
    template <class V>
    void Fields(V& v) {
      v("eSoundShot", eSoundShot);
      v("eSoundRope", eSoundRope);
      v("eSoundDefault", eSoundDefault);
      v("eSoundTeleport", eSoundTeleport);
      v("eSoundFruit", eSoundFruit);
      v("eSoundWood", eSoundWood);
      v("eSoundStone", eSoundStone);
      v("eSoundCreature", eSoundCreature);
    }
  };
  struct cDebris {
    eng::ObjectRef objCreature, objGround, objStone, objWood;
    template <class V>
    void Fields(V& v) {
      v("objCreature", objCreature);
      v("objGround", objGround);
      v("objStone", objStone);
      v("objWood", objWood);
    }
  };

  /// Raised once per arrow when it sticks, leaves the play area or ends in a teleport.
  static inline eng::Event<float> ActionArrowStopped;

  template <class V>
  void Fields(V& v) {
    v("objHead", objHead);
    v("objTrailer", objTrailer);
    v("transHitPoint", transHitPoint);
    v("m_Sound", m_Sound);
    v("m_Debris", m_Debris);
  }

  eng::ObjectRef objHead;
  eng::ObjectRef objTrailer;
  eng::ObjectRef transHitPoint;
  cSound m_Sound;
  cDebris m_Debris;

  void Awake() override;
  void FixedUpdate() override;
  void OnTriggerEnter2D(eng::Collider2D* other) override;
  void OnCollisionEnter2D(const eng::Collision2D& collision) override;

  /// Launches along the arrow's own x axis with a force over the next physics step.
  void Fire(float fFireForce, bool bTrailer);
  void SendArrowStop();
  /// The value SendArrowStop would report now.
  [[nodiscard]] float StopValue() const;

  [[nodiscard]] bool IS_FLYING() const { return m_bFlying; }
  void IS_FLYING(bool on) { m_bFlying = on; }
  [[nodiscard]] float MAX_DISTANCE() const { return m_fMaxDistance; }
  void MAX_DISTANCE(float d) { m_fMaxDistance = d; }
  [[nodiscard]] eng::GameObject* lastTouched() const { return m_objTaget.Get(); }

 private:
  void Stick(eng::GameObject* other);
  void Touch(eng::GameObject* go);
  [[nodiscard]] eng::ObjectRef DebrisFor(const eng::GameObject& other) const;

  float m_fMaxDistance = 8;
  eng::Ref<eng::Rigidbody2D> m_Rigid2d;
  int m_nGirlID = 0;
  bool m_bFlying = false;
  eng::ObjectRef m_objTaget;
  // What was touched last, kept apart from the handle: a touched object may be gone by the
  // time the arrow stops, and the arrow still touched something.
  bool m_bTouched = false;
  std::string m_strTargetName;
};

}  // namespace tav
