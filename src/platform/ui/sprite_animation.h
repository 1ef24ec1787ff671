#pragma once
// Frame-by-frame animation of the object's UISprite or SpriteRenderer: the pictures of
// `frames` in turn, `framesPerSecond`, looping or stopping on the last frame.
#include <string>
#include <vector>

#include "platform/core/fields.h"

namespace eng {

class UISpriteAnimation : public Component {
  ENG_COMPONENT(UISpriteAnimation)
 public:
  std::vector<std::string> frames;
  float framesPerSecond = 10;
  bool loop = true;
  bool ignoreTimeScale = false;

  template <class V>
  void Fields(V& v) {
    v("frames", frames);
    v("framesPerSecond", framesPerSecond, Between(0, 1000));
    v("loop", loop);
    v("ignoreTimeScale", ignoreTimeScale);
    v("playing", m_playing);
  }

  void Start() override { ShowFrame(); }
  void Update() override;
  /// Back to the first frame (shown at once); playing or not stays as it was.
  void ResetToBeginning();
  void Play() { m_playing = true; }
  void Pause() { m_playing = false; }
  [[nodiscard]] bool isPlaying() const { return m_playing; }
  [[nodiscard]] int frameIndex() const { return m_index; }

 private:
  void ShowFrame();
  double m_time = 0;
  int m_index = 0;
  bool m_playing = true;
};

}  // namespace eng
