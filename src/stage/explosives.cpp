/*
 * Runs bombs, their blasts and the launchers that throw things. A launcher copies a template and
 * sends it a force; Bomb applies that force in Start, and a hard enough contact or an arrow makes
 * it spawn its effect and destroy itself. An ExplosionArea waits out its timer in Update, widens
 * its circle in FixedUpdate and passes bodies that enter to the subclass's Reach. Flags such as
 * m_bExploded and m_bBroken are set before anything else happens, so a second report in the same
 * step does nothing.
 */
#include "stage/explosives.h"

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_types.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"
#include "stage/stage_util.h"

namespace tav {

namespace {

constexpr int kCannonSpreadMin = -5, kCannonSpreadMax = 5;        // degrees, upper excluded
constexpr int kCatapultSpreadMin = -10, kCatapultSpreadMax = 10;  // degrees, upper excluded

void HideSprites(eng::GameObject& go) {
  for (eng::SpriteRenderer* r : go.GetComponentsInChildren<eng::SpriteRenderer>()) r->enabled(false);
}

// Copies a launched thing and hands it its force.
eng::GameObject* Launch(const eng::TemplateRef& tpl, eng::Vec2 at, float rotation, int force) {
  eng::GameObject* go = eng::Instantiate(tpl, at, rotation, stage::StageDataTransform());
  if (!go) {
    eng::log::warn("# launcher: the template '{}' could not be made", tpl.name());
    return nullptr;
  }
  // Must reach the copy before its Start runs: Bomb::Start reads the force once, and a later value
  // would change nothing.
  go->SendMessage("SetForce", force);
  return go;
}

}  // namespace

bool BombContact::Detonates(const eng::Collision2D& collision) {
  eng::GameObject* other = collision.gameObject();
  // An arrow counts at whatever speed it comes, so this goes before the speed test.
  if (other && other->CompareTag("Arrow")) {
    eng::Destroy(other);
    return true;
  }
  return collision.relativeSpeed() >= kExplodeSpeed;
}

// ---- Bomb

void Bomb::Start() {
  eng::Rigidbody2D* rb = rigid2d.Get();
  if (!rb) rb = GetComponent<eng::Rigidbody2D>();
  rigid2d = eng::Ref<eng::Rigidbody2D>(rb);
  ENG_FAIL_COND_MSG(!rb, "the bomb has no Rigidbody2D; check its template");
  // A force moves only a dynamic body, and the template may have been set to another type.
  rb->bodyType(eng::RigidbodyType2D::Dynamic);
  // From the transform: the copy was placed this frame and its body has not stepped yet.
  rb->AddForce(eng::Vec2{s_fFireForce, 0}.Rotated(transform().rotation()), eng::ForceMode2D::Force);
  m_bFiring = true;
  stage::Play(eSoundFire);
}

void Bomb::Update() {
  if (!m_bFiring || m_bExploded) return;
  stage::FaceVelocity(*this);
  if (stage::OutOfThrowArea(transform())) {
    m_bFiring = false;
    eng::Destroy(gameObject());
  }
}

void Bomb::OnCollisionEnter2D(const eng::Collision2D& collision) {
  // An object marked for destruction can still receive contacts, for example after leaving the
  // throw area, and must not explode then.
  if (m_bExploded || gameObject()->destroyPending()) return;
  if (BombContact::Detonates(collision)) Damage();
}

void Bomb::Damage() {
  if (m_bExploded) return;
  m_bExploded = true;
  stage::Play(eSoundExplode);
  // Destruction may come later than this call, so the sprites go out now to keep the bomb from
  // showing through its effect.
  HideSprites(*gameObject());
  stage::SpawnEffect(prefExplosionFX, transform().position());
  eng::Destroy(gameObject());
}

// ---- TNTBomb

void TNTBomb::OnCollisionEnter2D(const eng::Collision2D& collision) {
  if (m_bExploded || gameObject()->destroyPending()) return;
  if (BombContact::Detonates(collision)) Damage();
}

void TNTBomb::Damage() {
  if (m_bExploded) return;
  m_bExploded = true;
  stage::Play(eSoundExplode);
  HideSprites(*gameObject());
  stage::SpawnEffect(ExplosionFX, transform().position());
  eng::Destroy(gameObject());
}

// ---- Explosion areas

eng::CircleCollider2D* ExplosionArea::circle() const { return m_circle.Get(); }

void ExplosionArea::Start() {
  auto* c = GetComponent<eng::CircleCollider2D>();
  if (!c) {
    c = gameObject()->AddComponent<eng::CircleCollider2D>();
    // Only a collider added here is made a trigger; one that came with the object keeps its own
    // setting.
    c->isTrigger(true);
  }
  c->radius(current_radius);
  m_circle = eng::Ref<eng::CircleCollider2D>(c);
  // A body of its own that wakes whatever it reaches: without it a resting (sleeping) body
  // in the circle would never report the contact.
  if (!c->attachedRigidbody()) {
    auto* rb = gameObject()->AddComponent<eng::Rigidbody2D>();
    rb->gravityScale(0);
  }
  // With no delay the blast is on from the start, and the first physics step already grows it.
  if (explosionTimer <= 0) m_bExploded = true;
}

void ExplosionArea::Update() {
  if (m_bExploded) return;
  explosionTimer -= eng::Time::deltaTime();
  if (explosionTimer < 0) m_bExploded = true;
}

void ExplosionArea::FixedUpdate() {
  if (!m_bExploded || m_bGrown) return;
  // With rate 0.75 and size 2 the radius goes 0.75, 1.5, 2.25: the last step may pass the size.
  // The step after that finds it grown and ends the force, so bodies met at full radius are still
  // pushed.
  if (current_radius < explosionSize) {
    current_radius += explosionRate;
  } else {
    // Grown: what still wanders in is no longer pushed.
    m_bGrown = true;
    explosionForce = 0;
  }
  if (eng::CircleCollider2D* c = m_circle.Get()) c->radius(current_radius);
}

void ExplosionArea::OnTriggerEnter2D(eng::Collider2D* other) {
  if (!m_bExploded || !other) return;
  eng::Rigidbody2D* body = other->attachedRigidbody();
  eng::GameObject* go = other->gameObject();
  // Colliders without a body cannot be pushed, and the area's own body must not set off its own
  // blast.
  if (!body || !go || body->gameObject() == gameObject()) return;
  Reach(*go, *body);
}

// A body 1 right of and 0.5 above the centre, at force 700 and scales of 2, gets (1400, 700). A
// force of 0 marks a blast that has finished growing.
void ExplosionArea::Push(eng::Rigidbody2D& body) const {
  if (explosionForce == 0 || body.bodyType() != eng::RigidbodyType2D::Dynamic) return;
  const eng::Vec2 push = (body.position() - transform().position()) * explosionForce;
  body.AddForce({push.x * explodeX, push.y * explodeY}, eng::ForceMode2D::Force);
}

namespace {
// The tagged object carries the collider while its parent carries the name, so a bat's parent must
// keep "Bat" somewhere in its name, in that case.
bool IsBat(const eng::GameObject& go) {
  const eng::Transform* parent = go.transform().parent();
  return go.CompareTag("Animal") && parent && parent->gameObject()->name().find("Bat") != std::string::npos;
}
}  // namespace

void Explosion2D::Reach(eng::GameObject& other, eng::Rigidbody2D& body) {
  if (IsBat(other)) {
    other.SendMessage("OnMsgDamageByBomb");
    // A bat is not pushed as well; the message alone deals with it.
    return;
  }
  Push(body);
}

void Explosion2D_Damage::Reach(eng::GameObject& other, eng::Rigidbody2D& body) {
  // The push comes first because the message may make the object ask for its own destruction.
  Push(body);
  if (other.CompareTag("Animal") || other.CompareTag("Breakable")) other.SendMessage("OnMsgDamageByExplore");
}

// ---- BreakableBox

void BreakableBox::OnMsgDamageByExplore() {
  if (m_bBroken) return;
  m_bBroken = true;
  stage::Play(eSoundExplode);
  stage::SpawnEffect(templateProb, transform().position());
  eng::Destroy(gameObject());
}

// ---- Launchers

void CannonControl::Start() {
  if (eng::GameObject* barrel = transBody.Get()) m_fAngle = barrel->transform().localRotation();
}

eng::GameObject* CannonControl::Fire(const eng::TemplateRef& tpl) {
  eng::GameObject* barrel = transBody.Get();
  // The spread is added to the base angle from Start, not to the current one, so shots do not
  // drift: a base of 30 gives 25 to 34.
  if (barrel)
    barrel->transform().localRotation(m_fAngle +
                                      static_cast<float>(eng::Random::Range(kCannonSpreadMin, kCannonSpreadMax)));
  // Read after the turn, so a muzzle placed under the barrel aims the shot along the new angle.
  const eng::GameObject* muzzle = m_objGunBarrel.Get();
  const eng::Transform& from = muzzle ? muzzle->transform() : transform();
  return Launch(tpl, from.position(), from.rotation(), eng::Random::Range(m_ForceMin, m_ForceMax));
}

void CatapultControl::StartFire() {
  if (eng::Animator* a = m_aninator.Get()) a->SetTrigger("fire");
}

eng::GameObject* CatapultControl::Fire(const eng::TemplateRef& tpl) {
  const eng::GameObject* release = m_objGunBarrel.Get();
  const eng::Vec2 at = release ? release->transform().position() : transform().position();
  // m_Angle is measured from the vertical: 60 gives 90 - 60 = 30 degrees from the x axis, and the
  // spread makes that 20 to 39.
  const float angle = static_cast<float>(90 - m_Angle + eng::Random::Range(kCatapultSpreadMin, kCatapultSpreadMax));
  return Launch(tpl, at, angle, eng::Random::Range(m_ForceMin, m_ForceMax));
}

void LauncherTrigger::OnMsgDamageByArrow() {
  const double now = eng::Time::timeAsDouble();
  // A negative reload blocks every hit after the first. With reload 2, a shot at time 10 blocks
  // hits until 12; with 0 there is no pause.
  if ((m_bUsed && reload < 0) || now < m_dReadyAt) return;
  m_bUsed = true;
  m_dReadyAt = now + reload;
  if (CannonControl* c = cannon.Get()) c->Fire(templateShot);
  if (CatapultControl* c = catapult.Get()) {
    c->StartFire();
    // A count, not a flag: with a reload of 0.5 a second throw starts before the first lets go at
    // 0.8.
    ++m_nPendingReleases;
    Invoke("OnInvokeRelease", CatapultControl::kFireDelay);
  }
}

void LauncherTrigger::OnInvokeRelease() {
  // Counted down even if the catapult has gone meanwhile, so releasePending does not stay true.
  if (m_nPendingReleases > 0) --m_nPendingReleases;
  if (CatapultControl* c = catapult.Get()) c->Fire(templateShot);
}

void StageLifetime::Start() { eng::Destroy(gameObject(), seconds); }

ENG_REGISTER_COMPONENT(Bomb);
ENG_REGISTER_COMPONENT(TNTBomb);
ENG_REGISTER_COMPONENT(Explosion2D);
ENG_REGISTER_COMPONENT(Explosion2D_Damage);
ENG_REGISTER_COMPONENT(BreakableBox);
ENG_REGISTER_COMPONENT(CannonControl);
// The owner is called once for the whole volley, even if no catapult is left, and must declare
// "OnInvokeFire" for the call to find it. StartFire throws nothing, so the owner has to call Fire
// on each catapult then.
void CatapultControl::SwingAll(const std::vector<eng::Ref<CatapultControl>>& all, eng::Component& owner) {
  for (CatapultControl* c : Live(all)) c->StartFire();
  owner.Invoke("OnInvokeFire", kFireDelay);
}

// Keeps the list's order. The result holds plain pointers, so ask again after a wait such as
// kFireDelay, during which a catapult may go.
std::vector<CatapultControl*> CatapultControl::Live(const std::vector<eng::Ref<CatapultControl>>& all) {
  std::vector<CatapultControl*> out;
  for (const auto& ref : all)
    if (CatapultControl* c = ref.Get()) out.push_back(c);
  return out;
}

ENG_REGISTER_COMPONENT(CatapultControl);
ENG_REGISTER_COMPONENT(LauncherTrigger);
ENG_REGISTER_COMPONENT(StageLifetime);

}  // namespace tav
