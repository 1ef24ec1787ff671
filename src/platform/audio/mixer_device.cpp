/*
 * Opens the sound card and maps voices onto SDL_mixer. Open tries the audio subsystem, the device
 * and the library in turn before opening the mixer, and the class then calls through g_mix, which
 * LoadMixer fills. Start looks a clip up by name in a cache and plays it on a channel from m_free
 * or on the music stream; Release gives a channel back. Music numbers lie far above channel
 * numbers, so one int tells both kinds apart.
 */
#include "platform/audio/mixer_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/synth/pcm_buffer.h"
#include "platform/core/log.h"

namespace eng {
namespace {

// Clips are made at the synthesiser's rate, so the device runs at it and nothing is resampled.
constexpr int kDeviceChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr int kChannelGrowth = 8;

// The clamp does more than limit loudness: SDL_mixer takes a negative volume as a query and
// changes nothing. A gain of 0.5 gives 64 out of 128.
int MixerVolume(float gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// SDL_mixer links a codec library for every format it knows (MIDI synthesis with its own sound
// server clients, MP3, FLAC, Opus, tracker modules ...), several megabytes resident, while the
// game plays only its own WAV clips. It is loaded when a sound device has opened, so a run
// without one never maps it. The browser build links it in.
// clang-format off
#define TAVRIN_MIXER_CALLS(X)                                                                  \
  X(OpenAudio) X(CloseAudio) X(AllocateChannels) X(HaltChannel) X(HaltMusic) X(FreeChunk)     \
  X(FreeMusic) X(LoadWAV) X(LoadMUS) X(PlayMusic) X(VolumeMusic) X(Volume) X(PlayChannel)     \
  X(PauseMusic) X(ResumeMusic) X(Pause) X(Resume) X(PlayingMusic) X(Playing)
// clang-format on

struct MixerCalls {
// decltype does not evaluate its operand, so naming the function here gives its exact type without
// linking to the library.
#define TAVRIN_MIXER_FIELD(name) decltype(&::Mix_##name) name = nullptr;
  TAVRIN_MIXER_CALLS(TAVRIN_MIXER_FIELD)
#undef TAVRIN_MIXER_FIELD
};

MixerCalls g_mix;

// Loads the library once for the process (it is never unloaded: its audio callback may still
// be running as the process ends); false, with the reason, when it or one of its calls is missing.
bool LoadMixer(std::string* why) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
#if defined(__EMSCRIPTEN__)
#define TAVRIN_MIXER_BIND(name) g_mix.name = &::Mix_##name;
    TAVRIN_MIXER_CALLS(TAVRIN_MIXER_BIND)
#undef TAVRIN_MIXER_BIND
#else
    void* lib = nullptr;
    for (const char* file : {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"})
      if ((lib = SDL_LoadObject(file))) break;
    if (!lib) {
      failure = std::string("SDL_mixer cannot be loaded: ") + SDL_GetError();
      return;
    }
    // Filled on the side and copied to g_mix only when complete, so a missing call leaves g_mix
    // all null rather than half filled.
    MixerCalls calls;
#define TAVRIN_MIXER_BIND(name)                                                             \
  calls.name = reinterpret_cast<decltype(calls.name)>(SDL_LoadFunction(lib, "Mix_" #name)); \
  if (!calls.name) {                                                                        \
    failure = "SDL_mixer has no Mix_" #name " (a version older than 2.6?)";                 \
    return;                                                                                 \
  }
    TAVRIN_MIXER_CALLS(TAVRIN_MIXER_BIND)
#undef TAVRIN_MIXER_BIND
    g_mix = calls;
#endif
  });
  if (!failure.empty()) *why = failure;
  return failure.empty();
}

// Whether the default device opens as the mixer will open it, before the mixer is loaded.
bool DeviceOpens() {
  SDL_AudioSpec want{};
  want.freq = synth::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = kDeviceChannels;
  want.samples = kBufferFrames;
  // The null name asks for the default device, and no callback is needed since nothing is played.
  // The two flags let the rate and channel count differ from those asked for.
  const SDL_AudioDeviceID probe = SDL_OpenAudioDevice(
      nullptr, 0, &want, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (probe == 0) return false;
  SDL_CloseAudioDevice(probe);
  return true;
}

}  // namespace

std::unique_ptr<MixerDevice> MixerDevice::Open() {
  // Each failure below undoes this with SDL_QuitSubSystem, after the error text has been read; on
  // success the destructor does it.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::info("> audio: no sound system ({}); sound plays silently", SDL_GetError());
    return nullptr;
  }
  if (!DeviceOpens()) {
    log::info("> audio: no sound device ({}); sound plays silently", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  std::string why;
  if (!LoadMixer(&why)) {
    log::warn("# audio: {}; sound plays silently", why);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  if (g_mix.OpenAudio(synth::kSampleRate, AUDIO_S16SYS, kDeviceChannels, kBufferFrames) != 0) {
    log::info("> audio: no sound device ({}); sound plays silently", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  // SDL_mixer opens with eight channels of its own. Dropping them makes its count match
  // m_channels, which starts at 0, so that TakeChannel can hand out each one.
  g_mix.AllocateChannels(0);
  return std::unique_ptr<MixerDevice>(new MixerDevice());
}

MixerDevice::~MixerDevice() {
  // Sounds stop before their data is freed, and the data is freed before the mixer closes.
  g_mix.HaltChannel(-1);
  g_mix.HaltMusic();
  for (auto& [name, chunk] : m_chunks)
    if (chunk) g_mix.FreeChunk(chunk);
  for (auto& [name, music] : m_music)
    if (music) g_mix.FreeMusic(music);
  g_mix.CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerDevice::ChunkFor(const AudioClip& clip) {
  auto it = m_chunks.find(clip.name());
  if (it != m_chunks.end()) return it->second;
  Mix_Chunk* chunk = nullptr;
  if (auto file = clip.file()) {
    chunk = g_mix.LoadWAV(file->string().c_str());
    if (!chunk) log::warn("# audio: cannot load {}: {}", file->string(), Mix_GetError());
  }
  // A failure is stored as null too, so a clip that cannot be loaded is neither read nor logged
  // again on later starts.
  m_chunks.emplace(clip.name(), chunk);
  return chunk;
}

Mix_Music* MixerDevice::MusicFor(const AudioClip& clip) {
  auto it = m_music.find(clip.name());
  if (it != m_music.end()) return it->second;
  Mix_Music* music = nullptr;
  if (auto file = clip.file()) {
    music = g_mix.LoadMUS(file->string().c_str());
    if (!music) log::warn("# audio: cannot load {}: {}", file->string(), Mix_GetError());
  }
  m_music.emplace(clip.name(), music);
  return music;
}

int MixerDevice::StartMusic(const AudioClip& clip, bool loop, float gain) {
  Mix_Music* music = MusicFor(clip);
  if (!music) return -1;
  if (g_mix.PlayMusic(music, loop ? -1 : 0) < 0) {
    log::warn("# audio: cannot play \"{}\": {}", clip.name(), Mix_GetError());
    return -1;
  }
  g_mix.VolumeMusic(MixerVolume(gain));
  // The new number makes the previous music voice stale: once 16777217 follows 16777216, Sounding
  // is false for the first and its Release leaves the new track playing.
  m_musicChannel = m_nextMusicChannel++;
  if (m_nextMusicChannel == std::numeric_limits<int>::max()) m_nextMusicChannel = kMusicChannels;
  return m_musicChannel;
}

int MixerDevice::TakeChannel() {
  if (m_free.empty()) {
    const int grown = g_mix.AllocateChannels(m_channels + kChannelGrowth);
    // Pushed from the top down so the lowest is taken first: starting from 0 channels, grown is 8,
    // then 7 down to 0 are pushed and 0 is handed out.
    for (int ch = grown - 1; ch >= m_channels; --ch) m_free.push_back(ch);
    m_channels = grown;
    if (m_free.empty()) return -1;
  }
  const int ch = m_free.back();
  m_free.pop_back();
  return ch;
}

int MixerDevice::Start(const AudioClip& clip, bool loop, float gain) {
  if (clip.isMusic()) return StartMusic(clip, loop, gain);
  Mix_Chunk* chunk = ChunkFor(clip);
  if (!chunk) return -1;
  const int ch = TakeChannel();
  if (ch < 0) {
    log::warn("# audio: no mixer channel left for \"{}\"", clip.name());
    return -1;
  }
  g_mix.Volume(ch, MixerVolume(gain));
  if (g_mix.PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
    log::warn("# audio: cannot play \"{}\": {}", clip.name(), Mix_GetError());
    // The channel goes back here because the caller gets -1 and has nothing to release.
    m_free.push_back(ch);
    return -1;
  }
  return ch;
}

void MixerDevice::Release(int channel) {
  if (IsMusicChannel(channel)) {
    if (channel == m_musicChannel) g_mix.HaltMusic(), m_musicChannel = -1;
    return;
  }
  // Turns away the -1 of a voice that got no channel. A channel must be released once per start; a
  // second time would put it in m_free twice, and two voices would share it.
  if (channel < 0 || channel >= m_channels) return;
  g_mix.HaltChannel(channel);
  m_free.push_back(channel);
}

void MixerDevice::Gain(int channel, float gain) {
  if (IsMusicChannel(channel)) {
    if (channel == m_musicChannel) g_mix.VolumeMusic(MixerVolume(gain));
    return;
  }
  if (channel >= 0 && channel < m_channels) g_mix.Volume(channel, MixerVolume(gain));
}

void MixerDevice::Pause(int channel, bool paused) {
  if (IsMusicChannel(channel)) {
    if (channel != m_musicChannel) return;
    if (paused)
      g_mix.PauseMusic();
    else
      g_mix.ResumeMusic();
    return;
  }
  if (channel < 0 || channel >= m_channels) return;
  if (paused)
    g_mix.Pause(channel);
  else
    g_mix.Resume(channel);
}

bool MixerDevice::Sounding(int channel) const {
  if (IsMusicChannel(channel)) return channel == m_musicChannel && g_mix.PlayingMusic() != 0;
  return channel >= 0 && channel < m_channels && g_mix.Playing(channel) != 0;
}

}  // namespace eng
