/*
 * Moves the stage's creatures and answers the arrow, bomb and collision reports that reach them.
 * Walkers share one scheme: Awake turns m_Speed into a signed speed and Update hands it to Walk,
 * for some from the start and for others once m_bMove is set. The bird steers between two points
 * in FixedUpdate while a coroutine plays its call, until an arrow sets m_bDead and gravity takes
 * over. Invoked methods go by name, so those strings must match the ones in DeclareMethods.
 */
#include "stage/animals.h"

#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/ui/animator.h"
#include "stage/stage_util.h"

namespace tav {

namespace {

constexpr float kTurnWithin = 0.1f;  // a bird turns this close to its patrol point
constexpr float kBirdFallDelay = 0.1f;
constexpr float kCatRunDelayMax = 0.5f;

// A walker's signed speed: the parent's facing flips it, and scale 1 walks left.
float WalkSpeed(const eng::Component& c, float speed) {
  // A speed of 1.2 becomes -1.2 under a parent of x scale 1, or without a parent, and 1.2 under
  // -1. The size of the scale counts too: 2 doubles the speed.
  const eng::Transform* parent = c.transform().parent();
  const float facing = parent ? parent->localScale().x : 1.0f;
  return -(speed * facing);
}

void Walk(eng::Component& c, float speed) {
  c.transform().Translate({speed * eng::Time::deltaTime(), 0});
  // A body moved by its transform stays asleep otherwise, and sleeping bodies meet nothing.
  if (auto* rb = c.GetComponent<eng::Rigidbody2D>()) rb->WakeUp();
}

void SetRun(const eng::Ref<eng::Animator>& anim, bool on) {
  if (eng::Animator* a = anim.Get()) a->SetBool("Run", on);
}

// Local to the shared parent, so the result compares directly with the creature's own
// localPosition.
eng::Vec2 SiblingPosition(const eng::Component& c, const char* name, eng::Vec2 fallback) {
  const eng::Transform* parent = c.transform().parent();
  const eng::Transform* marker = parent ? parent->Find(name) : nullptr;
  return marker ? marker->localPosition() : fallback;
}

// Lands exactly on `to` when the rest fits in one step, so it never overshoots; the tiny-length
// test keeps the division away from zero.
eng::Vec2 MoveTowards(eng::Vec2 from, eng::Vec2 to, float maxStep) {
  const eng::Vec2 d = to - from;
  const float len = d.Length();
  if (len <= maxStep || len <= 1e-9f) return to;
  return from + d * (maxStep / len);
}

}  // namespace

// ---- Bird

void Bird::Awake() { m_call = StartCoroutine(coCall()); }

void Bird::FindPatrol() {
  // Looked up at the first step, not on waking: a copy's markers may not be placed yet then.
  if (m_bPatrolFound) return;
  // Set even when a marker is missing: that point is then the bird's own position at this moment,
  // for good.
  m_bPatrolFound = true;
  m_vPos1 = SiblingPosition(*this, "Pos1", transform().localPosition());
  m_vPos2 = SiblingPosition(*this, "Pos2", transform().localPosition());
}

void Bird::Start() { FindPatrol(); }

// The first call comes after 3 s; later ones are 3 + 12 to 3 + 20, so 15 to 23 s apart. Death is
// checked again after the wait, since the bird may be shot during it.
eng::Task Bird::coCall() {
  while (!m_bDead) {
    co_await eng::Wait(3.0f);
    if (m_bDead) co_return;
    stage::Play(eSoundLoop, 0.05f);
    co_await eng::Wait(eng::Random::Range(12.0f, 20.0f));
  }
}

void Bird::FixedUpdate() {
  if (m_bDead) return;
  FindPatrol();
  eng::Transform& t = transform();
  // At x scale 1 the goal is Pos2; arriving there sets -1, which makes Pos1 the goal of the next
  // step.
  const bool toSecond = t.localScale().x > 0;
  const eng::Vec2 goal = toSecond ? m_vPos2 : m_vPos1;
  const eng::Vec2 p = MoveTowards(t.localPosition(), goal, fSpeed * eng::Time::fixedDeltaTime());
  t.localPosition(p);
  // The sign of the x scale is both the facing and the target.
  if (eng::Vec2::Distance(p, goal) < kTurnWithin) t.localScale({toSecond ? -1.0f : 1.0f, 1});
}

void Bird::OnMsgDamageByArrow(eng::GameObject* arrow) {
  if (m_bDead) return;
  StopCoroutine(m_call);
  SoundManager::instance()->StopSound(eSoundLoop);
  stage::Play(eSoundDead);
  // From here FixedUpdate leaves the transform alone; otherwise the patrol would pull against the
  // fall.
  m_bDead = true;
  if (auto* circle = GetComponent<eng::CircleCollider2D>()) circle->enabled(false);
  if (eng::Animator* a = stage::FindAnimator(*this)) a->enabled(false);
  stage::HangArrow(arrow, trnasArrowRoot);
  StartCoroutine(coFall());
}

eng::Task Bird::coFall() {
  co_await eng::Wait(kBirdFallDelay);
  if (auto* rb = GetComponent<eng::Rigidbody2D>()) {
    rb->gravityScale(1);
    rb->WakeUp();
  }
  enabled(false);
}

// ---- Bat

void Bat::Burst() {
  stage::SetActive(objBody, false);
  stage::SetActive(objFx, true);
  stage::Play(eSoundDead);
}

void Bat::OnMsgDamageByArrow(eng::GameObject* arrow) {
  Burst();
  stage::HangArrow(arrow, trnasArrowRoot);
}

void Bat::OnMsgDamageByBomb() { Burst(); }

// ---- Cat

void Cat::Awake() {
  // Overwrites the field with its signed value, so this must run once: a second pass under a
  // parent of scale 1 would turn -1 back into 1.
  m_Speed = WalkSpeed(*this, m_Speed);
  // Only the run animation waits; Update walks the cat meanwhile. The random delay keeps cats that
  // wake together from stepping alike.
  Invoke("OnInvokeRun", eng::Random::Range(0.0f, kCatRunDelayMax));
}

void Cat::Update() { Walk(*this, m_Speed); }

void Cat::OnInvokeRun() { SetRun(anim, true); }

void Cat::OnMsgDamageByArrow(eng::GameObject* arrow) {
  stage::Play(eSoundHit);
  stage::HangArrow(arrow, trnasArrowRoot);
}

// ---- Sheep

void Sheep::Awake() { m_Speed = WalkSpeed(*this, m_Speed); }

void Sheep::Update() {
  if (m_bMove) Walk(*this, m_Speed);
}

void Sheep::Run() {
  m_bMove = true;
  SetRun(anim, true);
}

void Sheep::OnMsgDamageByArrow(eng::GameObject* arrow) {
  stage::HangArrow(arrow, trnasArrowRoot);
  stage::Play(eSoundHit);
  Run();
}

void Sheep::OnCollisionEnter2D(const eng::Collision2D& collision) {
  // A sheep already on the move ignores bumps, so running in a flock does not repeat the cry.
  if (m_bMove) return;
  const eng::GameObject* other = collision.gameObject();
  // The tag is the whole test: whether the other animal is moving is not looked at.
  if (!other || !other->CompareTag("Animal")) return;
  stage::Play(eSoundHit);
  Run();
}

// ---- Cow

void Cow::Awake() { m_Speed = WalkSpeed(*this, m_Speed); }

void Cow::Update() {
  if (m_bMove) Walk(*this, m_Speed);
}

void Cow::OnMsgDamageByArrow() {
  stage::Play(eSoundHit);
  m_bMove = true;
  SetRun(anim, true);
  if (eng::Transform* hint = transform().Find("Tutorial")) hint->gameObject()->SetActive(false);
}

// ---- Cow2

void Cow2::Awake() {
  m_fHp = 1;
  m_Speed = WalkSpeed(*this, m_Speed);
}

void Cow2::Update() {
  if (!m_bDead) Walk(*this, m_Speed);
}

void Cow2::OnMsgDamageByArrow() {
  stage::Play(eSoundHit);
  if (eng::Animator* a = anim.Get()) a->SetTrigger("Hit");
  // The first arrow takes the bar from 1 to 0.95. The clamp keeps the value, used as the fill's x
  // scale, from going negative and mirroring the bar.
  m_fHp = eng::mathf::Clamp(m_fHp - kArrowDamage, 0.0f, 1.0f);
  if (eng::GameObject* fill = TimerBar.Get()) fill->transform().localScale({m_fHp, 1});
  if (m_fHp > 0) return;
  m_bDead = true;
  if (eng::Animator* a = anim.Get()) a->SetTrigger("Dead");
  MsgBox::instance()->ShowMsgBox("COW DEAD", MsgType::MB_OK);
}

ENG_REGISTER_COMPONENT(Bird);
ENG_REGISTER_COMPONENT(Bat);
ENG_REGISTER_COMPONENT(Cat);
ENG_REGISTER_COMPONENT(Sheep);
ENG_REGISTER_COMPONENT(Cow);
ENG_REGISTER_COMPONENT(Cow2);

}  // namespace tav
