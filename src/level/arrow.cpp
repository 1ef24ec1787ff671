/*
 * Carries an arrow from launch to its stop report. Fire sets the body moving, FixedUpdate turns
 * the arrow along its path and ends flights that leave the field, and the physics callbacks handle
 * what it meets. Triggers such as ropes let it fly on, except a teleport, which destroys it; a
 * solid hit makes it stick. The ways a flight ends clear m_bFlying and raise ActionArrowStopped
 * with a value worked out from the last object touched.
 */
#include "level/arrow.h"

#include <cmath>

#include "frame/sound_manager.h"
#include "level/victim.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/transform.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody2d.h"

namespace tav {

namespace {

constexpr float kDefaultMaxDistance = 8;
constexpr float kFloorY = -5;
// A board hit counts only this close to the board's centre in x.
constexpr float kTargetReachX = 1;
// The thwap into a body sits under the creature's or captive's own cry.
constexpr float kCreatureHitVolume = 0.6f;

void Play(eSound id) { SoundManager::instance()->PlaySound(id, 1.0f); }

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

// Accepts null and returns null at the top of the hierarchy, so calls can be nested to climb
// several levels.
eng::GameObject* ParentOf(const eng::GameObject* go) {
  eng::Transform* p = go ? go->transform().parent() : nullptr;
  return p ? p->gameObject() : nullptr;
}

}  // namespace

void Arrow::Awake() {
  m_Rigid2d = eng::Ref<eng::Rigidbody2D>(GetComponent<eng::Rigidbody2D>());
  m_fMaxDistance = kDefaultMaxDistance;
}

void Arrow::Fire(float fFireForce, bool bTrailer) {
  eng::Rigidbody2D* rb = m_Rigid2d.Get();
  ENG_FAIL_COND_MSG(!rb, "the arrow has no Rigidbody2D to fly with; check the arrow template");
  // Forces act only on a dynamic body, so the type is switched before the launch force is added.
  rb->bodyType(eng::RigidbodyType2D::Dynamic);
  // Taken from the transform: the copy was placed this frame and its body has not stepped yet.
  rb->AddForce(eng::Vec2{fFireForce, 0}.Rotated(transform().rotation()), eng::ForceMode2D::Force);
  Play(m_Sound.eSoundShot);
  m_bFlying = true;
  SetActive(objTrailer, bTrailer);
}

void Arrow::FixedUpdate() {
  if (!m_bFlying) return;
  if (eng::Rigidbody2D* rb = m_Rigid2d.Get()) {
    const eng::Vec2 v = rb->velocity();
    // Before the first step the launch force has not acted yet: keep the launch angle.
    if (v.LengthSquared() > 1e-8f) transform().rotation(v.AngleDeg());
  }
  const eng::Vec2 p = transform().position();
  // There is no upper limit: an arrow shot high is left to fall back. With the default distance it
  // is lost beyond x = -8 or 8, or below y = -5.
  if (p.x < -m_fMaxDistance || p.x > m_fMaxDistance || p.y < kFloorY) {
    m_bFlying = false;
    // The report goes out before Destroy because StopValue may read the arrow's position.
    SendArrowStop();
    eng::Destroy(gameObject());
  }
}

void Arrow::Touch(eng::GameObject* go) {
  m_objTaget = eng::ObjectRef(go);
  m_bTouched = true;
  m_strTargetName = go->name();
}

void Arrow::OnTriggerEnter2D(eng::Collider2D* other) {
  eng::GameObject* go = other ? other->gameObject() : nullptr;
  // An arrow already marked for destruction can still get callbacks, and these must not count as
  // new hits.
  if (!go || gameObject()->destroyPending()) return;
  Touch(go);
  if (go->CompareTag("Rope")) {
    eng::GameObject* girl = ParentOf(go);
    // The id belongs to the rope's parent, so several rope pieces under one captive count as the
    // same captive. A rope without a parent skips both checks and is simply cut.
    const int id = girl ? static_cast<int>(girl->handleId().uid) : 0;
    if (girl && id == m_nGirlID) return;  // one arrow frees a captive once
    // A dead captive is not freed, and her rope holds so that one more try can still free her.
    if (const Victim* captive = girl ? girl->GetComponent<Victim>() : nullptr; captive && !captive->alive()) return;
    m_nGirlID = id;
    Play(m_Sound.eSoundRope);
    if (girl) girl->SendMessage("OnMsgRescued");
    if (auto* joint = go->GetComponent<eng::HingeJoint2D>()) joint->enabled(false);
    // m_bFlying stays set, so the arrow flies on after cutting the rope and can still hit
    // something else.
    return;
  }
  go->SendMessage("OnMsgDamageByArrow");
  if (go->CompareTag("Teleport")) {
    Play(m_Sound.eSoundTeleport);
    m_bFlying = false;
    SendArrowStop();
    eng::Destroy(gameObject());
  }
}

void Arrow::OnCollisionEnter2D(const eng::Collision2D& collision) {
  // Only the first solid hit counts; contacts after the arrow has stuck are ignored.
  if (!m_bFlying) return;
  eng::GameObject* other = collision.gameObject();
  if (!other) return;
  if (eng::Rigidbody2D* rb = m_Rigid2d.Get()) {
    // The body is stopped and its box collider switched off before Stick, so the arrow no longer
    // moves by physics when it is attached to what it struck.
    rb->Sleep();
    rb->isKinematic(true);
    if (other->isStatic()) rb->bodyType(eng::RigidbodyType2D::Static);
  }
  if (auto* box = GetComponent<eng::BoxCollider2D>()) box->enabled(false);
  Touch(other);
  Stick(other);
  SetActive(objHead, false);
  SetActive(DebrisFor(*other), true);
  m_bFlying = false;
  SendArrowStop();
}

void Arrow::Stick(eng::GameObject* other) {
  if (other->CompareTag("Animal")) {
    SoundManager::instance()->PlaySound(m_Sound.eSoundCreature, kCreatureHitVolume);
    // The creature decides what becomes of the arrow (it may carry it off).
    other->SendMessage("OnMsgDamageByArrow", gameObject());
    // Returns before the SetParent below, leaving the creature to attach the arrow or not.
    return;
  }
  if (other->CompareTag("Girl")) {
    SoundManager::instance()->PlaySound(m_Sound.eSoundCreature, kCreatureHitVolume);
    // The struck part sits two levels below the captive, so the damage message goes to its
    // grandparent.
    if (eng::GameObject* captive = ParentOf(ParentOf(other))) captive->SendMessage("OnMsgDamageByArrow");
  } else {
    other->SendMessage("OnMsgDamageByArrow");
    Play(other->CompareTag("Wood")    ? m_Sound.eSoundWood
         : other->CompareTag("Stone") ? m_Sound.eSoundStone
                                      : m_Sound.eSoundDefault);
  }
  transform().SetParent(&other->transform());
}

eng::ObjectRef Arrow::DebrisFor(const eng::GameObject& other) const {
  if (other.CompareTag("Girl") || other.CompareTag("Animal")) return m_Debris.objCreature;
  if (other.CompareTag("Wood")) return m_Debris.objWood;
  if (other.CompareTag("Stone")) return m_Debris.objStone;
  if (other.CompareTag("Ground")) return m_Debris.objGround;
  // Other tags give an empty reference, for which SetActive does nothing.
  return {};
}

// For a target board the value is the tip's height relative to the centre: a tip at (5.3, 1.4) and
// a centre at (5, 1) give 0.4, while a tip at x = 6.2 is too far off and gives -1. After touching
// anything else it is the arrow's own x position, and -1 if nothing was touched.
float Arrow::StopValue() const {
  if (!m_bTouched) return -1;
  if (m_strTargetName == "TargetCollider") {
    const eng::GameObject* target = m_objTaget.Get();
    if (!target) return -1;
    const eng::GameObject* tipObject = transHitPoint.Get();
    const eng::Vec2 tip = tipObject ? tipObject->transform().position() : transform().position();
    const eng::Vec2 centre = target->transform().position();
    return std::fabs(tip.x - centre.x) < kTargetReachX ? tip.y - centre.y : -1.0f;
  }
  return transform().position().x;
}

void Arrow::SendArrowStop() { ActionArrowStopped.Raise(StopValue()); }

ENG_REGISTER_COMPONENT(Arrow);

}  // namespace tav
