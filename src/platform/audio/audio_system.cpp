/*
 * Keeps a table of voices whose slots are reused, and runs each voice on a clock position and,
 * with a device, a mixer channel. Play hands out a slot number with the slot's generation, and
 * later calls go through Find, which turns a stale handle into null. The device is opened by a
 * task and taken over in OnFrameStart or WaitForDevice. OnEndOfFrame sweeps the voices that Ended
 * reports finished, so a slot stays live between the end of its sound and that sweep.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/audio/audio_clip.h"
#include "platform/audio/mixer_device.h"
#include "platform/core/system_registry.h"

namespace eng {

AudioSystem::AudioSystem(Engine& engine) : m_engine(engine) {
  if (engine.config().headless) return;
  auto open = [] {
    auto device = MixerDevice::Open();
    // Where the build made no clips, they are made here, off the frame loop; the device is
    // taken only once they are, so playing a sound never waits for the synthesiser.
    AudioClip::PrepareAll();
    return device;
  };
#if defined(__EMSCRIPTEN__)
  // No threads in the browser: the page brings the clips made, so opening at once is quick.
  std::promise<std::unique_ptr<MixerDevice>> opened;
  opened.set_value(open());
  m_opening = opened.get_future();
#else
  m_opening = std::async(std::launch::async, open);
#endif
}

AudioSystem::~AudioSystem() {
  if (m_opening.valid()) m_opening.wait();  // the device closes here, not on its own thread
}

void AudioSystem::OnFrameStart() {
  // A zero timeout polls without blocking. get() then leaves the future invalid, so later frames
  // return at the first test; a null result keeps the system silent.
  if (!m_opening.valid() || m_opening.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  m_device = m_opening.get();
}

void AudioSystem::WaitForDevice() {
  if (m_opening.valid()) m_device = m_opening.get();
}

AudioSystem* AudioSystem::Get() {
  Engine* e = Engine::current();
  return e ? e->GetSystem<AudioSystem>() : nullptr;
}

double AudioSystem::now() const { return m_engine.time().unscaledTime; }

void AudioSystem::volume(float v) {
  m_volume = std::clamp(v, 0.0f, 1.0f);
  if (!m_device) return;
  for (const Slot& s : m_slots)
    if (s.live) m_device->Gain(s.channel, Gain(s));
}

void AudioSystem::paused(bool p) {
  if (p == m_paused) return;
  m_paused = p;
  for (Slot& s : m_slots)
    if (s.live) Hold(s, s.selfPaused || m_paused);
}

float AudioSystem::Gain(const Slot& s) const { return s.settings.mute ? 0.0f : s.settings.volume * m_volume; }

AudioSystem::Voice AudioSystem::Play(std::shared_ptr<const AudioClip> clip, const VoiceSettings& settings) {
  if (!clip) return {};
  uint32_t index;
  if (!m_freeSlots.empty()) {
    index = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    index = static_cast<uint32_t>(m_slots.size());
    m_slots.emplace_back();
  }
  Slot& s = m_slots[index];
  s.clip = std::move(clip);
  s.settings = settings;
  s.settings.volume = std::clamp(settings.volume, 0.0f, 1.0f);
  s.start = now();
  s.held = 0;
  s.selfPaused = false;
  s.holding = false;
  s.live = true;
  s.channel = m_device ? m_device->Start(*s.clip, s.settings.loop, Gain(s)) : -1;
  // A voice started while the listener is paused still gets its channel, but is held at once and
  // goes on when the pause is lifted.
  if (m_paused) Hold(s, true);
  return {index, s.generation};
}

// Free raises the generation, so the handle {0, 1} no longer matches once slot 0 is at generation
// 2, even if a new voice lives there.
const AudioSystem::Slot* AudioSystem::Find(Voice v) const {
  if (v.IsNull() || v.slot >= m_slots.size()) return nullptr;
  const Slot& s = m_slots[v.slot];
  return s.live && s.generation == v.generation ? &s : nullptr;
}

AudioSystem::Slot* AudioSystem::Find(Voice v) { return const_cast<Slot*>(std::as_const(*this).Find(v)); }

double AudioSystem::RunningPosition(const Slot& s) const { return s.holding ? s.held : now() - s.start; }

// A held voice's clock stands still, so it cannot run out. Without a device a one-shot ends by the
// clock: a 1.5 s clip started at 10 s ends at 11.5 s. With one, the mixer decides.
bool AudioSystem::Ended(const Slot& s) const {
  if (s.holding) return m_device && s.channel < 0;
  if (s.settings.loop) {
    // A looping voice on a device that failed to start it never sounds at all, and a music
    // track ends when a newer one takes the music stream over.
    return m_device && (s.channel < 0 || !m_device->Sounding(s.channel));
  }
  if (m_device) return !m_device->Sounding(s.channel);
  return RunningPosition(s) >= s.clip->length();
}

// Started at 10 s and held at 12.5 s, a voice has held = 2.5; released at 20 s, its start becomes
// 17.5, so it goes on from 2.5. The early return matters: holding twice would recompute held from
// an outdated start.
void AudioSystem::Hold(Slot& s, bool hold) {
  if (hold == s.holding) return;
  if (hold) {
    s.held = now() - s.start;
    s.holding = true;
  } else {
    s.start = now() - s.held;
    s.holding = false;
  }
  if (m_device) m_device->Pause(s.channel, hold);
}

void AudioSystem::Free(uint32_t index) {
  Slot& s = m_slots[index];
  if (m_device) m_device->Release(s.channel);
  s.clip.reset();
  s.channel = -1;
  s.live = false;
  ++s.generation;
  m_freeSlots.push_back(index);
}

void AudioSystem::Stop(Voice v) {
  if (Find(v)) Free(v.slot);
}

void AudioSystem::Adjust(Voice v, float volume, bool mute) {
  Slot* s = Find(v);
  if (!s) return;
  s->settings.volume = std::clamp(volume, 0.0f, 1.0f);
  s->settings.mute = mute;
  if (m_device) m_device->Gain(s->channel, Gain(*s));
}

void AudioSystem::Pause(Voice v, bool paused) {
  Slot* s = Find(v);
  // A finished voice not yet swept is left alone: holding it would make Ended report false while
  // it has a channel, and the sweep would pass it by.
  if (!s || Ended(*s)) return;
  s->selfPaused = paused;
  Hold(*s, paused || m_paused);
}

bool AudioSystem::IsPlaying(Voice v) const {
  const Slot* s = Find(v);
  return s && !s->selfPaused && !Ended(*s);
}

bool AudioSystem::IsPaused(Voice v) const {
  const Slot* s = Find(v);
  return s && s->selfPaused;
}

double AudioSystem::Position(Voice v) const {
  const Slot* s = Find(v);
  if (!s || Ended(*s)) return 0;
  const double length = s->clip->length();
  const double at = RunningPosition(*s);
  // Zero length is refused before fmod, which would give NaN. A 3 s loop that has run for 7 s is
  // at 1 s.
  if (length <= 0) return 0;
  return s->settings.loop ? std::fmod(at, length) : std::min(at, length);
}

int AudioSystem::playingCount() const {
  int n = 0;
  for (const Slot& s : m_slots) n += s.live && !s.selfPaused && !Ended(s);
  return n;
}

int AudioSystem::mixerChannels() const { return m_device ? m_device->channelCount() : 0; }

void AudioSystem::OnEndOfFrame() {
  // Finished voices give their mixer channels back; nothing else would.
  for (uint32_t i = 0; i < m_slots.size(); ++i)
    if (m_slots[i].live && Ended(m_slots[i])) Free(i);
}

ENG_REGISTER_SYSTEM(AudioSystem, 200);

}  // namespace eng
