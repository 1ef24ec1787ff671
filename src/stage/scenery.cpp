/*
 * Runs the targets and scenery that move on a stage. A thrown target is pushed once in Start,
 * checks on each Update whether it has left the throw area, and when hit goes through Break, which
 * swaps its look, raises the hit event and schedules its removal. Fruit is hit by a message and a
 * balloon by a trigger, each behind a flag that lets a single hit count. Water, windmills and
 * clouds work on their own.
 */
#include "stage/scenery.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "stage/stage_util.h"

namespace tav {

namespace {
constexpr float kSplashVolume = 0.3f;
constexpr float kTargetGoneAfter = 2.0f;
}  // namespace

// ---- Thrown targets

void ThrownTarget::Start() {
  auto* rb = GetComponent<eng::Rigidbody2D>();
  m_rigid = eng::Ref<eng::Rigidbody2D>(rb);
  if (!rb) return;
  rb->bodyType(eng::RigidbodyType2D::Dynamic);
  // The push follows the object's own rotation: turned to 90 degrees, a force of 300 becomes (0,
  // 300). The force is read only here, so SetForce has to come before Start.
  rb->AddForce(eng::Vec2{s_fFireForce, 0}.Rotated(transform().rotation()), eng::ForceMode2D::Force);
}

void ThrownTarget::Update() {
  if (stage::OutOfThrowArea(transform())) eng::Destroy(gameObject());
}

void ThrownTarget::OnInvokeDestroy() { eng::Destroy(gameObject()); }

void ThrownTarget::Break(eng::Event<int, eng::Vec2>& report, const char* what, int kind, const eng::ObjectRef& mesh,
                         const eng::ObjectRef& cut) {
  stage::SetActive(mesh, false);
  stage::SetActive(cut, true);
  const eng::Vec2 at = transform().position();
  if (report.subscriberCount() == 0)
    eng::log::warn("# {} '{}' hit with no game to score it; ignored", what, gameObject()->path());
  else
    report.Raise(kind, at);
  // The delay leaves the broken look on screen; Update still runs meanwhile and may destroy the
  // object sooner if it leaves the throw area.
  Invoke("OnInvokeDestroy", kTargetGoneAfter);
}

// ---- Fruit

void Fruit::OnMsgDamageByArrow() {
  if (m_bCut) return;
  m_bCut = true;
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->enabled(false);
  stage::Play(eSound::ARROW_FRUIT);
  Break(ActionHit, "fruit", static_cast<int>(m_eType), objMesh, objCutting);
}

// ---- Balloon

void Balloon::Start() {
  ThrownTarget::Start();
  // Until this is set, arrows touching the balloon are ignored.
  m_bFiring = true;
}

void Balloon::OnTriggerEnter2D(eng::Collider2D* other) {
  if (!m_bFiring || !other || !other->gameObject()->CompareTag("Arrow")) return;
  m_bFiring = false;  // once, even for two arrows in one step
  stage::Play(eSoundExplode);
  Break(ActionHit, "balloon", static_cast<int>(m_eType), objMesh, objCutting);
}

// ---- Water

void Water::OnTriggerEnter2D(eng::Collider2D* other) {
  if (!other) return;
  const eng::Vec2 local = other->gameObject()->transform().localPosition();
  eng::GameObject* fx = eng::Instantiate(templateEffect, local, 0.0f, stage::StageDataTransform());
  // The faller's local position becomes the splash's local position, so the two spots match when
  // both parents share the same frame.
  if (fx) fx->transform().localPosition(local);
  stage::Play(eSound::ENV_WATER_SPLASH, kSplashVolume);
}

// ---- WindMill

void WindMill::Start() {
  // The sign is flipped in the field itself: 40 becomes -40 without DirectRight.
  if (!DirectRight) speed = -speed;
  transform().localRotation(0);
}

void WindMill::Update() { transform().Rotate(speed * eng::Time::deltaTime()); }

// ---- Cloud

void Cloud::Start() { m_Speed = -eng::Random::Range(speedMin, speedMax); }

void Cloud::Update() { transform().Translate({m_Speed * eng::Time::deltaTime(), 0}); }

// Only x jumps; the cloud keeps its height and its speed.
void Cloud::OnBecameInvisible() {
  const eng::Vec2 p = transform().position();
  transform().position({kReturnX, p.y});
}

ENG_REGISTER_COMPONENT(Fruit);
ENG_REGISTER_COMPONENT(Balloon);
ENG_REGISTER_COMPONENT(Water);
ENG_REGISTER_COMPONENT(WindMill);
ENG_REGISTER_COMPONENT(Cloud);

}  // namespace tav
