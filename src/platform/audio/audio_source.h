#pragma once
// A playback channel on an object: one clip at a time, with its volume, looping and mute, plus
// overlapping one-shots. Scene data:
//   {"type": "AudioSource", "clip": "ENV_BIRD_LOOP", "volume": 0.5, "loop": true, "playOnAwake": true}
// The clip is an effect name or a resource path ("Sound/Bgm/Bgm_Level"). A source plays only
// while its object is active and it is enabled; disabling it stops its sounds.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_system.h"
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace eng {

class AudioSource : public Component {
  ENG_COMPONENT(AudioSource)

 public:
  template <class V>
  void Fields(V& v) {
    v("clip", m_clipName);
    v("volume", m_volume, Between(0, 1));
    v("loop", m_loop);
    v("mute", m_mute);
    v("playOnAwake", m_playOnAwake);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("Play", &AudioSource::Play);
    m("Stop", &AudioSource::Stop);
    m("Pause", &AudioSource::Pause);
    m("UnPause", &AudioSource::UnPause);
  }

  /// An effect name or resource path; "" for none. A new clip stops the one playing.
  [[nodiscard]] const std::string& clip() const { return m_clipName; }
  void clip(std::string nameOrPath);
  /// The clip's length in seconds (0 without a clip).
  [[nodiscard]] double clipLength() const;
  [[nodiscard]] float volume() const { return m_volume; }
  void volume(float v);
  /// Takes effect at the next Play.
  [[nodiscard]] bool loop() const { return m_loop; }
  void loop(bool on) { m_loop = on; }
  /// A muted source goes on playing, unheard.
  [[nodiscard]] bool mute() const { return m_mute; }
  void mute(bool on);
  [[nodiscard]] bool playOnAwake() const { return m_playOnAwake; }
  void playOnAwake(bool on) { m_playOnAwake = on; }

  /// Plays the clip from its start (again, when it is playing). Without a clip, or with a name
  /// that is no sound (logged once), nothing plays.
  void Play();
  /// Stops the clip and every one-shot of this source.
  void Stop();
  void Pause();
  void UnPause();
  /// Plays a clip once beside the source's own, at the source's volume times `volumeScale`;
  /// one-shots overlap each other and do not count for isPlaying.
  void PlayOneShot(std::string_view nameOrPath, float volumeScale = 1);

  /// The clip is playing: started, not paused, not yet at its end (a loop never ends).
  [[nodiscard]] bool isPlaying() const;
  /// Seconds into the clip.
  [[nodiscard]] float time() const;

  void OnEnable() override;
  void OnDisable() override;
  void Describe(nlohmann::json& out) const override;

 private:
  struct OneShot {
    AudioSystem::Voice voice;
    float scale;
  };
  [[nodiscard]] AudioSystem* System();
  [[nodiscard]] const std::shared_ptr<const AudioClip>& Resolve();
  void AdjustVoices();

  std::string m_clipName;
  float m_volume = 1;
  bool m_loop = false;
  bool m_mute = false;
  bool m_playOnAwake = false;

  AudioSystem* m_system = nullptr;
  std::shared_ptr<const AudioClip> m_clip;
  std::string m_resolvedName;  // the name m_clip was looked up for
  bool m_resolved = false;
  AudioSystem::Voice m_voice;
  std::vector<OneShot> m_oneShots;
};

}  // namespace eng
