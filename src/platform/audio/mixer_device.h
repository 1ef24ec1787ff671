#pragma once
// The sound card, through SDL_mixer: every playing voice gets a mixer channel of its own, and the
// channel count grows when all are in use. Music is streamed from its file rather than held in
// memory (a track is over ten megabytes), on the mixer's one music stream: a music voice that
// another takes over has ended. Used by the audio system only.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct Mix_Chunk;
struct _Mix_Music;

namespace eng {

class AudioClip;

class MixerDevice {
 public:
  /// Null, with an info line, when no sound device opens.
  [[nodiscard]] static std::unique_ptr<MixerDevice> Open();
  ~MixerDevice();
  MixerDevice(const MixerDevice&) = delete;
  MixerDevice& operator=(const MixerDevice&) = delete;

  /// Starts the clip from its beginning on a free channel; the channel, or -1 (logged).
  [[nodiscard]] int Start(const AudioClip& clip, bool loop, float gain);
  /// Silences the channel and gives it back.
  void Release(int channel);
  void Gain(int channel, float gain);
  void Pause(int channel, bool paused);
  /// Still sounding (a paused channel counts).
  [[nodiscard]] bool Sounding(int channel) const;
  [[nodiscard]] int channelCount() const { return m_channels; }

 private:
  MixerDevice() = default;
  Mix_Chunk* ChunkFor(const AudioClip& clip);
  _Mix_Music* MusicFor(const AudioClip& clip);
  int StartMusic(const AudioClip& clip, bool loop, float gain);
  [[nodiscard]] bool IsMusicChannel(int channel) const { return channel >= kMusicChannels; }
  int TakeChannel();

  // Music voices get numbers from here up, one per start; only the newest holds the stream.
  static constexpr int kMusicChannels = 1 << 24;
  std::unordered_map<std::string, Mix_Chunk*> m_chunks;  // null: the clip failed to load
  std::unordered_map<std::string, _Mix_Music*> m_music;  // null: the clip failed to load
  int m_musicChannel = -1;                               // the voice holding the stream
  int m_nextMusicChannel = kMusicChannels;
  std::vector<int> m_free;
  int m_channels = 0;
};

}  // namespace eng
