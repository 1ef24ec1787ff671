#include "platform/audio/mixer_device.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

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
  for (auto& [name, chunk] : m_chunks)
    if (chunk) Mix_FreeChunk(chunk);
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
  if (channel < 0 || channel >= m_channels) return;
  Mix_HaltChannel(channel);
  m_free.push_back(channel);
}

void MixerDevice::Gain(int channel, float gain) {
  if (channel >= 0 && channel < m_channels) Mix_Volume(channel, MixerVolume(gain));
}

void MixerDevice::Pause(int channel, bool paused) {
  if (channel < 0 || channel >= m_channels) return;
  if (paused)
    Mix_Pause(channel);
  else
    Mix_Resume(channel);
}

bool MixerDevice::Sounding(int channel) const {
  return channel >= 0 && channel < m_channels && Mix_Playing(channel) != 0;
}

}  // namespace eng
