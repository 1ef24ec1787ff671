#pragma once
// The engine's sound: every playing voice, the listener (master volume and pause), and the
// backend that makes them heard. With a window and a sound device the voices play through
// SDL_mixer; headless, or without a device, they play silently: a voice then "plays" for exactly
// its clip's length, so code that waits for a sound to end or reuses idle channels behaves the
// same whether or not anyone can hear it.
//
// Voices run on the unscaled clock, as a sound card does: time scale, slow motion or a game that
// stops its clock for a pause panel do not stretch or stop sounds. To hold every sound, pause the
// listener.
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "platform/core/engine.h"

namespace eng {

class AudioClip;
class MixerDevice;

class AudioSystem : public EngineSystem {
 public:
  explicit AudioSystem(Engine& engine);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  /// The current engine's audio system, or null when it has none.
  [[nodiscard]] static AudioSystem* Get();

  /// True when nothing is heard (headless, no sound device, or the device is still opening).
  [[nodiscard]] bool silent() const { return m_device == nullptr; }
  /// Takes the sound device once it has opened in the background.
  void OnFrameStart() override;
  /// Waits for the background opening of the sound device to finish and takes the device, if
  /// one opened (for tools and tests; the frame loop never waits).
  void WaitForDevice();

  // The listener.
  [[nodiscard]] float volume() const { return m_volume; }
  void volume(float v);
  /// Holds every voice where it is; held voices still count as playing.
  [[nodiscard]] bool paused() const { return m_paused; }
  void paused(bool p);

  // Voices, for AudioSource. A handle goes stale once its voice ends or stops.
  struct Voice {
    uint32_t slot = 0;
    uint32_t generation = 0;
    [[nodiscard]] bool IsNull() const { return generation == 0; }
  };
  struct VoiceSettings {
    float volume = 1;   // 0 … 1, before the listener's volume
    bool mute = false;  // muted voices go on playing, unheard
    bool loop = false;  // fixed for the voice's life
  };
  /// Starts the clip from its beginning.
  [[nodiscard]] Voice Play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings);
  void Stop(Voice v);
  /// Volume and mute of a playing voice.
  void Adjust(Voice v, float volume, bool mute);
  /// A voice's own pause (apart from the listener's): while paused it is not playing.
  void Pause(Voice v, bool paused);
  [[nodiscard]] bool IsPlaying(Voice v) const;
  [[nodiscard]] bool IsPaused(Voice v) const;
  /// Seconds into the clip (within the clip for a loop); 0 for a voice that has ended.
  [[nodiscard]] double Position(Voice v) const;

  [[nodiscard]] int playingCount() const;
  /// Mixer channels opened so far (0 when silent).
  [[nodiscard]] int mixerChannels() const;

  void OnEndOfFrame() override;

 private:
  struct Slot {
    std::shared_ptr<const AudioClip> clip;
    VoiceSettings settings;
    double start = 0;  // clock reading at position 0, while running
    double held = 0;   // position while held
    bool selfPaused = false;
    bool holding = false;
    int channel = -1;
    uint32_t generation = 1;
    bool live = false;
  };

  [[nodiscard]] double now() const;
  [[nodiscard]] const Slot* Find(Voice v) const;
  [[nodiscard]] Slot* Find(Voice v);
  [[nodiscard]] bool Ended(const Slot& s) const;
  [[nodiscard]] double RunningPosition(const Slot& s) const;
  [[nodiscard]] float Gain(const Slot& s) const;
  void Hold(Slot& s, bool hold);
  void Free(uint32_t index);

  Engine& m_engine;
  std::unique_ptr<MixerDevice> m_device;
  // Probing the sound devices takes a tenth of a second or more; the first frames do not wait
  // for it, and sounds started before it opened go on silently on the clock.
  std::future<std::unique_ptr<MixerDevice>> m_opening;
  std::vector<Slot> m_slots;
  std::vector<uint32_t> m_freeSlots;
  float m_volume = 1;
  bool m_paused = false;
};

}  // namespace eng
