/*
 * Drives small visual helpers of a level: splinters, floating effects, falling rope pieces, a
 * reload bar, wind, a fainting captive and a health hint. The first three run on their own clocks
 * until they switch off, vanish or come to rest. The other four watch the game instead: their
 * Update polls the bow, the stage or the captives and reacts to what it finds. The reload bar,
 * wind and hint hide by toggling their children and stay active themselves, because an inactive
 * object would get no further Update.
 */
#include "level/level_effects.h"

#include <cmath>

#include "data/prefs_manager.h"
#include "frame/sound_manager.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/time.h"
#include "platform/render/camera.h"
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

// Update ends by deactivating the object, so switching it on again replays the burst; the clock,
// the pieces and the alpha must all be reset here.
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
    // Spreads the pieces evenly over -0.5 to 0.5: five of them get -0.5, -0.25, 0, 0.25 and 0.5. A
    // lone piece gets 0, which avoids dividing by zero.
    const float f = n > 1 ? static_cast<float>(i) / (n - 1) - 0.5f : 0.0f;
    const eng::Vec2 dir = eng::Vec2{-1, 0}.Rotated(f * spreadDegrees);
    const float s = speed * (0.75f + 0.5f * static_cast<float>(i % 2));
    // Computed from the total time and not added up frame by frame, so the path is the same at any
    // frame rate.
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
  // With a duration of 2 and a fadeFrom of 0.5 the fade starts at 1 second, and at 1.5 seconds the
  // alpha is 0.5.
  const float fadeStart = duration * fadeFrom;
  if (m_fTime > fadeStart)
    SetAlpha(gameObject(), eng::mathf::Clamp01(1 - (m_fTime - fadeStart) / (duration - fadeStart)));
  if (m_fTime >= duration) eng::Destroy(gameObject());
}

void LevelSafeLanding::OnMsgRescued() {
  // A second rescue message is ignored, so the delayed call is scheduled once per component.
  if (m_bDone) return;
  m_bDone = true;
  Invoke("OnInvokeSafe", delay);
}

void LevelSafeLanding::OnInvokeSafe() { gameObject()->SendMessage("OnInvokeAngel"); }

void LevelReloadBar::Start() {
  if (eng::Transform* fill = transform().Find("Fill")) m_fill = eng::ObjectRef(fill->gameObject());
  Show(false);
}

void LevelReloadBar::Show(bool on) {
  if (m_bShown == on) return;
  m_bShown = on;
  for (eng::Transform* child : transform().children()) child->gameObject()->SetActive(on);
}

void LevelReloadBar::Update() {
  const eng::Transform* parent = transform().parent();
  const BowControl* bow = parent ? parent->gameObject()->GetComponent<BowControl>() : nullptr;
  const bool on = bow && bow->reloading();
  Show(on);
  if (eng::GameObject* fill = m_fill.Get(); on && fill) fill->transform().localScale({bow->reloadProgress(), 1});
}

ENG_REGISTER_COMPONENT(LevelSplinterFx);
ENG_REGISTER_COMPONENT(LevelFloatFx);
void LevelWindFx::Show(bool on) {
  if (m_bShown == on) return;
  m_bShown = on;
  for (eng::Transform* child : transform().children()) child->gameObject()->SetActive(on);
}

void LevelWindFx::FindParts() {
  m_bFound = true;
  if (eng::Transform* sock = transform().Find("Sock")) m_sock = sock->gameObject();
  for (eng::Transform* child : transform().children())
    if (child->gameObject()->name().rfind("Streak", 0) == 0)
      m_streaks.push_back({child->gameObject(), child->gameObject()->GetComponent<eng::Widget>()});
}

