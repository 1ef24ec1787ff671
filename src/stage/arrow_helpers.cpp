/*
 * Answers an arrow's hit by shooting new arrows from a helper or by moving the bow to a teleport.
 * A helper's hit starts coShoot, which waits, calls Shoot and destroys the helper; the subclasses
 * supply position, angle, arrow count and hiding time through virtual methods. A flag set at the
 * first hit makes each object work once.
 */
#include "stage/arrow_helpers.h"

#include "level/arrow.h"
#include "level/bow_control.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/physics/collider2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/animator.h"

namespace tav {

namespace {

const eng::Transform& PointOr(const eng::ObjectRef& ref, const eng::Transform& fallback) {
  const eng::GameObject* go = ref.Get();
  return go ? go->transform() : fallback;
}

}  // namespace

void ArrowHelperBase::Update() {
  if (rotate) transform().Rotate(speedRotate * eng::Time::deltaTime());
}

void ArrowHelperBase::OnMsgDamageByArrow() {
  // Its collider goes off with the first arrow, but two arrows of one step both report.
  if (m_bTriggered) return;
  m_bTriggered = true;
  if (HidesAtOnce()) Hide();
  StartCoroutine(coShoot());
}

void ArrowHelperBase::Hide() {
  // Switches off the collider and sprites, not the object, which must stay active to keep turning
  // and to finish coShoot.
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->enabled(false);
  for (eng::SpriteRenderer* r : gameObject()->GetComponentsInChildren<eng::SpriteRenderer>()) r->enabled(false);
}

eng::Task ArrowHelperBase::coShoot() {
  // The complement of the test in OnMsgDamageByArrow, so each kind hides exactly once.
  if (!HidesAtOnce()) Hide();
  co_await eng::Wait(kShotDelay);
  Shoot();
  eng::Destroy(gameObject());
}

void ArrowHelperBase::Shoot() {
  // Read after the wait, so turning during it changes the aim. All arrows share this one reading:
  // at 30 degrees the first leaves at 30 and a second at 210.
  const eng::Vec2 at = ShotPosition();
  const float rotation = ShotRotation();
  eng::Transform* parent = transform().parent();
  for (int i = 0; i < ArrowCount(); ++i) {
    // Placed beside the helper, not in it: the helper goes now and would take its children.
    eng::GameObject* go = eng::Instantiate(templateArrow, at, rotation + 180.0f * static_cast<float>(i), parent);
    Arrow* arrow = go ? go->GetComponent<Arrow>() : nullptr;
    if (!arrow) {
      eng::log::warn("# helper '{}': its arrow template '{}' makes no arrow", gameObject()->path(),
                     templateArrow.name());
      // Gives up on the remaining arrows too, as they use the same template; coShoot still removes
      // the helper.
      return;
    }
    arrow->Fire(fireForce, false);
  }
}

eng::Vec2 ArrowHelper::ShotPosition() const { return transform().position(); }
float ArrowHelper::ShotRotation() const { return transform().localRotation(); }

eng::Vec2 ArrowHelper1::ShotPosition() const { return PointOr(transArrowPos, transform()).position(); }
float ArrowHelper1::ShotRotation() const { return PointOr(transArrowPos, transform()).rotation(); }

eng::Vec2 ArrowHelper2::ShotPosition() const { return PointOr(transArrowPos, transform()).position(); }
float ArrowHelper2::ShotRotation() const { return PointOr(transArrowPos, transform()).rotation(); }

// Found once and kept as a reference, which OnMsgDamageByArrow checks again in case there is no
// bow.
void ArrowTeleport::Start() { m_Bow = eng::Ref<BowControl>(eng::FindObjectOfType<BowControl>()); }

void ArrowTeleport::OnMsgDamageByArrow() {
  if (m_bUsed) return;
  m_bUsed = true;
  if (auto* c = GetComponent<eng::CircleCollider2D>()) c->enabled(false);
  if (BowControl* bow = m_Bow.Get()) bow->transform().position(transform().position());
  if (eng::Animator* a = anim.Get()) a->SetTrigger("Effect");
  // Deactivating at once would cut off the effect just triggered.
  Invoke("OnInvokeDestroy", kGoneAfter);
}

void ArrowTeleport::OnInvokeDestroy() { gameObject()->SetActive(false); }

ENG_REGISTER_COMPONENT(ArrowHelper);
ENG_REGISTER_COMPONENT(ArrowHelper1);
ENG_REGISTER_COMPONENT(ArrowHelper2);
ENG_REGISTER_COMPONENT(ArrowTeleport);

}  // namespace tav
