/*
 * Runs one clock for the current state and turns it into a picture, rotation, scale and alpha on
 * the target. The start state, bools, triggers and the hand-over to `next` all change state
 * through Play, which zeroes the clock and shows the first pose at once. Update then adds the
 * frame time and either hands over or applies the pose again. The current state is kept as an
 * index, so `states` must not be shortened or reordered while one is playing.
 */
#include "platform/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/sprite.h"

namespace eng {

namespace {
const std::string kNoState;
}

int Animator::IndexOf(std::string_view state) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return static_cast<int>(i);
  return -1;
}

void Animator::Start() {
  if (m_nState >= 0) return;  // a parameter set before the first frame already chose a state
  if (!start.empty())
    Play(start);
  else if (!states.empty())
    Play(states.front().name);
}

void Animator::Play(std::string_view state) {
  const int i = IndexOf(state);
  if (i < 0) {
    log::warn("# animator on '{}' has no state '{}'", gameObject()->path(), state);
    return;
  }
  m_nState = i;
  m_fTime = 0;
  Apply();
}

const std::string& Animator::currentState() const {
  return m_nState >= 0 ? states[static_cast<size_t>(m_nState)].name : kNoState;
}

void Animator::SetBool(std::string_view name, bool value) {
  const bool was = GetBool(name);
  // Added only when it was off, so a name is held at most once.
  if (value && !was) m_onBools.emplace_back(name);
  if (!value) std::erase(m_onBools, name);
  // Setting the same value again must not restart the running animation.
  if (was == value) return;
  for (const BoolParam& b : bools)
    if (b.name == name && !(value ? b.on : b.off).empty()) Play(value ? b.on : b.off);
}

bool Animator::GetBool(std::string_view name) const {
  return std::find(m_onBools.begin(), m_onBools.end(), name) != m_onBools.end();
}

// Restarts the state even if it is already current, unlike a repeated SetBool.
void Animator::SetTrigger(std::string_view name) {
  for (const TriggerParam& t : triggers)
    if (t.name == name) Play(t.state);
}

void Animator::Update() {
  if (m_nState < 0) return;
  m_fTime += Time::deltaTime();
  const State& s = states[static_cast<size_t>(m_nState)];
  // Two frames at 8 per second give 0.25 s; a positive `duration` overrides this.
  const float frameSpan =
      s.frames.empty() || s.framesPerSecond <= 0 ? 0.0f : static_cast<float>(s.frames.size()) / s.framesPerSecond;
  const float span = s.duration > 0 ? s.duration : frameSpan;
  // Looking `next` up first lets an unknown name hold the last pose instead of logging a warning
  // each frame.
  if (!s.loop && span > 0 && m_fTime >= span && !s.next.empty() && IndexOf(s.next) >= 0) {
    Play(s.next);
    return;
  }
  Apply();
}

void Animator::Apply() {
  const State& s = states[static_cast<size_t>(m_nState)];
  GameObject* go = target.IsValid() ? target.Get() : gameObject();
  if (!go) return;
  if (!s.frames.empty()) {
    const int n = static_cast<int>(s.frames.size());
    // The small addend keeps a time on a frame boundary from rounding down to the previous
    // picture. At 8 per second, 0.3 s gives 2; with two frames a loop wraps to 0 and a single run
    // stays on 1.
    int k = static_cast<int>(std::floor(m_fTime * std::max(s.framesPerSecond, 0.0f) + 1e-4f));
    k = s.loop ? k % n : std::min(k, n - 1);
    const std::string& frame = s.frames[static_cast<size_t>(k)];
    if (auto* r = go->GetComponent<SpriteRenderer>()) {
      if (r->sprite() != frame) r->sprite(frame);
    } else if (auto* u = go->GetComponent<UISprite>()) {
      u->spriteName(frame);
    }
  }
  const float span = s.duration > 0 ? s.duration : 0.0f;
  float f = span > 0 ? m_fTime / span : 1.0f;
  f = s.loop ? f - std::floor(f) : std::min(f, 1.0f);
  Transform& t = go->transform();
  if (s.rotates) t.localRotation(s.rotateFrom + (s.rotateTo - s.rotateFrom) * f);
  if (s.scales) {
    const float k = s.scaleFrom + (s.scaleTo - s.scaleFrom) * f;
    const Vec2 now = t.localScale();
    // A target mirrored by a negative x scale stays mirrored.
    t.localScale({now.x < 0 ? -k : k, k});
  }
  if (s.fades) {
    if (auto* r = go->GetComponent<SpriteRenderer>()) {
      Color c = r->color();
      c.a = s.alphaFrom + (s.alphaTo - s.alphaFrom) * f;
      r->color(c);
    }
  }
}

ENG_REGISTER_COMPONENT(Animator);

}  // namespace eng