void LevelWindFx::Update() {
  const LevelGame* game = LevelGame::existing();
  const LevelStage* stage = game ? game->stageData() : nullptr;
  // A zone without strength, or a strength without a zone, blows nothing (the bow reads both).
  const eng::WindZone* own = windZone.Get();
  // A zone set on this component wins; otherwise the stage's force counts, provided the stage has
  // a zone. With no game or stage the result is 0 and the effect hides.
  const float force = own ? own->windMain() : stage && stage->windZone.IsValid() ? stage->fWindForce : 0.0f;
  m_fForce = force;
  Show(force != 0);
  if (force == 0) return;
  if (!m_bFound) FindParts();
  m_fTime += eng::Time::deltaTime();
  const float dir = force > 0 ? 1.0f : -1.0f;
  const float strength = eng::mathf::Clamp01(std::fabs(force) / strongForce);
  if (eng::GameObject* sock = m_sock.Get()) {
    // Stretched with the strength, with a little flutter so that it reads as air moving.
    const float flutter = 4.0f * std::sin(m_fTime * (6.0f + 6.0f * strength));
    // At half strength the sock is scaled to 0.775 and tilted by 17.5 degrees, give or take 4
    // degrees of flutter; at full strength the scale is 1 and the tilt is gone. A negative dir
    // mirrors it.
    sock->transform().localScale({dir * (0.55f + 0.45f * strength), 1.0f});
    sock->transform().localRotation(dir * (-35.0f * (1.0f - strength)) + flutter);
  }
  for (size_t i = 0; i < m_streaks.size(); ++i) {
    eng::GameObject* streak = m_streaks[i].object.Get();
    if (!streak) continue;
    const float n = static_cast<float>(i);
    // The offset of 37 per streak keeps them from moving in step, and fmod sends a streak back to
    // the start after streakRange. Speed follows the raw force, so it keeps growing past
    // strongForce.
    const float phase = std::fmod(m_fTime * streakSpeed * std::fabs(force) + 37.0f * n, streakRange);
    const eng::Vec2 base{0, -14.0f * n};
    streak->transform().localPosition({base.x + dir * (20.0f + phase), base.y + 22.0f});
    streak->transform().localScale({dir, 1});
    if (eng::Widget* w = m_streaks[i].widget.Get())
      w->alpha(std::sin(eng::kPi * phase / streakRange));  // in and out of sight along the way
  }
}

namespace {

// The highest ground line under a point: the walking line of a "Ground" object at or below it.
float GroundBelow(eng::Vec2 at) {
  // Compares heights, not x: with lines at -3 and 1, a point at 0 gets -3. If no line lies at or
  // below the point, the ground is taken to be 10 units under it.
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
    // Snaps to the resting height, so a long frame cannot leave a piece below it; from then on the
    // loop skips the piece.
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
  // With no pieces, as before Start has run, the answer is false: an empty list does not count as
  // a rope at rest.
  return !m_pieces.empty();
}

ENG_REGISTER_COMPONENT(LevelSafeLanding);
ENG_REGISTER_COMPONENT(LevelRopeFall);
// Compares the captive's state with m_bFainted to catch the moment of death or revival, then
// advances the fade. Once the fade is over the colours are no longer written.
void LevelCaptiveFaint::Update() {
  const Victim* victim = GetComponent<Victim>();
  if (!victim) return;
  const bool dead = !victim->alive() && !victim->rescued();
  if (dead && !m_bFainted) Faint();
  if (!dead && m_bFainted) Recover();
  if (!m_bFainted || m_fTime >= fadeSeconds) return;
  m_fTime += eng::Time::deltaTime();
  Tint(fadeSeconds > 0 ? eng::mathf::Clamp01(m_fTime / fadeSeconds) : 1.0f);
}

void LevelCaptiveFaint::Faint() {
  const Victim* victim = GetComponent<Victim>();
  m_bFainted = true;
  m_fTime = 0;
  m_tinted.clear();
  eng::GameObject* person = victim->objPerson.Get();
  std::vector<eng::SpriteRenderer*> sprites;
  if (person) sprites = person->GetComponentsInChildren<eng::SpriteRenderer>(true);
  if (eng::GameObject* fill = victim->TimerBar.Get())
    if (eng::Transform* bar = fill->transform().parent())
      for (eng::SpriteRenderer* sr : bar->gameObject()->GetComponentsInChildren<eng::SpriteRenderer>(true))
        sprites.push_back(sr);
  // Colours are recorded for the whole list before any tinting starts; Tint blends from them and
  // Recover needs them to restore the look.
  for (eng::SpriteRenderer* sr : sprites) m_tinted.push_back({eng::ObjectRef(sr->gameObject()), sr->color()});
  if (eng::SpriteRenderer* head = victim->HeadObj.Get()) {
    m_strHeadBefore = head->sprite();
    if (!headFaint.empty()) head->sprite(headFaint);
  }
  if (person) m_fRotationBefore = person->transform().localRotation();
  SoundManager::instance()->PlaySound(eSound::LEVEL_DEATH, 0.7f);
}

void LevelCaptiveFaint::Recover() {
  m_bFainted = false;
  // A blend of 0 writes the recorded colours back, so this must come before m_tinted is cleared.
  Tint(0);
  const Victim* victim = GetComponent<Victim>();
  if (eng::SpriteRenderer* head = victim->HeadObj.Get(); head && head->sprite() == headFaint)
    head->sprite(m_strHeadBefore);
  if (eng::GameObject* person = victim->objPerson.Get()) person->transform().localRotation(m_fRotationBefore);
  m_tinted.clear();
}

// Blends from the stored original, not the current colour, so repeated calls do not darken step by
// step. White at k = 1 ends as 0.67 grey with about 0.72 blue; alpha stays.
void LevelCaptiveFaint::Tint(float k) {
  for (const Tinted& t : m_tinted) {
    eng::GameObject* go = t.object.Get();
    auto* sr = go ? go->GetComponent<eng::SpriteRenderer>() : nullptr;
    if (!sr) continue;
    const eng::Color c = t.original;
    // Drained of colour: a cool grey a little darker than the colour's own brightness.
    const float grey = 0.55f * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) + 0.12f;
    sr->color(eng::Color::Lerp(c, {grey, grey, grey * 1.08f, c.a}, k));
  }
  if (const Victim* victim = GetComponent<Victim>())
    if (eng::GameObject* person = victim->objPerson.Get())
      person->transform().localRotation(m_fRotationBefore + limpDegrees * k);
}

