/*
 * Drives the voices of one source through the shared AudioSystem, which System looks up on first
 * need. Play resolves the clip name and keeps the resulting voice in m_voice; one-shots keep
 * theirs in a list, so volume and mute changes can reach both. Methods that adjust or stop test
 * m_system directly, since no voice can exist before Play or PlayOneShot has found a system.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/audio/audio_clip.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"

namespace eng {

ENG_REGISTER_COMPONENT(AudioSource);

AudioSystem* AudioSource::System() {
  if (!m_system) {
    m_system = AudioSystem::Get();
    // Shared by all sources, so the message appears once; a null system is looked up again on the
    // next call.
    static bool told = false;
    if (!m_system && !told) {
      told = true;
      log::info("> audio: this engine has no audio system; sources play nothing");
    }
  }
  return m_system;
}

const std::shared_ptr<const AudioClip>& AudioSource::Resolve() {
  // Fields can write m_clipName without going through the setter, so the names are compared here.
  // A failed lookup is remembered too, which keeps Load from warning at every Play.
  if (!m_resolved || m_resolvedName != m_clipName) {
    m_resolvedName = m_clipName;
    m_resolved = true;
    m_clip = m_clipName.empty() ? nullptr : AudioClip::Load(m_clipName);
  }
  return m_clip;
}

void AudioSource::clip(std::string nameOrPath) {
  if (nameOrPath == m_clipName) return;
  if (m_system) m_system->Stop(m_voice);
  m_voice = {};
  m_clipName = std::move(nameOrPath);
}

double AudioSource::clipLength() const {
  auto c = AudioClip::Find(m_clipName);
  return c ? c->length() : 0.0;
}

void AudioSource::volume(float v) {
  m_volume = std::clamp(v, 0.0f, 1.0f);
  AdjustVoices();
}

void AudioSource::mute(bool on) {
  m_mute = on;
  AdjustVoices();
}

void AudioSource::AdjustVoices() {
  if (!m_system) return;
  m_system->Adjust(m_voice, m_volume, m_mute);
  // With volume 0.5, a one-shot of scale 0.4 plays at 0.2.
  for (const OneShot& o : m_oneShots) m_system->Adjust(o.voice, m_volume * o.scale, m_mute);
}

void AudioSource::Play() {
  AudioSystem* sys = System();
  if (!sys || !isActiveAndEnabled()) return;
  sys->Stop(m_voice);
  m_voice = {};
  if (const auto& c = Resolve()) m_voice = sys->Play(c, {std::clamp(m_volume, 0.0f, 1.0f), m_mute, m_loop});
}

void AudioSource::Stop() {
  if (!m_system) return;
  m_system->Stop(m_voice);
  m_voice = {};
  for (const OneShot& o : m_oneShots) m_system->Stop(o.voice);
  m_oneShots.clear();
}

void AudioSource::Pause() {
  // One-shots keep sounding; this reaches the clip's own voice.
  if (m_system) m_system->Pause(m_voice, true);
}

void AudioSource::UnPause() {
  if (m_system) m_system->Pause(m_voice, false);
}

void AudioSource::PlayOneShot(std::string_view nameOrPath, float volumeScale) {
  AudioSystem* sys = System();
  if (!sys || !isActiveAndEnabled()) return;
  auto c = AudioClip::Load(nameOrPath);
  if (!c) return;
  // Finished one-shots are dropped here, or the list would grow until Stop.
  std::erase_if(m_oneShots, [sys](const OneShot& o) { return !sys->IsPlaying(o.voice); });
  const float scale = std::clamp(volumeScale, 0.0f, 1.0f);
  const auto voice = sys->Play(std::move(c), {std::clamp(m_volume * scale, 0.0f, 1.0f), m_mute, false});
  m_oneShots.push_back({voice, scale});
}

bool AudioSource::isPlaying() const { return m_system && m_system->IsPlaying(m_voice); }

float AudioSource::time() const { return m_system ? static_cast<float>(m_system->Position(m_voice)) : 0.0f; }

void AudioSource::OnEnable() {
  if (m_playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Describe(nlohmann::json& out) const {
  out["clip"] = m_clipName;
  out["playing"] = isPlaying();
}

}  // namespace eng
