/*
 * Plays effects on channels added to the manager's object on demand, and keeps separate channels
 * for music and for victim sounds. An effect first looks for an idle channel that last played the
 * same sound, then takes what GetEmptyAudioSource returns. The mute switches are stored through
 * PrefsManager, which is read again whenever a sound is asked for or a pool channel is made. Awake
 * creates the music and victim channels, and calls that need them do nothing audible before it has
 * run.
 */
#include "frame/sound_manager.h"

#include "data/prefs_manager.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace tav {

bool SoundManager::MUTE_BGM() { return PrefsManager::MUTE_BGM(); }
bool SoundManager::MUTE_SOUND() { return PrefsManager::MUTE_SOUND(); }

void SoundManager::Awake() {
  Singleton<SoundManager>::Awake();
  eng::AudioSource* bgm = gameObject()->AddComponent<eng::AudioSource>();
  bgm->loop(true);
  bgm->playOnAwake(false);
  bgm->mute(MUTE_BGM());
  m_audioBgm = eng::Ref<eng::AudioSource>(bgm);
  eng::AudioSource* victim = gameObject()->AddComponent<eng::AudioSource>();
  victim->playOnAwake(false);
  m_audioVictim = eng::Ref<eng::AudioSource>(victim);
}

std::string SoundManager::ClipOf(eSound eID) const {
  const auto i = static_cast<size_t>(eID);
  // An eSound value beyond the configured list gives an empty clip name instead of reading past
  // the end.
  return i < audioClips.size() ? audioClips[i] : std::string();
}

void SoundManager::PlaySound(eSound eID, float fVolume, bool bLoop) {
  // A muted effect is dropped, not played silently, so unmuting does not reveal sounds asked for
  // in the meantime.
  if (MUTE_SOUND()) return;
  for (cAudio& a : m_AudioList) {
    eng::AudioSource* sr = a.sr.Get();
    // An idle channel with this id already holds the right clip, so only the volume is set again.
    if (a.eId == eID && sr && !sr->isPlaying()) {
      sr->volume(fVolume);
      sr->Play();
      return;
    }
  }
  eng::AudioSource* sr = GetEmptyAudioSource(eID);
  sr->loop(bLoop);
  sr->volume(fVolume);
  sr->clip(ClipOf(eID));
  sr->Play();
}

eng::AudioSource* SoundManager::GetEmptyAudioSource(eSound eID) {
  const int count = static_cast<int>(m_AudioList.size());
  if (count >= MAX_SOUNDSOURCE) {
    for (int i = 0; i < count; ++i) {
      // The search starts after the channel handed out last and wraps round. With 10 channels and
      // m_nSearchPtr at 8 it tries 8, 9, 0, 1 and so on; if 9 is idle, the next search begins at
      // 0.
      const int index = (m_nSearchPtr + i) % count;
      cAudio& a = m_AudioList[static_cast<size_t>(index)];
      eng::AudioSource* sr = a.sr.Get();
      if (sr && !sr->isPlaying()) {
        m_nSearchPtr = (index + 1) % count;
        a.eId = eID;
        return sr;
      }
    }
  }
  // Reached below the limit, and also at the limit when no channel is idle, so the list can grow
  // past MAX_SOUNDSOURCE.
  eng::AudioSource* sr = gameObject()->AddComponent<eng::AudioSource>();
  sr->playOnAwake(false);
  sr->mute(MUTE_SOUND());
  m_AudioList.push_back({eID, eng::Ref<eng::AudioSource>(sr)});
  return sr;
}

void SoundManager::StopSound(eSound eID) {
  for (cAudio& a : m_AudioList)
    if (a.eId == eID)
      if (eng::AudioSource* sr = a.sr.Get()) sr->Stop();
}

void SoundManager::PlayVictimSound(const std::string& clip) {
  if (MUTE_SOUND()) return;
  if (eng::AudioSource* sr = m_audioVictim.Get()) sr->PlayOneShot(clip, 0.5f);
}

void SoundManager::PlayBgm(const std::string& strName) {
  const std::string file = "Bgm_" + strName;
  if (file == m_szBgmName) return;
  PlayBGM(file, 0.3f);
}

void SoundManager::PlayBGM(const std::string& szFileName, float fVolume) {
  m_szBgmName = szFileName;
  eng::AudioSource* bgm = m_audioBgm.Get();
  if (!bgm) return;
  const std::string path = "Sound/Bgm/" + szFileName;
  // The clip is looked up before the running track is stopped, so a missing file leaves the old
  // music playing.
  if (eng::AudioClip::Find(path)) {
    bgm->Stop();
    bgm->volume(fVolume);
    bgm->loop(true);
    bgm->clip(path);
    bgm->Play();
  } else {
    eng::log::warn("> BGM Load Fail");
  }
  bgm->mute(MUTE_BGM());
}

void SoundManager::StopBgm() {
  if (eng::AudioSource* bgm = m_audioBgm.Get()) bgm->Stop();
  // Forget the track, or asking for the same music again would leave the game silent.
  m_szBgmName.clear();
}

void SoundManager::SetMuteBgm(bool bMute) {
  PrefsManager::MUTE_BGM(bMute);
  if (eng::AudioSource* bgm = m_audioBgm.Get()) bgm->mute(bMute);
}

void SoundManager::SetMuteSound(bool bMute) {
  PrefsManager::MUTE_SOUND(bMute);
  for (cAudio& a : m_AudioList)
    if (eng::AudioSource* sr = a.sr.Get()) sr->mute(bMute);
}

ENG_REGISTER_COMPONENT(SoundManager);

}  // namespace tav