void LevelCoachMark::Start() { Show(false); }

void LevelCoachMark::Show(bool on) {
  if (m_bShown == on) return;
  m_bShown = on;
  for (eng::Transform* child : transform().children()) child->gameObject()->SetActive(on);
}

void LevelCoachMark::Update() {
  const LevelGame* game = LevelGame::existing();
  const bool playing = game && game->IS_PLAYING();
  if (m_bShown) {
    m_fTime += eng::Time::deltaTime();
    const eng::GameObject* bar = m_bar.Get();
    // The mark goes when its time is up, play stops, or the bar it points at is gone or hidden.
    const bool over = m_fTime >= showSeconds || !playing || !bar || !bar->activeInHierarchy();
    if (over) {
      Show(false);
      return;
    }
    const eng::Camera* stage = eng::Camera::main();
    if (stage)
      transform().localPosition(eng::ui::ScreenToInterface(stage->WorldToScreenPoint(bar->transform().position())) +
                                offset);
    return;
  }
  if (!playing) return;
  // The bars drain over many seconds: a look five times a second is soon enough, and spares
  // every frame a walk over the whole stage and a read of the store.
  m_fSinceLook += eng::Time::deltaTime();
  if (m_fSinceLook < kLookSeconds) return;
  m_fSinceLook = 0;
  if (PrefsManager::COACH_HEALTH_SHOWN()) return;
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Victim")) {
    const Victim* victim = go->GetComponent<Victim>();
    if (!victim || !victim->alive() || victim->rescued() || victim->HP() >= showBelowHp) continue;
    const eng::GameObject* fill = victim->TimerBar.Get();
    const eng::Transform* bar = fill ? fill->transform().parent() : nullptr;
    if (!bar) continue;
    m_bar = eng::ObjectRef(bar->gameObject());
    // The clock is reset before showing, because a leftover time could end the mark at once.
    m_fTime = 0;
    // Counted as seen at once: a player who quits now has still met it.
    PrefsManager::COACH_HEALTH_SHOWN(true);
    Show(true);
    // m_bShown is now true, so this call takes the first branch and places the mark in the same
    // frame instead of leaving it at an old spot; it cannot recurse further.
    Update();
    return;
  }
}

ENG_REGISTER_COMPONENT(LevelWindFx);
ENG_REGISTER_COMPONENT(LevelCaptiveFaint);
ENG_REGISTER_COMPONENT(LevelCoachMark);
ENG_REGISTER_COMPONENT(LevelReloadBar);

}  // namespace tav
