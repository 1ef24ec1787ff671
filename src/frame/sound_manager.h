#pragma once
// Music and sound effects. Music is one looping track at a time; effects play through a pool
// of channels on the manager's object that grows while every channel is busy and, once it holds
// MAX_SOUNDSOURCE channels, recycles idle ones. The two mute switches are stored.
#include <string>
#include <vector>

#include "frame/e_sound.h"
#include "platform/audio/audio_source.h"
#include "platform/core/singleton.h"

namespace tav {

class SoundManager : public eng::Singleton<SoundManager> {
  ENG_COMPONENT(SoundManager)

 public:
  static constexpr int MAX_SOUNDSOURCE = 10;

  struct cAudio {
    eSound eId = eSound::UI_CLICK;
    eng::Ref<eng::AudioSource> sr;
  };

  template <class V>
  void Fields(V& v) {
    v("audioClips", audioClips);
  }

  // Clip names indexed by eSound value ("" where no clip is set).
  std::vector<std::string> audioClips;

  [[nodiscard]] static bool MUTE_BGM();
  [[nodiscard]] static bool MUTE_SOUND();

  void Awake() override;

  void PlaySound(eSound eID, float fVolume) { PlaySound(eID, fVolume, false); }
  void PlaySoundLoop(eSound eID, float fVolume) { PlaySound(eID, fVolume, true); }
  void PlaySound(eSound eID, float fVolume, bool bLoop);
  void StopSound(eSound eID);
  void PlayVictimSound(const std::string& clip);

  // Plays "Bgm_" + strName at volume 0.3 unless it is already the current track.
  void PlayBgm(const std::string& strName);
  void PlayBGM(const std::string& szFileName, float fVolume);
  void StopBgm();

  void SetMuteBgm(bool bMute);
  void SetMuteSound(bool bMute);

  [[nodiscard]] const std::vector<cAudio>& channels() const { return m_AudioList; }
  [[nodiscard]] eng::AudioSource* bgmChannel() const { return m_audioBgm.Get(); }
  [[nodiscard]] eng::AudioSource* victimChannel() const { return m_audioVictim.Get(); }
  [[nodiscard]] const std::string& bgmName() const { return m_szBgmName; }

 private:
  eng::AudioSource* GetEmptyAudioSource(eSound eID);
  [[nodiscard]] std::string ClipOf(eSound eID) const;

  std::vector<cAudio> m_AudioList;
  eng::Ref<eng::AudioSource> m_audioBgm;
  eng::Ref<eng::AudioSource> m_audioVictim;
  int m_nSearchPtr = 0;
  std::string m_szBgmName;
};

}  // namespace tav
