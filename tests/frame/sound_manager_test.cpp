/*
 * Exercises the pool of effect channels, the single music channel and the two mute switches by
 * starting sounds and reading back the audio sources. The fixture builds the manager from the
 * BasicManager template, which fills its clip list. A channel pairs a sound id with an audio
 * source: an effect takes an idle channel or adds one, and the id decides which channel a stop
 * reaches. Tests that need reuse first run frames until every channel is idle. The last test goes
 * without the template and looks at a manager created from stored switches.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/prefs_manager.h"
#include "frame/sound_manager.h"
#include "platform/audio/sound_bank.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "support/harness.h"

namespace tav {
namespace {

class SoundManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    h.engine().CreateScene("Test");
    // The shipped template, so the clip list is the game's own.
    ASSERT_NE(eng::Instantiate(eng::TemplateRef("BasicManager")), nullptr);
    sm = SoundManager::instance();
    ASSERT_NE(sm, nullptr);
    ASSERT_EQ(sm->gameObject()->name(), "SoundManager");
  }
  // Runs until every effect channel is idle.
  void UntilIdle() {
    // An ASSERT in a helper leaves only the helper. If the limit runs out, the calling test
    // carries on, already marked as failed.
    ASSERT_TRUE(h.RunUntil(
        [&] {
          for (const auto& a : sm->channels())
            if (a.sr.Get()->isPlaying()) return false;
          return true;
        },
        10));
  }

  test::Harness h;
  SoundManager* sm = nullptr;
};

TEST_F(SoundManagerTest, ClipListNamesEveryEffectByItsId) {
  const size_t ids = std::size(eng::EnumNames<eSound>::names);
  // Ids index the clip list directly, so both lists need the same length before the loop may read
  // them side by side.
  ASSERT_EQ(sm->audioClips.size(), ids);
  for (size_t i = 0; i < ids; ++i) {
    const std::string_view name = eng::EnumNames<eSound>::names[i];
    EXPECT_EQ(sm->audioClips[i], name) << i;
    // An id with an empty name has no effect behind it; its list entry must match, but no clip is
    // looked up.
    if (!name.empty()) {
      EXPECT_TRUE(eng::SoundBank::hasClip(name)) << name << " has no recipe";
    }
  }
}

TEST_F(SoundManagerTest, QuickRepeatsTakeTwoChannelsAndAFinishedOneIsReused) {
  sm->PlaySound(eSound::ARROW_SHOT, 1.0f);
  // No frame has run since the first shot, so its channel is still busy and the same id needs a
  // second one.
  sm->PlaySound(eSound::ARROW_SHOT, 0.5f);
  ASSERT_EQ(sm->channels().size(), 2u);
  EXPECT_TRUE(sm->channels()[0].sr.Get()->isPlaying());
  EXPECT_TRUE(sm->channels()[1].sr.Get()->isPlaying());
  UntilIdle();
  // Both channels are idle, so the first is taken again and its volume of 1.0 is overwritten with
  // 0.7.
  sm->PlaySound(eSound::ARROW_SHOT, 0.7f);
  ASSERT_EQ(sm->channels().size(), 2u);
  eng::AudioSource* first = sm->channels()[0].sr.Get();
  EXPECT_TRUE(first->isPlaying());
  EXPECT_FLOAT_EQ(first->volume(), 0.7f);
  EXPECT_EQ(first->clip(), "ARROW_SHOT");
  EXPECT_FALSE(first->loop());
}

TEST_F(SoundManagerTest, PoolGrowsWhileBusyAndRecyclesFromTheSearchPointerOnceFull) {
  const eSound ids[] = {eSound::UI_CLICK,   eSound::UI_SUCCESS,   eSound::UI_CONTINUE, eSound::UI_PERFECT,
                        eSound::UI_READY,   eSound::UI_START,     eSound::EXPLODE,     eSound::ARROW_SHOT,
                        eSound::ARROW_ROPE, eSound::ARROW_DEFAULT};
  // Ten different ids without a frame between them: none can finish, so each takes a channel of
  // its own.
  for (eSound id : ids) sm->PlaySound(id, 1.0f);
  ASSERT_EQ(sm->channels().size(), 10u);
  // Every channel busy: the pool grows past ten.
  sm->PlaySoundLoop(eSound::ENV_BIRD_LOOP, 0.2f);
  ASSERT_EQ(sm->channels().size(), 11u);
  EXPECT_TRUE(sm->channels()[10].sr.Get()->loop());
  // A loop does not end by itself, and UntilIdle would run into its limit if this one were left
  // playing.
  sm->StopSound(eSound::ENV_BIRD_LOOP);
  UntilIdle();

  // Full and idle: a new id takes the first idle channel from the search pointer on.
  sm->PlaySound(eSound::BOW_PULLBACK, 1.0f);
  // Channel 0 has just become busy, so this id goes to channel 1 and the pool stays at 11.
  sm->PlaySound(eSound::ENV_COW_HIT, 1.0f);
  ASSERT_EQ(sm->channels().size(), 11u);
  EXPECT_EQ(sm->channels()[0].eId, eSound::BOW_PULLBACK);
  EXPECT_EQ(sm->channels()[1].eId, eSound::ENV_COW_HIT);
  EXPECT_EQ(sm->channels()[1].sr.Get()->clip(), "ENV_COW_HIT");
  // The taken channel now answers to its new id.
  sm->StopSound(eSound::BOW_PULLBACK);
  EXPECT_FALSE(sm->channels()[0].sr.Get()->isPlaying());
  EXPECT_TRUE(sm->channels()[1].sr.Get()->isPlaying());
  sm->StopSound(eSound::UI_CLICK);  // its channel was taken over: nothing answers
  EXPECT_TRUE(sm->channels()[1].sr.Get()->isPlaying());
}

TEST_F(SoundManagerTest, EffectsOffPlayNothingAndBackOnUnmute) {
  sm->PlaySound(eSound::EXPLODE, 1.0f);
  ASSERT_EQ(sm->channels().size(), 1u);
  sm->SetMuteSound(true);
  EXPECT_TRUE(PrefsManager::MUTE_SOUND());
  EXPECT_TRUE(sm->channels()[0].sr.Get()->mute());
  sm->PlaySound(eSound::ARROW_SHOT, 1.0f);
  sm->PlayVictimSound("Cry_1");
  // While effects are off, neither the sound asked for by id nor the one asked for by name adds a
  // channel.
  EXPECT_EQ(sm->channels().size(), 1u);
  // The explosion from before the mute has to end first, or the check after the next request could
  // see it still playing.
  UntilIdle();
  sm->PlaySound(eSound::EXPLODE, 1.0f);
  EXPECT_FALSE(sm->channels()[0].sr.Get()->isPlaying());
  sm->SetMuteSound(false);
  EXPECT_FALSE(PrefsManager::MUTE_SOUND());
  EXPECT_FALSE(sm->channels()[0].sr.Get()->mute());
}

TEST_F(SoundManagerTest, SameMusicCarriesOnAndAMissingTrackKeepsThePreviousOne) {
  sm->PlayBgm("Level");
  eng::AudioSource* bgm = sm->bgmChannel();
  ASSERT_TRUE(bgm->isPlaying());
  // The manager puts "Bgm_" in front of the name it is given; the clip is that name under
  // Sound/Bgm/.
  EXPECT_EQ(sm->bgmName(), "Bgm_Level");
  EXPECT_FLOAT_EQ(bgm->volume(), 0.3f);
  EXPECT_TRUE(bgm->loop());
  h.Seconds(1);
  // A restart would set the position back to about 0, below this value.
  const float t = bgm->time();
  EXPECT_GT(t, 0.5f);
  sm->PlayBgm("Level");
  EXPECT_GE(bgm->time(), t) << "the same track is not restarted";

  const int problems = eng::log::ProblemCount();
  sm->PlayBgm("Nowhere");
  EXPECT_EQ(eng::log::ProblemCount(), problems + 1);
  EXPECT_EQ(eng::log::LastProblem().find("> BGM Load Fail") != std::string::npos, true);
  EXPECT_TRUE(bgm->isPlaying());
  EXPECT_EQ(bgm->clip(), "Sound/Bgm/Bgm_Level");
  // The failure is logged once. Asking again for the same missing track must not add a second
  // problem.
  sm->PlayBgm("Nowhere");
  EXPECT_EQ(eng::log::ProblemCount(), problems + 1);

  sm->PlayBgm("Bonus");
  EXPECT_EQ(bgm->clip(), "Sound/Bgm/Bgm_Bonus");
  sm->StopBgm();
  EXPECT_FALSE(bgm->isPlaying());
  // The name is the same as before the stop, so it must not be taken for a track that is already
  // running.
  sm->PlayBgm("Bonus");
  EXPECT_TRUE(bgm->isPlaying()) << "after a stop the same music can be asked for again";
}

TEST_F(SoundManagerTest, MusicSwitchIsStoredAndApplied) {
  sm->PlayBgm("Special");
  sm->SetMuteBgm(true);
  EXPECT_TRUE(PrefsManager::MUTE_BGM());
  EXPECT_TRUE(sm->bgmChannel()->mute());
  sm->PlayBgm("Level");
  EXPECT_TRUE(sm->bgmChannel()->mute()) << "a new track starts muted";
  sm->SetMuteBgm(false);
  EXPECT_FALSE(sm->bgmChannel()->mute());
}

TEST(SoundManagerStore, SwitchesAreReadFromTheStoreAtCreation) {
  test::Harness h;
  h.engine().CreateScene("Test");
  // Stored before instance() creates the manager, since the test is about what is read at that
  // moment.
  PrefsManager::MUTE_BGM(true);
  SoundManager* sm = SoundManager::instance();
  EXPECT_TRUE(SoundManager::MUTE_BGM());
  EXPECT_TRUE(sm->bgmChannel()->mute());
  EXPECT_FALSE(sm->bgmChannel()->isPlaying());
}

}  // namespace
}  // namespace tav
