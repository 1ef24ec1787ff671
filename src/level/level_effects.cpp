#include "level/level_effects.h"

#include <cmath>

#include "level/level_game.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/widget.h"

namespace tav {

namespace {

void SetAlpha(eng::GameObject* go, float alpha) {
  for (eng::SpriteRenderer* sr : go->GetComponentsInChildren<eng::SpriteRenderer>(true)) {
    eng::Color c = sr->color();
    c.a = alpha;
    sr->color(c);
  }
}

constexpr float kSplinterGravity = 6;

}  // namespace

void LevelSplinterFx::OnEnable() {
  m_fTime = 0;
  for (eng::Transform* child : transform().children()) child->localPosition({});
  SetAlpha(gameObject(), 1);
}

void LevelSplinterFx::Update() {
  m_fTime += eng::Time::deltaTime();
  const auto& pieces = transform().children();
  const float n = static_cast<float>(pieces.size());
  // The fall is along the world's down, whatever way the arrow points.
  const eng::Vec2 down = eng::Vec2{0, -1}.Rotated(-transform().rotation());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const float f = n > 1 ? static_cast<float>(i) / (n - 1) - 0.5f : 0.0f;
    const eng::Vec2 dir = eng::Vec2{-1, 0}.Rotated(f * spreadDegrees);
    const float s = speed * (0.75f + 0.5f * static_cast<float>(i % 2));
    pieces[i]->localPosition(dir * (s * m_fTime) + down * (0.5f * kSplinterGravity * m_fTime * m_fTime));
    pieces[i]->localRotation(f * 300.0f * m_fTime);
  }
  SetAlpha(gameObject(), eng::mathf::Clamp01(1 - m_fTime / duration));
  if (m_fTime >= duration) gameObject()->SetActive(false);
}

void LevelFloatFx::Update() {
  const float dt = eng::Time::deltaTime();
  m_fTime += dt;
  transform().Translate({0, riseSpeed * dt});
  const float fadeStart = duration * fadeFrom;
  if (m_fTime > fadeStart)
    SetAlpha(gameObject(), eng::mathf::Clamp01(1 - (m_fTime - fadeStart) / (duration - fadeStart)));
  if (m_fTime >= duration) eng::Destroy(gameObject());
}

void LevelSafeLanding::OnMsgRescued() {
  if (m_bDone) return;
  m_bDone = true;
  Invoke("OnInvokeSafe", delay);
}

void LevelSafeLanding::OnInvokeSafe() { gameObject()->SendMessage("OnInvokeAngel"); }

ENG_REGISTER_COMPONENT(LevelSplinterFx);
ENG_REGISTER_COMPONENT(LevelFloatFx);
void LevelWindFx::Show(bool on) {
  if (m_bShown == on) return;
  m_bShown = on;
  for (eng::Transform* child : transform().children()) child->gameObject()->SetActive(on);
}

void LevelWindFx::Update() {
  const LevelGame* game = LevelGame::existing();
  const LevelStage* stage = game ? game->stageData() : nullptr;
  // A zone without strength, or a strength without a zone, blows nothing (the bow reads both).
  const float force = stage && stage->windZone.IsValid() ? stage->fWindForce : 0.0f;
  m_fForce = force;
  Show(force != 0);
  if (force == 0) return;
  m_fTime += eng::Time::deltaTime();
  const float dir = force > 0 ? 1.0f : -1.0f;
  const float strength = eng::mathf::Clamp01(std::fabs(force) / strongForce);
  if (eng::Transform* sock = transform().Find("Sock")) {
    // Stretched with the strength, with a little flutter so that it reads as air moving.
    const float flutter = 4.0f * std::sin(m_fTime * (6.0f + 6.0f * strength));
    sock->localScale({dir * (0.55f + 0.45f * strength), 1.0f});
    sock->localRotation(dir * (-35.0f * (1.0f - strength)) + flutter);
  }
  int i = 0;
  for (eng::Transform* child : transform().children()) {
    if (child->gameObject()->name().rfind("Streak", 0) != 0) continue;
    const float phase =
        std::fmod(m_fTime * streakSpeed * std::fabs(force) + 37.0f * static_cast<float>(i), streakRange);
    const eng::Vec2 base{0, -14.0f * static_cast<float>(i)};
    child->localPosition({base.x + dir * (20.0f + phase), base.y + 22.0f});
    child->localScale({dir, 1});
    if (auto* w = child->gameObject()->GetComponent<eng::Widget>())
      w->alpha(std::sin(eng::kPi * phase / streakRange));  // in and out of sight along the way
    ++i;
  }
}

namespace {

// The highest ground line under a point: the walking line of a "Ground" object at or below it.
float GroundBelow(eng::Vec2 at) {
  float best = -1e9f;
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Ground")) {
    const float y = go->transform().position().y;
    if (y <= at.y && y > best) best = y;
  }
  return best > -1e9f ? best : at.y - 10.0f;
}

}  // namespace

void LevelRopeFall::Start() {
  int i = 0;
  for (eng::Transform* child : transform().children()) {
    Piece p;
    p.t = child;
    // Each piece drifts and turns its own way, so the rope lands as a loose heap.
    p.vx = 0.35f * static_cast<float>((i % 3) - 1);
    p.spin = 140.0f * ((i % 2) ? 1.0f : -1.0f);
    p.groundY = GroundBelow(child->position());
    m_pieces.push_back(p);
    ++i;
  }
}

void LevelRopeFall::Update() {
  const float dt = eng::Time::deltaTime();
  for (Piece& p : m_pieces) {
    if (p.rest || !p.t) continue;
    p.vy -= gravity * dt;
    eng::Vec2 at = p.t->position();
    at.x += p.vx * dt;
    at.y += p.vy * dt;
    const float rest = p.groundY + restHeight;
    if (at.y <= rest) {
      at.y = rest;
      p.rest = true;
      p.t->rotation(p.spin > 0 ? 96.0f : 84.0f);  // lying along the ground, not quite straight
    } else {
      p.t->rotation(p.t->rotation() + p.spin * dt);
    }
    p.t->position(at);
  }
}

bool LevelRopeFall::resting() const {
  for (const Piece& p : m_pieces)
    if (!p.rest) return false;
  return !m_pieces.empty();
}

ENG_REGISTER_COMPONENT(LevelSafeLanding);
ENG_REGISTER_COMPONENT(LevelRopeFall);
ENG_REGISTER_COMPONENT(LevelWindFx);

}  // namespace tav
