#include "platform/audio/mixer_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/audio/audio_clip.h"
#include "platform/audio/synth/pcm_buffer.h"
#include "platform/core/log.h"

namespace eng {
namespace {

// Clips are made at the synthesiser's rate, so the device runs at it and nothing is resampled.
constexpr int kDeviceChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr int kChannelGrowth = 8;

int MixerVolume(float gain) { return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

}  // namespace

std::unique_ptr<MixerDevice> MixerDevice::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log::info("> audio: no sound system ({}); sound plays silently", SDL_GetError());
    return nullptr;
  }
  if (Mix_OpenAudio(synth::kSampleRate, AUDIO_S16SYS, kDeviceChannels, kBufferFrames) != 0) {
    log::info("> audio: no sound device ({}); sound plays silently", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  Mix_AllocateChannels(0);
  return std::unique_ptr<MixerDevice>(new MixerDevice());
}

MixerDevice::~MixerDevice() {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  for (auto& [name, chunk] : m_chunks)
    if (chunk) Mix_FreeChunk(chunk);
  for (auto& [name, music] : m_music)
    if (music) Mix_FreeMusic(music);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerDevice::ChunkFor(const AudioClip& clip) {
  auto it = m_chunks.find(clip.name());
  if (it != m_chunks.end()) return it->second;
  Mix_Chunk* chunk = nullptr;
  if (auto file = clip.file()) {
    chunk = Mix_LoadWAV(file->string().c_str());
    if (!chunk) log::warn("# audio: cannot load {}: {}", file->string(), Mix_GetError());
  }
  m_chunks.emplace(clip.name(), chunk);
  return chunk;
}

Mix_Music* MixerDevice::MusicFor(const AudioClip& clip) {
  auto it = m_music.find(clip.name());
  if (it != m_music.end()) return it->second;
  Mix_Music* music = nullptr;
  if (auto file = clip.file()) {
    music = Mix_LoadMUS(file->string().c_str());
    if (!music) log::warn("# audio: cannot load {}: {}", file->string(), Mix_GetError());
  }
  m_music.emplace(clip.name(), music);
  return music;
}

int MixerDevice::StartMusic(const AudioClip& clip, bool loop, float gain) {
  Mix_Music* music = MusicFor(clip);
  if (!music) return -1;
  if (Mix_PlayMusic(music, loop ? -1 : 0) < 0) {
    log::warn("# audio: cannot play \"{}\": {}", clip.name(), Mix_GetError());
    return -1;
  }
  Mix_VolumeMusic(MixerVolume(gain));
  m_musicChannel = m_nextMusicChannel++;
  if (m_nextMusicChannel == std::numeric_limits<int>::max()) m_nextMusicChannel = kMusicChannels;
  return m_musicChannel;
}

int MixerDevice::TakeChannel() {
  if (m_free.empty()) {
    const int grown = Mix_AllocateChannels(m_channels + kChannelGrowth);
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
  Mix_Volume(ch, MixerVolume(gain));
  if (Mix_PlayChannel(ch, chunk, loop ? -1 : 0) < 0) {
    log::warn("# audio: cannot play \"{}\": {}", clip.name(), Mix_GetError());
    m_free.push_back(ch);
    return -1;
  }
  return ch;
}

void MixerDevice::Release(int channel) {
  if (IsMusicChannel(channel)) {
    if (channel == m_musicChannel) Mix_HaltMusic(), m_musicChannel = -1;
    return;
  }
  if (channel < 0 || channel >= m_channels) return;
  Mix_HaltChannel(channel);
  m_free.push_back(channel);
}

void MixerDevice::Gain(int channel, float gain) {
  if (IsMusicChannel(channel)) {
    if (channel == m_musicChannel) Mix_VolumeMusic(MixerVolume(gain));
    return;
  }
  if (channel >= 0 && channel < m_channels) Mix_Volume(channel, MixerVolume(gain));
}

void MixerDevice::Pause(int channel, bool paused) {
  if (IsMusicChannel(channel)) {
    if (channel != m_musicChannel) return;
    if (paused)
      Mix_PauseMusic();
    else
      Mix_ResumeMusic();
    return;
  }
  if (channel < 0 || channel >= m_channels) return;
  if (paused)
    Mix_Pause(channel);
  else
    Mix_Resume(channel);
}

bool MixerDevice::Sounding(int channel) const {
  if (IsMusicChannel(channel)) return channel == m_musicChannel && Mix_PlayingMusic() != 0;
  return channel >= 0 && channel < m_channels && Mix_Playing(channel) != 0;
}

}  // namespace eng
