/*
 * Derives the frame from the time accumulated since the last reset and passes its name to the
 * sprite on the same object, so a slow update skips frames instead of lagging.
 */
#include "platform/ui/sprite_animation.h"

#include <cmath>

#include "platform/core/component_registry.h"
#include "platform/core/time.h"
#include "platform/render/sprite_renderer.h"
#include "platform/ui/sprite.h"

namespace eng {

void UISpriteAnimation::ShowFrame() {
  if (frames.empty()) return;
  const std::string& name = frames[static_cast<size_t>(m_index)];
  if (auto* s = GetComponent<UISprite>())
    s->spriteName(name);
  else if (auto* r = GetComponent<SpriteRenderer>())
    r->sprite(name);
}

void UISpriteAnimation::ResetToBeginning() {
  // Play leaves the time alone, so a finished single run needs this reset too before it can run
  // again.
  m_time = 0;
  m_index = 0;
  ShowFrame();
}

void UISpriteAnimation::Update() {
  if (!m_playing || frames.empty() || framesPerSecond <= 0) return;
  m_time += ignoreTimeScale ? Time::unscaledDeltaTime() : Time::deltaTime();
  const int n = static_cast<int>(frames.size());
  // A hair of slack so that frame k shows at exactly k / fps despite float steps.
  int k = static_cast<int>(std::floor(m_time * framesPerSecond + 1e-4));
  // With 4 frames at 10 per second, 0.5 s gives k = 5: looping shows frame 1, otherwise frame 3
  // stays.
  if (k >= n) {
    if (loop) {
      k %= n;
    } else {
      k = n - 1;
      m_playing = false;
    }
  }
  if (k != m_index) {
    m_index = k;
    ShowFrame();
  }
}

ENG_REGISTER_COMPONENT(UISpriteAnimation);

}  // namespace eng
