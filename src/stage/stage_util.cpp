/*
 * Stateless helpers that stage objects call for sound, visibility, effects, facing and random
 * order. Those taking an object reference do nothing when it resolves to no object, so callers
 * need not check first. Effects are parented through a lookup by name made on each call.
 */
#include "stage/stage_util.h"

#include "frame/sound_manager.h"
#include "platform/core/game_object.h"
#include "platform/core/scene_loader.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/ui/animator.h"

namespace tav::stage {

namespace {
constexpr float kThrowHalfWidth = 7, kThrowFloor = -4;
}

void Play(eSound id, float volume) { SoundManager::instance()->PlaySound(id, volume); }

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

eng::Transform* StageDataTransform() {
  eng::GameObject* data = eng::GameObject::Find("StageData");
  return data ? &data->transform() : nullptr;
}

eng::GameObject* SpawnEffect(const eng::TemplateRef& tpl, eng::Vec2 at) {
  if (tpl.IsNull()) return nullptr;
  return eng::Instantiate(tpl, at, 0.0f, StageDataTransform());
}

void HangArrow(eng::GameObject* arrow, const eng::ObjectRef& root) {
  eng::GameObject* holder = root.Get();
  if (!arrow || !holder) return;
  arrow->transform().SetParent(&holder->transform());
}

eng::Animator* FindAnimator(const eng::Component& c) {
  return c.gameObject()->GetComponentInChildren<eng::Animator>(true);
}

void FaceVelocity(eng::Component& c) {
  const auto* rb = c.GetComponent<eng::Rigidbody2D>();
  if (!rb) return;
  const eng::Vec2 v = rb->velocity();
  // The squared length is compared, so speeds up to 0.0001 keep the last angle instead of turning
  // on a near-zero vector.
  if (v.LengthSquared() > 1e-8f) c.transform().rotation(v.AngleDeg());
}

bool OutOfThrowArea(const eng::Transform& t) {
  const eng::Vec2 p = t.localPosition();
  // The edges themselves still count as inside, and there is no upper limit, so a target may fly
  // high and fall back.
  return p.x < -kThrowHalfWidth || p.x > kThrowHalfWidth || p.y < kThrowFloor;
}

// Adding 1 keeps the seed above zero.
eng::Rng SeededFromEngine() { return eng::Rng(static_cast<uint64_t>(eng::Random::Range(0, 1 << 30)) + 1); }

void Shuffle(std::vector<int>& list, eng::Rng& rng) {
  // Fisher-Yates from the back: with three entries, index 2 swaps with one of 0 to 2, then index 1
  // with 0 or 1. Lists of zero or one entry stay as they are.
  for (int k = static_cast<int>(list.size()); k >= 2; --k) std::swap(list[rng.Range(0, k)], list[k - 1]);
}

}  // namespace tav::stage
