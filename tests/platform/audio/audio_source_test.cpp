/*
 * Drives AudioSource through engine frames and checks its timeline: when it counts as playing,
 * what time() reports and how many voices the AudioSystem holds. Most tests use a headless engine,
 * where the system is silent and the unscaled clock alone decides when a sound ends. A source is
 * given its clip, loop and volume first, then played, and frames are run before its state is read
 * again. The last test opens a real mixer on SDL's dummy driver and talks to the AudioSystem
 * directly, voice by voice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

#include "audio_fixture.h"

namespace eng::test {
namespace {

// One frame at 60 per second. The end of a sound is noticed on a frame, so upper bounds on playing
// time allow this much beyond the clip's length.
constexpr double kFrame = 1.0 / 60.0;

class AudioSourceTest : public HeadlessAudioTest {
 protected:
  // The base constructor has run by now, so the scene and the registered systems exist before the
  // system is looked up and the speaker is made.
  AudioSourceTest() {
    audio = engine.GetSystem<AudioSystem>();
    source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  }
  // Sets up the shared speaker without starting it. The loop flag is written on each call, so a
  // looping set-up from an earlier step does not leak into the next.
  AudioSource* Source(const std::string& clip, bool loop = false) {
    source->clip(clip);
    source->loop(loop);
    return source;
  }
  /// Runs frames until the source stops playing (at most `limit` seconds); the seconds it played.
  double PlayedFor(double started, double limit = 10.0) {
    while (source->isPlaying() && Now() - started < limit) engine.Frame();
    // Measured from `started`, not from the call, so time already spent playing or paused since
    // then is included. The limit keeps a sound that never ends from hanging the test.
    return Now() - started;
  }
  // The name must be a bank clip, since Load gives null for others and the result is used
  // directly.
  [[nodiscard]] static double Length(const std::string& clip) { return AudioClip::Load(clip)->length(); }

  AudioSystem* audio = nullptr;
  AudioSource* source = nullptr;
};

TEST_F(AudioSourceTest, HeadlessEngineIsSilent) {
  ASSERT_NE(audio, nullptr);
  EXPECT_TRUE(audio->silent());
  EXPECT_EQ(audio->mixerChannels(), 0);
}

// A one-shot plays for its clip's length on the unscaled clock, whatever the time scale.
TEST_F(AudioSourceTest, PlaysForExactlyTheClipLengthAtAnyTimeScale) {
  const double length = Length("ARROW_SHOT");
  // Zero is the telling case: on the scaled clock the sound would never end.
  for (float scale : {1.0f, 0.25f, 0.0f, 2.0f}) {
    engine.time().timeScale = scale;
    Source("ARROW_SHOT")->Play();
    const double t0 = Now();
    double lastPlaying = t0;
    while (source->isPlaying() && Now() - t0 < 5) {
      EXPECT_NEAR(source->time(), Now() - t0, 1e-6) << "scale " << scale;
      // Keeps the last moment the source was seen playing. The end lies between that and the first
      // frame seen stopped, so the two checks after the loop pin the length down to one frame.
      lastPlaying = Now();
      engine.Frame();
    }
    EXPECT_FALSE(source->isPlaying()) << "scale " << scale;
    EXPECT_LT(lastPlaying - t0, length) << "scale " << scale;
    EXPECT_GE(Now() - t0, length) << "scale " << scale;
    EXPECT_EQ(audio->playingCount(), 0);
    // Once a sound has ended by itself the position reads zero, not the clip's length.
    EXPECT_EQ(source->time(), 0.0f);
  }
}

TEST_F(AudioSourceTest, LoopKeepsPlayingAndWrapsItsTime) {
  const double length = Length("ENV_BIRD_LOOP");
  Source("ENV_BIRD_LOOP", true)->Play();
  const double t0 = Now();
  // After two and a half lengths the position should be about half way through the third pass.
  // Frames overshoot slightly, so the expected value is worked out from the clock, not taken as
  // exactly half.
  Seconds(2.5 * length);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_NEAR(source->time(), std::fmod(Now() - t0, length), 1e-4);
  EXPECT_LT(source->time(), length);
}

TEST_F(AudioSourceTest, MusicByPathLoopsForever) {
  Source("Sound/Bgm/Bgm_Level", true)->volume(0.3f);
  source->Play();
  // The bank's music is expected to last 60 to 90 seconds, so 200 seconds takes even the longest
  // permitted track past its end twice.
  Seconds(200);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->volume(), 0.3f);
}

TEST_F(AudioSourceTest, StopEndsAtOnceAndFreesTheVoice) {
  // Both kinds are tried because a one-shot would end by itself in time, while a loop ends only if
  // Stop really works.
  for (bool loop : {false, true}) {
    Source(loop ? "ENV_WIND_LOOP" : "EXPLODE", loop)->Play();
    Seconds(0.1);
    ASSERT_TRUE(source->isPlaying());
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    EXPECT_EQ(audio->playingCount(), 0);
    // More frames are run to show that no later update brings the stopped voice back.
    Seconds(0.1);
    EXPECT_FALSE(source->isPlaying()) << "stays stopped";
  }
}

TEST_F(AudioSourceTest, PlayAgainRestartsFromTheStart) {
  const double length = Length("EXPLODE");
  Source("EXPLODE")->Play();
  Seconds(length / 2);
  source->Play();
  EXPECT_EQ(source->time(), 0.0f);
  // Play replaces the source's own voice instead of adding a second one; a count of 2 would mean
  // the old sound was still running underneath.
  EXPECT_EQ(audio->playingCount(), 1);
  EXPECT_GE(PlayedFor(Now()), length);
}

// Muting silences without changing the timeline: a muted channel is still busy.
TEST_F(AudioSourceTest, MutedSourceStillPlaysItsFullLength) {
  const double length = Length("UI_SUCCESS");
  Source("UI_SUCCESS")->mute(true);
  source->Play();
  const double t0 = Now();
  EXPECT_TRUE(source->isPlaying());
  Seconds(length / 2);
  // Toggling half way shows that neither change restarts the voice or ends it early; the total is
  // still measured from the first Play.
  source->mute(false);
  source->mute(true);
  const double played = PlayedFor(t0);
  EXPECT_GE(played, length);
  EXPECT_LT(played, length + kFrame + 1e-9);
  EXPECT_TRUE(source->mute());
}

// Unlike muting, a pause stops the position while the clock goes on. The clip plays about 0.25 s,
// waits 1 s, then plays the rest, so the time from start to end is the clip's length plus 1 s,
// give or take a frame.
TEST_F(AudioSourceTest, PausedSourceIsNotPlayingAndResumesWhereItWas) {
  const double length = Length("UI_CONTINUE");
  Source("UI_CONTINUE")->Play();
  const double t0 = Now();
  Seconds(0.25);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  const float heldAt = source->time();
  Seconds(1.0);
  EXPECT_EQ(source->time(), heldAt);
  // A voice paused through its source drops out of the playing count, whereas the listener's pause
  // in the next test leaves the source reporting that it plays.
  EXPECT_EQ(audio->playingCount(), 0);
  source->UnPause();
  EXPECT_TRUE(source->isPlaying());
  const double played = PlayedFor(t0);
  EXPECT_GE(played, length + 1.0 - 1e-6);
  EXPECT_LT(played, length + 1.0 + kFrame + 1e-6);
}

// The listener's pause holds every sound, which still counts as playing, so a pool does not hand
// a held channel to another effect.
TEST_F(AudioSourceTest, ListenerPauseHoldsEverySound) {
  const double length = Length("UI_PERFECT");
  Source("UI_PERFECT")->Play();
  const double t0 = Now();
  // Paused before any frame has run, so the position must stay at exactly zero however long the
  // wait.
  audio->paused(true);
  Seconds(length + 1);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);
  auto* other = GameObject::Create("Other")->AddComponent<AudioSource>();
  other->clip("ARROW_SHOT");
  other->Play();
  EXPECT_EQ(other->time(), 0.0f);
  Seconds(0.5);
  EXPECT_EQ(other->time(), 0.0f) << "a sound started while paused waits too";
  audio->paused(false);
  // The hold lasts length + 1 and then 0.5 s, and the whole clip still has to play afterwards. For
  // a 2.5 s clip that makes about 6.5 s in total, within PlayedFor's 10 s limit and above the
  // bound checked here.
  EXPECT_GE(PlayedFor(t0), length + 1.5 - 1e-6);
}

// Out-of-range volumes are pulled to the nearest end and read back that way: 1.7 becomes 1 and -1
// becomes 0 on the listener, and 3 becomes 1 on a source.
TEST_F(AudioSourceTest, ListenerVolumeIsClamped) {
  audio->volume(1.7f);
  EXPECT_EQ(audio->volume(), 1.0f);
  audio->volume(-1.0f);
  EXPECT_EQ(audio->volume(), 0.0f);
  source->volume(3.0f);
  EXPECT_EQ(source->volume(), 1.0f);
}

TEST_F(AudioSourceTest, MissingClipLogsOnceAndPlaysNothing) {
  const int before = log::ProblemCount();
  Source("NO_SUCH_SOUND")->Play();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(audio->playingCount(), 0);
  EXPECT_EQ(log::ProblemCount(), before + 1);
  EXPECT_NE(log::LastProblem().find("NO_SUCH_SOUND"), std::string::npos);
  source->Play();
  EXPECT_EQ(log::ProblemCount(), before + 1) << "the same source does not repeat itself";
  // A different missing name on the same source is reported again, so the silence above is about
  // the repeated clip and not about the source as a whole.
  source->PlayOneShot("ALSO_MISSING");
  EXPECT_EQ(log::ProblemCount(), before + 2);
  EXPECT_EQ(audio->playingCount(), 0);

  source->clip("");
  source->Play();
  EXPECT_EQ(log::ProblemCount(), before + 2) << "no clip is not an error";
}

TEST_F(AudioSourceTest, OneShotsOverlapAndStopWithTheSource) {
  source->PlayOneShot("Cry_1", 0.5f);
  // Shorter than the 0.2 s minimum expected of a cry, so the first shot is still sounding when the
  // second starts and both are counted.
  Seconds(0.05);
  source->PlayOneShot("Cry_1", 0.5f);
  EXPECT_EQ(audio->playingCount(), 2);
  EXPECT_FALSE(source->isPlaying()) << "one-shots are not the source's clip";
  // Stop has to end the one-shots too, although isPlaying does not report them.
  source->Stop();
  EXPECT_EQ(audio->playingCount(), 0);

  source->PlayOneShot("Cry_2");
  // The extra frame gives the system a chance to notice that the voice has run out.
  Seconds(Length("Cry_2") + kFrame);
  EXPECT_EQ(audio->playingCount(), 0) << "a one-shot ends by itself";
}

TEST_F(AudioSourceTest, DisablingOrDeactivatingStopsAndPlayOnAwakePlaysWhenEnabled) {
  Source("ENV_WIND_LOOP", true)->Play();
  source->enabled(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  EXPECT_FALSE(source->isPlaying()) << "a disabled source plays nothing";

  GameObject* go = GameObject::Create("Ambience");
  // Made inactive before the component is added, so that the clip, the loop flag and playOnAwake
  // are all in place when activation acts on them.
  go->SetActive(false);
  auto* ambience = go->AddComponent<AudioSource>();
  ambience->clip("ENV_WIND_LOOP");
  ambience->loop(true);
  ambience->playOnAwake(true);
  EXPECT_FALSE(ambience->isPlaying());
  go->SetActive(true);
  EXPECT_TRUE(ambience->isPlaying());
  go->SetActive(false);
  EXPECT_FALSE(ambience->isPlaying());
  EXPECT_EQ(audio->playingCount(), 0);
}

TEST_F(AudioSourceTest, DestroyedSourceStopsItsSound) {
  Source("ENV_WIND_LOOP", true)->Play();
  Destroy(source->gameObject());
  // The destruction is given one frame to take effect before the voices are counted.
  Frames(1);
  EXPECT_EQ(audio->playingCount(), 0);
}

// A channel pool as the game's sound manager keeps one: reuse the first idle channel, grow when
// every channel is busy.
TEST_F(AudioSourceTest, PoolReusesAChannelOnceItsSoundHasEnded) {
  GameObject* manager = GameObject::Create("Pool");
  std::vector<AudioSource*> pool;
  // Searches from the front, so the earliest idle channel wins, and adds a component only when
  // each one is busy. It returns the channel it used, which lets the test tell reuse from growth.
  auto shoot = [&] {
    AudioSource* idle = nullptr;
    for (AudioSource* s : pool)
      if (!s->isPlaying()) {
        idle = s;
        break;
      }
    if (!idle) idle = pool.emplace_back(manager->AddComponent<AudioSource>());
    idle->clip("ARROW_SHOT");
    idle->Play();
    return idle;
  };
  AudioSource* first = shoot();
  // Separates the two shots by two frames, so that later the first channel can be free while the
  // second is still busy.
  Frames(2);
  AudioSource* second = shoot();
  EXPECT_NE(first, second) << "two shots in quick succession need two channels";
  EXPECT_EQ(pool.size(), 2u);

  // Just before the first shot ends its channel is still taken.
  Seconds(Length("ARROW_SHOT") - 3 * kFrame);
  // Two frames had passed already and the wait was the length less three, which leaves the first
  // shot up to one frame short of its end.
  ASSERT_TRUE(first->isPlaying());
  EXPECT_EQ(pool.size(), 2u);
  while (first->isPlaying()) engine.Frame();
  EXPECT_TRUE(second->isPlaying()) << "the second shot started later";
  EXPECT_EQ(shoot(), first);
  EXPECT_EQ(pool.size(), 2u);
}

// No systems are created here, so the source has nothing to hand its sound to. Each call must
// still return quietly, with the source reporting idle at position zero.
TEST(AudioSourceAlone, WithoutAnAudioSystemNothingPlays) {
  Engine engine;
  engine.CreateScene("Bare");
  auto* s = GameObject::Create("Speaker")->AddComponent<AudioSource>();
  s->clip("ARROW_SHOT");
  s->Play();
  s->PlayOneShot("ARROW_SHOT");
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0f);
  s->Stop();
}

// With a sound device (SDL's dummy driver under test) voices go through the mixer.
TEST(AudioMixer, PlaysLoopsAndStopsOnTheDevice) {
  // Has to be set before the engine and audio system exist, because SDL reads it when it chooses a
  // driver.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioClip::SetCacheFolder(SharedSoundCache());
  EngineConfig config;
  config.headless = false;
  Engine engine(config);
  engine.CreateScene("Mixer");
  auto* audio = engine.AddSystem(std::make_unique<AudioSystem>(engine));
  // Waits for the device to settle before silent() is asked; until then the answer would not show
  // whether the mixer works.
  audio->WaitForDevice();
  // SDL's dummy driver always opens, so silence here means the mixer library, loaded once a
  // device opens, could not be loaded or lacks a call.
  ASSERT_FALSE(audio->silent()) << "the dummy sound device did not open through the mixer";

  const auto loop = AudioClip::Load("ENV_WIND_LOOP");
  std::vector<AudioSystem::Voice> voices;
  for (int i = 0; i < 10; ++i) voices.push_back(audio->Play(loop, {0.5f, i % 2 == 0, true}));
  EXPECT_EQ(audio->playingCount(), 10);
  // At least as many channels as voices, but not exactly as many, since the mixer may hold spare
  // ones.
  EXPECT_GE(audio->mixerChannels(), 10) << "channels grow as voices need them";
  audio->Pause(voices[0], true);
  EXPECT_FALSE(audio->IsPlaying(voices[0]));
  audio->Pause(voices[0], false);
  EXPECT_TRUE(audio->IsPlaying(voices[0]));
  for (auto v : voices) audio->Stop(v);
  EXPECT_EQ(audio->playingCount(), 0);

  // The count is remembered before ten more voices are played. If stopped voices kept their
  // channels, the second batch would push it higher.
  const int channels = audio->mixerChannels();
  for (int i = 0; i < 10; ++i) voices[i] = audio->Play(loop, {1.0f, false, true});
  EXPECT_EQ(audio->mixerChannels(), channels) << "stopped voices gave their channels back";
  for (auto v : voices) audio->Stop(v);

  // Music streams on the one music stream: the newer track takes it over and the older voice
  // ends; effects meanwhile keep their channels.
  const auto level = AudioClip::Load("Sound/Bgm/Bgm_Level"), bonus = AudioClip::Load("Sound/Bgm/Bgm_Bonus");
  const auto first = audio->Play(level, {1.0f, false, true});
  const auto effect = audio->Play(loop, {1.0f, false, true});
  EXPECT_TRUE(audio->IsPlaying(first));
  audio->Pause(first, true);
  EXPECT_FALSE(audio->IsPlaying(first));
  // Pausing the music must act on the music stream alone, so the effect started beside it goes on.
  EXPECT_TRUE(audio->IsPlaying(effect));
  audio->Pause(first, false);
  EXPECT_TRUE(audio->IsPlaying(first));
  const auto second = audio->Play(bonus, {1.0f, false, true});
  EXPECT_TRUE(audio->IsPlaying(second));
  EXPECT_FALSE(audio->IsPlaying(first)) << "the older track lost the stream";
  // The first voice is stale by now. Stop has to recognise that it no longer owns the stream, or
  // it would silence the track that took over.
  audio->Stop(first);
  EXPECT_TRUE(audio->IsPlaying(second)) << "stopping a voice that lost the stream leaves the new track playing";
  audio->Stop(second);
  EXPECT_FALSE(audio->IsPlaying(second));
  EXPECT_TRUE(audio->IsPlaying(effect));
  AudioClip::SetCacheFolder({});
}

}  // namespace
}  // namespace eng::test
