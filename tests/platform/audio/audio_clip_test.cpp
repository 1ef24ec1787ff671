/*
 * Checks how a sound name becomes a bank clip, how long that clip is, and where its rendered WAV
 * file lives. Names go through ClipNameFor, Load returns a shared clip or null, and file() renders
 * into the cache folder on demand. The cache folder, the built folder and the problem count are
 * process-wide state, so the tests compare counts against a starting value and put folder settings
 * back when they finish. SoundBank::render serves as the reference for lengths, and
 * SoundBank::cachedFile for paths.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/audio/sound_bank.h"
#include "platform/audio/synth/wav.h"
#include "platform/core/log.h"
#include "support/harness.h"

#include "audio_fixture.h"

namespace eng::test {
namespace {

namespace fs = std::filesystem;

// The name is taken from the last path component, with a .wav ending dropped and case kept, and
// must then match a bank clip. "Sound/Bgm/Bgm_Level" gives "Bgm_Level", while
// "../../ARROW_SHOT/.." ends in ".." and gives the empty string that stands for no clip.
TEST(AudioClipName, MapsEffectNamesAndMusicPathsToBankClips) {
  struct Case {
    const char* asked;
    const char* clip;
  };
  const Case cases[] = {
      {"ARROW_SHOT", "ARROW_SHOT"},
      {"Cry_2", "Cry_2"},
      {"Sound/Bgm/Bgm_Level", "Bgm_Level"},
      {"Sound/Bgm/Bgm_Special", "Bgm_Special"},
      {"Bgm_Bonus.wav", "Bgm_Bonus"},
      {"Sound/Bgm/Bgm_Nope", ""},
      {"Sound/Bgm/", ""},
      {"arrow_shot", ""},
      {"", ""},
      {"../../ARROW_SHOT/..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioClip::ClipNameFor(c.asked), c.clip) << c.asked;
}

TEST(AudioClipLoad, SameClipForEveryLoadOfAName) {
  const auto a = AudioClip::Load("Sound/Bgm/Bgm_Level");
  const auto b = AudioClip::Load("Bgm_Level");
  ASSERT_NE(a, nullptr);
  // Pointers are compared, not contents: a path and a bare name that map to the same clip must
  // share one object.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->name(), "Bgm_Level");
  EXPECT_TRUE(a->loopsByDesign());
  EXPECT_FALSE(AudioClip::Load("ARROW_SHOT")->loopsByDesign());
}

// The problem count is a running total, so only its change matters. The message has to carry the
// name as it was asked for, path included, because that is what a caller can search for.
TEST(AudioClipLoad, MissingSoundIsLoggedByName) {
  const int before = log::ProblemCount();
  EXPECT_EQ(AudioClip::Load("Sound/Bgm/Bgm_Nope"), nullptr);
  EXPECT_EQ(log::ProblemCount(), before + 1);
  EXPECT_NE(log::LastProblem().find("Sound/Bgm/Bgm_Nope"), std::string::npos) << log::LastProblem();
  EXPECT_EQ(AudioClip::Find("Sound/Bgm/Bgm_Nope"), nullptr);
  EXPECT_EQ(log::ProblemCount(), before + 1) << "Find is quiet";
}

// Adds nothing to AudioTest but a suite name of its own. The base points the clips at the shared
// cache folder before each test and clears the setting afterwards.
class AudioClipLength : public AudioTest {};

// The silent timeline is only as right as these lengths. The music takes the same path and is
// left out: rendering it here again would cost seconds under the sanitizers.
TEST_F(AudioClipLength, MatchesTheRenderedBankClip) {
  for (const std::string& name : SoundBank::clipNames()) {
    if (name.starts_with("Bgm_")) continue;
    const auto clip = AudioClip::Load(name);
    ASSERT_NE(clip, nullptr) << name;
    // The tolerance is far below one sample period, so a length that is off by a single frame
    // fails.
    EXPECT_NEAR(clip->length(), SoundBank::render(name).seconds(), 1e-9) << name;
  }
}

TEST_F(AudioClipLength, CachedFileIsWhereTheBankPutsIt) {
  const auto clip = AudioClip::Load("ARROW_ROPE");
  ASSERT_NE(clip, nullptr);
  const auto file = clip->file();
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(*file, SoundBank::cachedFile(SharedSoundCache(), "ARROW_ROPE"));
  const auto info = synth::readWavInfo(*file);
  ASSERT_TRUE(info.has_value());
  // The cast makes this a floating-point division; whole-number division would drop the fraction
  // of a second.
  EXPECT_NEAR(static_cast<double>(info->frames) / info->sampleRate, clip->length(), 1e-9);
}

TEST(AudioClipCache, LoadingMakesNothingAndAFileIsMadeOnlyWhenAsked) {
  tav::test::TempDir dir;
  AudioClip::SetCacheFolder(dir.path() / "sound");
  const auto clip = AudioClip::Load("UI_CLICK");
  ASSERT_NE(clip, nullptr);
  // Load must not touch the disk, so even the folder is still absent here. It appears once file()
  // is called.
  EXPECT_FALSE(fs::exists(dir.path() / "sound"));

  const auto file = clip->file();
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(fs::exists(*file));
  int wavs = 0;
  // Adds one for each .wav entry and zero for others, so a version stamp beside the clip does not
  // disturb the count.
  for (const auto& e : fs::directory_iterator(dir.path() / "sound")) wavs += e.path().extension() == ".wav";
  EXPECT_EQ(wavs, 1) << "only the clip asked for is rendered";
  AudioClip::SetCacheFolder({});
}

// The order of choice is the folder set by code, then the environment variable, then a complete
// built folder, then cache/sound under the data folder. Each stage clears or sets the higher ones
// so that the one under test decides.
TEST(AudioClipCache, FolderComesFromTheEnvironmentElseTheBuildElseTheDataFolder) {
  tav::test::Harness h;
  tav::test::TempDir dir;
  AudioClip::SetCacheFolder({});
  const char* env = std::getenv("TAVRIN_SOUND_CACHE");
  // Copied into a string because the pointer from getenv may not survive the unsetenv and setenv
  // calls below.
  const std::string saved = env ? env : "";
  unsetenv("TAVRIN_SOUND_CACHE");
  const fs::path built = AudioClip::BuiltFolder();
  ASSERT_FALSE(built.empty()) << "this build names no folder for its clips";
  EXPECT_TRUE(SoundBank::holdsEveryClip(built)) << "the build did not make every clip in " << built;
  EXPECT_EQ(AudioClip::CacheFolder(), built);

  // A build folder is used only whole and current: an interrupted build or an older recipe
  // sends the game to the data folder, where clips are made as needed.
  const fs::path partial = dir.path() / "partial", stale = dir.path() / "stale", whole = dir.path() / "whole";
  // Links, not copies: the music alone is tens of megabytes. Changed files are unlinked first,
  // so the build's own folder is never written through.
  for (const fs::path& f : {whole, partial, stale}) {
    fs::create_directory(f);
    for (const auto& e : fs::directory_iterator(built)) fs::create_symlink(e.path(), f / e.path().filename());
  }
  fs::remove(SoundBank::cachedFile(partial, "UI_CLICK"));
  fs::remove(stale / "ARROW_SHOT.version");
  // The WAV itself is still present, so the stamp's text alone must be enough to disqualify the
  // folder.
  std::ofstream(stale / "ARROW_SHOT.version") << "synth 0 recipe 0\n";
  const struct {
    fs::path folder;
    fs::path expected;
  } cases[] = {
      {whole, whole},
      {partial, h.dataDir() / "cache" / "sound"},
      {stale, h.dataDir() / "cache" / "sound"},
      {dir.path() / "missing", h.dataDir() / "cache" / "sound"},
      {{}, h.dataDir() / "cache" / "sound"},
  };
  for (const auto& c : cases) {
    AudioClip::SetBuiltFolder(c.folder);
    EXPECT_EQ(AudioClip::CacheFolder(), c.expected) << c.folder;
  }
  // The good built folder is put back before the variable is set, so the next check shows the
  // environment winning over a folder that would otherwise be used.
  AudioClip::SetBuiltFolder(built);

  setenv("TAVRIN_SOUND_CACHE", "/somewhere/shared", 1);
  EXPECT_EQ(AudioClip::CacheFolder(), fs::path("/somewhere/shared"));
  // The variable is still set here, which proves that a folder set by code outranks it.
  AudioClip::SetCacheFolder("/set/by/code");
  EXPECT_EQ(AudioClip::CacheFolder(), fs::path("/set/by/code"));
  AudioClip::SetCacheFolder({});
  if (saved.empty())
    unsetenv("TAVRIN_SOUND_CACHE");
  else
    setenv("TAVRIN_SOUND_CACHE", saved.c_str(), 1);
}

// A regular file stands where a parent folder is needed, so creating the folder fails whatever the
// user's permissions are.
TEST(AudioClipCache, UnwritableFolderIsReportedAndTheLengthStillRight) {
  tav::test::TempDir dir;
  const fs::path blocker = dir.path() / "not-a-folder";
  std::ofstream(blocker) << "x";
  AudioClip::SetCacheFolder(blocker / "sound");
  const auto clip = AudioClip::Load("UI_READY");
  ASSERT_NE(clip, nullptr);
  // Counted after Load, so that the rise below can come only from file().
  const int before = log::ProblemCount();
  EXPECT_FALSE(clip->file().has_value());
  EXPECT_GT(log::ProblemCount(), before);
  EXPECT_NE(log::LastProblem().find("writable"), std::string::npos) << log::LastProblem();
  // The timeline needs the length even when no file can be written, so it must not depend on the
  // cache.
  EXPECT_NEAR(clip->length(), SoundBank::render("UI_READY").seconds(), 1e-9);
  AudioClip::SetCacheFolder({});
}

}  // namespace
}  // namespace eng::test
