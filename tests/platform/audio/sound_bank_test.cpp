/*
 * Checks the sound bank from rendering to disk. Each clip in one table is rendered and measured
 * for length, loudness, clean ends or a seamless loop, and for giving the same samples again. The
 * WAV reader and writer are then tested in a temporary folder with good, cut and foreign files.
 * Last, writeCache is run repeatedly over one folder with tiny recipes to show which clips it
 * writes, keeps or fails. Full renders are held in a process-wide map, so several tests can share
 * one result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/sound_bank.h"
#include "platform/audio/synth/recipes.h"
#include "platform/audio/synth/wav.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using synth::PcmBuffer;

// One row per bank clip, with both length limits inclusive. The rows must stay in the bank's own
// order, because ListsExactlyTheExpectedClips compares the names as a sequence.
struct ClipExpectation {
  const char* name;
  double minSeconds;
  double maxSeconds;
};

// Every clip the game asks for, with the length that suits its use.
const ClipExpectation kClips[] = {
    {"UI_CLICK", 0.02, 0.15},
    {"UI_SUCCESS", 0.8, 3.0},
    {"UI_CONTINUE", 0.6, 3.0},
    {"UI_PERFECT", 0.6, 2.5},
    {"UI_SPECIAL_RESULT", 0.8, 3.0},
    {"UI_READY", 0.2, 1.0},
    {"UI_START", 0.3, 1.5},
    {"ENV_WIND_LOOP", 4.0, 20.0},
    {"ENV_BIRD_LOOP", 2.0, 10.0},
    {"ENV_BIRD_DEAD", 0.2, 1.2},
    {"ENV_SHEEP_HIT", 0.4, 1.5},
    {"ENV_COW_HIT", 0.6, 2.5},
    {"ENV_WATER_SPLASH", 0.4, 2.0},
    {"EXPLODE", 0.8, 3.0},
    {"ARROW_SHOT", 0.15, 0.8},
    {"ARROW_ROPE", 0.1, 0.8},
    {"ARROW_TELEPORT", 0.3, 1.5},
    {"ARROW_FRUIT", 0.1, 0.8},
    {"ARROW_DEFAULT", 0.1, 0.8},
    {"BOW_PULLBACK", 0.3, 0.8},
    {"BOW_PULLBACK_2SEC", 1.99, 2.01},
    {"ARROW_WOOD", 0.1, 0.5},
    {"ARROW_STONE", 0.1, 0.6},
    {"ARROW_CREATURE", 0.1, 0.4},
    {"LEVEL_RESCUE", 0.3, 1.2},
    {"LEVEL_STAR", 0.2, 0.8},
    {"LEVEL_STAR_LAST", 0.3, 1.2},
    {"LEVEL_DEATH", 0.6, 1.6},
    {"Cry_1", 0.2, 1.2},
    {"Cry_2", 0.2, 1.2},
    {"Cry_3", 0.2, 1.2},
    {"Bgm_Level", 60.0, 90.0},
    {"Bgm_Bonus", 60.0, 90.0},
    {"Bgm_Special", 60.0, 90.0},
};

// Rendering the music takes a while under the sanitizers, so each clip is rendered once.
const PcmBuffer& rendered(const std::string& name) {
  // Lives as long as the process. Inserting into a std::map does not move its elements, so
  // references handed out earlier stay valid while other clips are added.
  static std::map<std::string, PcmBuffer> cache;
  auto it = cache.find(name);
  if (it == cache.end()) {
    it = cache.emplace(name, SoundBank::render(name)).first;
  }
  return it->second;
}

// Largest absolute sample over every channel in the frames from `from` up to but not including
// `from + count`. The caller keeps that range inside the buffer.
float channelPeak(const PcmBuffer& b, std::size_t from, std::size_t count) {
  float p = 0.0f;
  for (std::size_t i = from; i < from + count; ++i) {
    for (int c = 0; c < b.channels(); ++c) {
      p = std::max(p, std::fabs(b.at(i, c)));
    }
  }
  return p;
}

// How far the wrap from the last frame to the first jumps, against the ordinary sample-to-sample
// movement just either side of it. A seamless loop jumps no more than its neighbourhood moves.
void expectSeamless(const PcmBuffer& b, const std::string& name) {
  const std::size_t n = b.frames();
  // Sixty-four steps are measured at each end, reaching back to frame n - 65, so the clip needs at
  // least 65 frames or the unsigned index would wrap.
  constexpr std::size_t kSide = 64;
  for (int c = 0; c < b.channels(); ++c) {
    double movement = 0.0;
    for (std::size_t i = 0; i < kSide; ++i) {
      movement += std::fabs(b.at(i + 1, c) - b.at(i, c));
      movement += std::fabs(b.at(n - 1 - i, c) - b.at(n - 2 - i, c));
    }
    // The average of 128 steps, 64 from each end.
    movement /= 2.0 * kSide;
    const double jump = std::fabs(b.at(0, c) - b.at(n - 1, c));
    // With an average step of 0.01 the wrap may jump by up to 0.045. The constant part keeps a
    // loop with very quiet ends from failing over a tiny difference.
    EXPECT_LE(jump, 4.0 * movement + 0.005) << name << " channel " << c;
  }
}

class SoundBankClip : public ::testing::TestWithParam<ClipExpectation> {};

TEST_P(SoundBankClip, RendersAudibleUnclippedAndFitting) {
  const ClipExpectation& e = GetParam();
  const PcmBuffer& clip = rendered(e.name);
  // Fatal on purpose: the checks below index the last frame as frames() - 1, which would wrap
  // round on an empty buffer.
  ASSERT_FALSE(clip.empty()) << e.name;
  EXPECT_GE(clip.seconds(), e.minSeconds) << e.name;
  EXPECT_LE(clip.seconds(), e.maxSeconds) << e.name;
  EXPECT_GT(synth::rms(clip), 0.02f) << e.name << " is (nearly) silent";
  EXPECT_LT(synth::peak(clip), 0.99f) << e.name << " clips";
  EXPECT_GT(synth::peak(clip), 0.3f) << e.name << " is far too quiet against the others";
  // Needed besides the peak checks, because a NaN compares false and can slip through a scan built
  // on std::max, such as channelPeak.
  EXPECT_TRUE(std::all_of(clip.samples().begin(), clip.samples().end(), [](float s) { return std::isfinite(s); }));

  // The bank decides which rule applies. A loop may start and end at any level as long as the two
  // meet, while a one-shot has to begin and end near zero.
  if (SoundBank::isLooping(e.name)) {
    expectSeamless(clip, e.name);
  } else {
    // One-shots start and end at silence: no click when started or cut off.
    EXPECT_LT(channelPeak(clip, 0, 1), 0.01f) << e.name;
    EXPECT_LT(channelPeak(clip, clip.frames() - 1, 1), 0.01f) << e.name;
  }
  const bool music = std::string(e.name).starts_with("Bgm_");
  EXPECT_EQ(clip.channels(), music ? 2 : 1) << e.name;
  if (music) {
    // Audible all the way through: no dead stretch of a second anywhere in the track.
    const std::size_t second = synth::framesFor(1.0);
    // Steps through whole seconds, and the condition keeps each window inside the clip. A track of
    // 75.5 s gives 75 windows, with the last half second left out.
    for (std::size_t at = 0; at + second <= clip.frames(); at += second) {
      EXPECT_GT(channelPeak(clip, at, second), 0.05f) << e.name << " near " << at / second << " s";
    }
  }
}

TEST_P(SoundBankClip, RendersTheSameEveryTime) {
  const ClipExpectation& e = GetParam();
  // One side is rendered afresh, since comparing the stored clip with itself would prove nothing.
  // Samples must match exactly, so recipes may not draw on the clock or an unseeded generator.
  EXPECT_EQ(SoundBank::render(e.name).samples(), rendered(e.name).samples()) << e.name;
}

// The clip's name becomes part of the test's name, so a failure points straight at it. GoogleTest
// needs such names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllClips, SoundBankClip, ::testing::ValuesIn(kClips),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SoundBank, ListsExactlyTheExpectedClips) {
  std::vector<std::string> expected;
  for (const auto& e : kClips) {
    expected.emplace_back(e.name);
  }
  // Compares whole vectors, so a missing, extra or reordered clip fails. A clip added to the bank
  // therefore needs a row in kClips at the same position.
  EXPECT_EQ(SoundBank::clipNames(), expected);
  EXPECT_TRUE(SoundBank::hasClip("EXPLODE"));
  EXPECT_FALSE(SoundBank::hasClip("explode"));
  EXPECT_TRUE(SoundBank::isLooping("ENV_WIND_LOOP"));
  EXPECT_TRUE(SoundBank::isLooping("Bgm_Bonus"));
  EXPECT_FALSE(SoundBank::isLooping("ARROW_SHOT"));
  // An unknown name gives an empty buffer, not an error, so callers have to check for it.
  EXPECT_TRUE(SoundBank::render("NO_SUCH_CLIP").empty());
}

TEST(SoundBank, MusicTracksDiffer) {
  // Three tracks, not one rendered three times.
  const PcmBuffer& level = rendered("Bgm_Level");
  const PcmBuffer& bonus = rendered("Bgm_Bonus");
  const PcmBuffer& special = rendered("Bgm_Special");
  EXPECT_NE(level.samples(), bonus.samples());
  EXPECT_NE(bonus.samples(), special.samples());
  EXPECT_NE(level.samples(), special.samples());
}

// Gives each test a fresh folder and removes it afterwards.
class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shared by every test in the process, so two folders made here differ even if the clock reads
    // the same. The clock value helps to keep apart processes that run at the same time.
    static std::atomic<int> counter{0};
    m_folder =
        fs::temp_directory_path() /
        ("tavrin-sound-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         std::to_string(counter++) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a failed clean-up cannot turn into a test
    // failure.
    std::error_code ec;
    fs::remove_all(m_folder, ec);
  }
  fs::path m_folder;
};

using WavFile = TempFolder;

TEST_F(WavFile, RoundTripsHeaderAndSamples) {
  for (int channels : {1, 2}) {
    PcmBuffer b(channels, 1001);
    for (std::size_t i = 0; i < b.samples().size(); ++i) {
      // Scaled to 0.9 so that the wave stays within full scale, leaving the two samples set below
      // as the only ones to be clamped.
      b.samples()[i] = std::sin(static_cast<float>(i) * 0.01f) * 0.9f;
    }
    b.samples()[3] = 1.5f;  // beyond full scale: clamped, not wrapped round
    b.samples()[4] = -1.5f;
    const fs::path file = m_folder / ("round" + std::to_string(channels) + ".wav");
    ASSERT_TRUE(synth::writeWav(file, b));
    // A 44-byte header and two bytes per sample: 2046 bytes for 1001 mono frames and 4048 for
    // stereo.
    EXPECT_EQ(fs::file_size(file), 44u + b.samples().size() * 2);
    const auto info = synth::readWavInfo(file);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->channels, channels);
    EXPECT_EQ(info->sampleRate, synth::kSampleRate);
    EXPECT_EQ(info->bitsPerSample, 16);
    EXPECT_EQ(info->frames, 1001u);
    const auto back = synth::readWav(file);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->samples().size(), b.samples().size());
    EXPECT_FLOAT_EQ(back->samples()[3], 1.0f);
    EXPECT_FLOAT_EQ(back->samples()[4], -1.0f);
    // Starts after the samples that were overwritten. Storing 16 bits loses precision, so a value
    // may come back up to one step of 1/32767 away.
    for (std::size_t i = 5; i < b.samples().size(); ++i) {
      ASSERT_NEAR(back->samples()[i], b.samples()[i], 1.0f / 32767.0f) << i;
    }
  }
}

TEST_F(WavFile, RefusesTruncatedAndForeignFiles) {
  const fs::path good = m_folder / "good.wav";
  ASSERT_TRUE(synth::writeWav(good, PcmBuffer(1, 500)));
  const fs::path cut = m_folder / "cut.wav";
  fs::copy_file(good, cut);
  // The 500 mono frames take 1000 bytes, but only 300 remain after the header. The header itself
  // is intact, so the reader must compare the size it promises with the size of the file.
  fs::resize_file(cut, 44 + 300);
  EXPECT_FALSE(synth::readWavInfo(cut).has_value());
  EXPECT_FALSE(synth::readWav(cut).has_value());

  const fs::path text = m_folder / "text.wav";
  std::ofstream(text) << "not a sound at all, just some words";
  EXPECT_FALSE(synth::readWavInfo(text).has_value());
  EXPECT_FALSE(synth::readWavInfo(m_folder / "missing.wav").has_value());

  // A folder where a clip should be is refused, not read as a file of unknown size.
  fs::create_directories(m_folder / "folder.wav");
  EXPECT_FALSE(synth::readWavInfo(m_folder / "folder.wav").has_value());
  EXPECT_FALSE(synth::readWav(m_folder / "folder.wav").has_value());
}

// Two recipes of different lengths, so a file's frame count tells which of them made it.
PcmBuffer tinyClip() { return PcmBuffer::mono(0.01); }
PcmBuffer otherTinyClip() { return PcmBuffer::mono(0.02); }

using SoundCache = TempFolder;

TEST_F(SoundCache, WritesOnceAndRewritesOnlyWhatChanged) {
  using synth::ClipKind;
  const synth::Recipe first[] = {{"A", 1, ClipKind::Effect, tinyClip}, {"B", 1, ClipKind::Effect, tinyClip}};
  const fs::path folder = m_folder / "cache" / "sound";  // made on demand
  auto report = SoundBank::writeCache(folder, first);
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(report.kept, 0);
  EXPECT_EQ(report.failed, 0);
  ASSERT_TRUE(synth::readWavInfo(SoundBank::cachedFile(folder, "A")).has_value());
  EXPECT_EQ(SoundBank::cachedFile(folder, "A"), folder / "A.wav");

  // Same names and versions with files intact, so nothing may be rendered again.
  report = SoundBank::writeCache(folder, first);
  EXPECT_EQ(report.written, 0);
  EXPECT_EQ(report.kept, 2);

  // A new recipe version for B only.
  const synth::Recipe second[] = {{"A", 1, ClipKind::Effect, tinyClip}, {"B", 2, ClipKind::Effect, otherTinyClip}};
  // A keeps version 1 and its file. B's version went up, so its 0.01 s file must be replaced by
  // the 0.02 s one, which the frame count below confirms.
  report = SoundBank::writeCache(folder, second);
  EXPECT_EQ(report.written, 1);
  EXPECT_EQ(report.kept, 1);
  EXPECT_EQ(synth::readWavInfo(SoundBank::cachedFile(folder, "B"))->frames, synth::framesFor(0.02));

  // A lost or damaged file is made again even though its stamp says it is current.
  fs::remove(SoundBank::cachedFile(folder, "A"));
  // Leaves the 44-byte header and three samples, so the file exists but no longer holds what its
  // header claims. Checking for existence alone would keep it.
  fs::resize_file(SoundBank::cachedFile(folder, "B"), 50);
  report = SoundBank::writeCache(folder, second);
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(report.kept, 0);
  EXPECT_EQ(synth::readWavInfo(SoundBank::cachedFile(folder, "B"))->frames, synth::framesFor(0.02));

  // Temporary files must not outlast the writes, neither the first ones nor the rewrites.
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

// The parent is a regular file, so the folder cannot be created. The clip is counted as failed in
// the report, and nothing is counted as written.
TEST_F(SoundCache, FolderThatCannotBeMadeFailsEveryClip) {
  const fs::path blocker = m_folder / "file";
  std::ofstream(blocker) << "x";
  const synth::Recipe one[] = {{"A", 1, synth::ClipKind::Effect, tinyClip}};
  const auto report = SoundBank::writeCache(blocker / "sound", one);
  EXPECT_EQ(report.failed, 1);
  EXPECT_EQ(report.written, 0);
}

}  // namespace
}  // namespace eng
