/*
 * Tests the synthesiser's parts one at a time, from note names and step patterns through
 * oscillators, noise, filters and envelopes to mixing and looped effects. Sound is made sample by
 * sample with generate or filled in by hand, then judged by numbers: pitch by autocorrelation,
 * gain by RMS, and wrap-round by looking at single frames. Oscillators, filters and noise sources
 * carry state from sample to sample, so comparisons start with fresh ones. Times in seconds are
 * turned into frame positions with framesFor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/audio/synth/echo.h"
#include "platform/audio/synth/envelope.h"
#include "platform/audio/synth/filter.h"
#include "platform/audio/synth/mix.h"
#include "platform/audio/synth/noise.h"
#include "platform/audio/synth/oscillator.h"
#include "platform/audio/synth/process.h"
#include "platform/audio/synth/sequencer.h"
#include "platform/audio/synth/voices.h"

namespace eng::synth {
namespace {

// The number is 12 × (octave + 1) plus the semitone, so F#5 is 72 + 6 = 78. Accidentals may cross
// an octave: Cb4 is 59 and B#3 is 60. C-1 is a valid 0, which is why failure is -1; lower-case
// letters and trailing characters are refused.
TEST(SynthNotes, NamesGiveMidiNumbers) {
  const std::pair<const char*, int> cases[] = {
      {"C4", 60},  {"A4", 69}, {"F#5", 78}, {"Bb3", 58}, {"C-1", 0}, {"Cb4", 59},
      {"B#3", 60}, {"H4", -1}, {"C", -1},   {"C4x", -1}, {"", -1},   {"c4", -1},
  };
  for (const auto& [name, midi] : cases) {
    EXPECT_EQ(noteNumber(name), midi) << name;
  }
  EXPECT_DOUBLE_EQ(noteHz(69), 440.0);
  EXPECT_NEAR(noteHz(60), 261.6256, 1e-3);
}

// The second argument is the octave of the root, and the other notes stack upwards from it: D7 at
// 3 starts on 50 and adds 4, 7 and 10 semitones. An unknown quality gives no notes at all, not a
// plain triad.
TEST(SynthNotes, ChordSymbols) {
  EXPECT_EQ(chordNotes("D7", 3), (std::vector<int>{50, 54, 57, 60}));
  EXPECT_EQ(chordNotes("Em", 4), (std::vector<int>{64, 67, 71}));
  EXPECT_EQ(chordNotes("Bb", 3), (std::vector<int>{58, 62, 65}));
  EXPECT_EQ(chordNotes("Cmaj7", 4), (std::vector<int>{60, 64, 67, 71}));
  EXPECT_TRUE(chordNotes("Cx", 4).empty());
  EXPECT_TRUE(chordNotes("", 4).empty());
}

TEST(SynthSequencer, MelodyStepsHoldsAndRests) {
  // Each token is one step of 0.5 beats from beat 8, and the bar line takes no time. E4 is step 3,
  // so it falls on 8 + 1.5 = 9.5. G4 with two holds lasts 1.5 beats, and C5 is step 9, on beat
  // 12.5.
  const auto notes = melody("C4 - . E4 | G4 - - . - C5", 0.5, 8.0, 0.6f);
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[0].midi, 60);
  EXPECT_DOUBLE_EQ(notes[0].beat, 8.0);
  EXPECT_DOUBLE_EQ(notes[0].beats, 1.0);
  EXPECT_DOUBLE_EQ(notes[1].beat, 9.5);
  EXPECT_DOUBLE_EQ(notes[1].beats, 0.5);
  EXPECT_EQ(notes[2].midi, 67);
  EXPECT_DOUBLE_EQ(notes[2].beats, 1.5);  // the "-" after the rest does not revive it
  EXPECT_DOUBLE_EQ(notes[3].beat, 8.0 + 9 * 0.5);
  EXPECT_FLOAT_EQ(notes[3].velocity, 0.6f);
}

TEST(SynthSequencer, RhythmVelocities) {
  // Dots take up a step without a hit, and spaces and the bar line take none. The hits fall on
  // steps 0, 2, 3 and 6, so the last is at 6 × 0.25 = 1.5 beats.
  const auto hits = rhythm("X.x | o..x", 0.25);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_FLOAT_EQ(hits[0].velocity, 1.0f);
  EXPECT_FLOAT_EQ(hits[1].velocity, 0.75f);
  EXPECT_FLOAT_EQ(hits[2].velocity, 0.4f);
  EXPECT_DOUBLE_EQ(hits[2].beat, 0.75);
  EXPECT_DOUBLE_EQ(hits[3].beat, 1.5);
}

TEST(SynthSequencer, SongTailsWrapToTheStart) {
  Song song(120.0, 4, 1);  // two seconds
  // Ignores the voice it is given and returns a constant second of sound, longer than the note, so
  // that the tail is easy to find in the mix.
  const Instrument longTone = [](const Voice&) {
    PcmBuffer b = PcmBuffer::mono(1.0);
    for (float& s : b.samples()) {
      s = 0.5f;
    }
    return b;
  };
  // At 120 beats a minute beat 3.5 is 1.75 s. The tone runs to 2.75 s in a song of 2 s, so it
  // covers 0 to 0.75 s after wrapping: 0.5 s must sound and 1.0 s must be silent.
  song.play(longTone, {{3.5, 0.5, 60, 1.0f}});  // starts 0.25 s before the end, lasts 1 s
  const PcmBuffer out = song.finish(0.8f);
  ASSERT_EQ(out.channels(), 2);
  ASSERT_EQ(out.frames(), framesFor(2.0));
  EXPECT_GT(out.at(framesFor(0.5)), 0.1f);  // the wrapped part
  EXPECT_FLOAT_EQ(out.at(framesFor(1.0)), 0.0f);
  EXPECT_GT(out.at(out.frames() - 1, 1), 0.1f);
}

// Frequency by autocorrelation: the best lag near the expected period, refined by a parabola.
double measuredHz(const PcmBuffer& b, double expectedHz, std::size_t from) {
  const double period = kSampleRate / expectedHz;
  // Samples are read up to `from` + window + the longest lag, so the buffer has to reach beyond
  // that point.
  const std::size_t window = 4096;
  auto corr = [&](std::size_t lag) {
    double sum = 0.0;
    for (std::size_t i = from; i < from + window; ++i) {
      sum += b.at(i) * b.at(i + lag);
    }
    return sum;
  };
  std::size_t best = 0;
  double bestValue = -1e30;
  // Searching only within about 10% of the expected period keeps out its multiples, which match a
  // periodic wave just as well and would give a pitch an octave or more too low.
  for (auto lag = static_cast<std::size_t>(period * 0.9); lag <= static_cast<std::size_t>(period * 1.1) + 1; ++lag) {
    const double c = corr(lag);
    if (c > bestValue) {
      bestValue = c;
      best = lag;
    }
  }
  const double l = corr(best - 1);
  const double r = corr(best + 1);
  // The top of the parabola through the best lag and its two neighbours, as an offset in samples.
  // With values 0.8, 1.0 and 0.9 it is -0.05 / -0.3, about 0.17 towards the higher side. Without
  // it the period would be rounded to whole samples.
  const double shift = 0.5 * (l - r) / (l - 2 * bestValue + r);
  return kSampleRate / (static_cast<double>(best) + shift);
}

// Signed distance in hundredths of a semitone, with 1200 to the octave.
double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

TEST(SynthOscillators, PitchIsAccurate) {
  for (Wave wave : {Wave::Sine, Wave::Square, Wave::Saw, Wave::Triangle}) {
    Oscillator osc(wave);
    const PcmBuffer b = generate(0.5, [&](double) { return osc.next(523.25); });
    // Two cents at 523.25 Hz is about 0.6 Hz. Measuring starts 1000 frames in, away from the start
    // of the sound.
    EXPECT_NEAR(cents(measuredHz(b, 523.25, 1000), 523.25), 0.0, 2.0) << static_cast<int>(wave);
    EXPECT_LE(peak(b), 1.2f);
  }
  // The plucked string's fractional tuning matters most for high notes.
  for (double hz : {98.0, 392.0, 784.0, 1318.5}) {
    const PcmBuffer pluck = pluckedString(hz, 0.5, 1.5, 0.5, 3);
    EXPECT_NEAR(cents(measuredHz(pluck, hz, 2000), hz), 0.0, 5.0) << hz;
  }
}

TEST(SynthOscillators, BandLimitedSawAliasesLessThanNaive) {
  // A high saw: the naive ramp folds loud partials back below the fundamental; polyBLEP keeps
  // them far down. Energy below the fundamental is measured after a steep low-pass.
  const double hz = 3951.0;
  // Three low-passes in a row, with cut-offs below the 3951 Hz fundamental, leave mainly the
  // folded partials. The filters are made anew on each call, so the second wave does not inherit
  // the state left by the first.
  auto belowFundamental = [&](auto next) {
    Biquad a(FilterType::LowPass, 2500.0, 0.7);
    Biquad b(FilterType::LowPass, 2500.0, 0.7);
    Biquad c(FilterType::LowPass, 2500.0, 0.7);
    const PcmBuffer out = generate(0.5, [&](double) { return c.process(b.process(a.process(next()))); });
    return rms(out);
  };
  Oscillator blep(Wave::Saw);
  double phase = 0.0;
  const float bandLimited = belowFundamental([&] { return blep.next(hz); });
  const float naive = belowFundamental([&] {
    const double s = 2.0 * phase - 1.0;
    // The phase is kept between 0 and 1, and the sudden drop at the wrap is exactly what causes
    // the aliasing being measured.
    phase = std::fmod(phase + hz / kSampleRate, 1.0);
    return static_cast<float>(s);
  });
  EXPECT_LT(bandLimited, naive * 0.5f);
}

TEST(SynthNoise, SeededAndInRange) {
  Noise a(7);
  Noise b(7);
  Noise c(8);
  int differ = 0;
  double sum = 0.0;
  // The same draws are made from all three generators in each round, so they stay in step. Equal
  // seeds must agree exactly, while seeds 7 and 8 must differ in more than 95% of the white
  // samples.
  for (int i = 0; i < 20000; ++i) {
    const float x = a.white();
    EXPECT_EQ(x, b.white());
    differ += x != c.white();
    ASSERT_GE(x, -1.0f);
    ASSERT_LE(x, 1.0f);
    sum += x;
    const float p = a.pink();
    (void)b.pink();
    (void)c.pink();
    ASSERT_LE(std::fabs(p), 2.5f);
  }
  EXPECT_GT(differ, 19000);
  EXPECT_NEAR(sum / 20000.0, 0.0, 0.02);
}

TEST(SynthFilters, GainsAtTestFrequencies) {
  struct Case {
    FilterType type;
    double cutoff;
    double testHz;
    float minGain;
    float maxGain;
  };
  const Case cases[] = {
      {FilterType::LowPass, 500.0, 100.0, 0.95f, 1.05f},    {FilterType::LowPass, 500.0, 5000.0, 0.0f, 0.02f},
      {FilterType::HighPass, 2000.0, 200.0, 0.0f, 0.02f},   {FilterType::HighPass, 2000.0, 10000.0, 0.95f, 1.05f},
      {FilterType::BandPass, 1000.0, 1000.0, 0.97f, 1.03f}, {FilterType::BandPass, 1000.0, 8000.0, 0.0f, 0.1f},
  };
  for (const Case& c : cases) {
    // A new filter for each case, so no ringing carries over. The 0.7071 gives a flat pass band
    // without a bump at the cut-off; the band-pass is made narrower.
    Biquad f(c.type, c.cutoff, c.type == FilterType::BandPass ? 2.0 : 0.7071);
    Oscillator osc(Wave::Sine);
    PcmBuffer out = generate(0.5, [&](double) { return f.process(osc.next(c.testHz)); });
    // A full-scale sine has an RMS of √0.5, so dividing by that makes 1.0 mean that the tone
    // passed unchanged.
    const float gain = rms(out) / std::sqrt(0.5f);
    EXPECT_GE(gain, c.minGain) << static_cast<int>(c.type) << " " << c.testHz;
    EXPECT_LE(gain, c.maxGain) << static_cast<int>(c.type) << " " << c.testHz;
  }
  OnePole low(FilterType::LowPass, 200.0);
  OnePole high(FilterType::HighPass, 200.0);
  // Both start at the value opposite to the one expected, so filters that did nothing could not
  // pass.
  float l = 0.0f;
  float h = 1.0f;
  for (int i = 0; i < 4410; ++i) {
    l = low.process(1.0f);
    h = high.process(1.0f);
  }
  EXPECT_NEAR(l, 1.0f, 1e-3f);  // a step settles through the low-pass …
  EXPECT_NEAR(h, 0.0f, 1e-3f);  // … and away through the high-pass
}

TEST(SynthEnvelopes, AdsrShape) {
  // Attack 0.1 s, decay 0.2 s, sustain level 0.5 and release 0.4 s. The second argument of at() is
  // how long the note is held: at 1.2 s with a 1 s hold, half the release has passed, so the level
  // is 0.25.
  const Adsr e{0.1, 0.2, 0.5f, 0.4};
  EXPECT_FLOAT_EQ(e.at(-0.1, 1.0), 0.0f);
  EXPECT_FLOAT_EQ(e.at(0.05, 1.0), 0.5f);  // half way up the attack
  EXPECT_FLOAT_EQ(e.at(0.2, 1.0), 0.75f);  // half way down the decay
  EXPECT_FLOAT_EQ(e.at(0.9, 1.0), 0.5f);   // sustaining
  EXPECT_FLOAT_EQ(e.at(1.2, 1.0), 0.25f);  // half way through the release
  EXPECT_FLOAT_EQ(e.at(1.5, 1.0), 0.0f);
  // Let go during the attack: the release starts from the level reached, with no jump.
  EXPECT_NEAR(e.at(0.05, 0.05), 0.5f, 1e-5f);
  // Released at 0.05 s from level 0.5. By 0.25 s half of the 0.4 s release has gone, which leaves
  // 0.25.
  EXPECT_FLOAT_EQ(e.at(0.25, 0.05), 0.25f);
  EXPECT_DOUBLE_EQ(e.length(1.0), 1.4);

  // The default shape moves by equal ratios, so half way from 100 to 400 is 200, where the linear
  // shape gives 250. Past its end a sweep stays at the final value.
  EXPECT_NEAR((Sweep{100.0, 400.0, 1.0}.at(0.5)), 200.0, 1e-9);  // an octave per half
  EXPECT_NEAR((Sweep{100.0, 400.0, 1.0, Sweep::Shape::Linear}.at(0.5)), 250.0, 1e-9);
  EXPECT_DOUBLE_EQ((Sweep{100.0, 400.0, 1.0}.at(3.0)), 400.0);
  EXPECT_NEAR(expDecay(0.2, 0.2), std::exp(-1.0), 1e-6);
}

TEST(SynthMix, WrapPanAndLimit) {
  PcmBuffer dst = PcmBuffer::mono(1.0);
  PcmBuffer src = PcmBuffer::mono(0.5);
  for (float& s : src.samples()) {
    s = 1.0f;
  }
  // Half a second placed at 0.75 s in a one-second buffer runs to 1.25 s, so its last quarter
  // lands on 0 to 0.25 s. Without Edge::Wrap, as in the call further down, that part is dropped.
  mixAt(dst, src, 0.75, 0.5f, 0.0f, Edge::Wrap);
  EXPECT_FLOAT_EQ(dst.at(framesFor(0.1)), 0.5f);  // wrapped round
  EXPECT_FLOAT_EQ(dst.at(framesFor(0.5)), 0.0f);
  EXPECT_FLOAT_EQ(dst.at(framesFor(0.9)), 0.5f);
  PcmBuffer clipped = PcmBuffer::mono(1.0);
  mixAt(clipped, src, 0.75);
  EXPECT_FLOAT_EQ(clipped.at(framesFor(0.1)), 0.0f);

  PcmBuffer stereo = PcmBuffer::stereo(0.5);
  mixInto(stereo, src, 0, 1.0f, 0.0f);
  EXPECT_NEAR(stereo.at(10, 0), 1.0f, 1e-6f);  // the centre keeps the mono level on each side
  EXPECT_NEAR(stereo.at(10, 1), 1.0f, 1e-6f);
  PcmBuffer left = PcmBuffer::stereo(0.5);
  mixInto(left, src, 0, 1.0f, -1.0f);
  // Panned hard to one side, that side is raised above the centre level of 1.0 instead of staying
  // there.
  EXPECT_GT(left.at(10, 0), 1.3f);
  EXPECT_NEAR(left.at(10, 1), 0.0f, 1e-6f);

  PcmBuffer loud = PcmBuffer::mono(0.01);
  for (std::size_t i = 0; i < loud.frames(); ++i) {
    loud.at(i) = (i % 2 ? -1.0f : 1.0f) * static_cast<float>(i) * 0.01f;  // up to ±4.4
  }
  // The ramp starts at zero, so a value below the 0.6 threshold is put here to show that quiet
  // samples pass through unchanged.
  loud.at(0) = 0.3f;
  softLimit(loud, 0.6f, 0.95f);
  EXPECT_FLOAT_EQ(loud.at(0), 0.3f);
  EXPECT_LT(peak(loud), 0.95f);
  // The limiter must bring peaks close to the ceiling without reaching it; scaling the whole
  // buffer down too far would fail here.
  EXPECT_GT(peak(loud), 0.9f);
}

TEST(SynthProcess, LoopedProcessingCarriesAcrossTheWrap) {
  // An impulse just before the end of a loop: its echo belongs at the start.
  PcmBuffer loop = PcmBuffer::mono(0.1);
  const std::size_t n = loop.frames();
  // Ten frames before the end with a delay of 20 puts the echo at n + 10, which is frame 10 of the
  // next pass.
  loop.at(n - 10) = 1.0f;
  const double delay = 20.0 / kSampleRate;
  // Copied before processing, because both functions change their buffer in place and need the
  // same untouched impulse.
  PcmBuffer once = loop;
  process(once, Echo(delay, 0.0f, 0.5f, 20000.0));
  EXPECT_FLOAT_EQ(once.at(10), 0.0f);
  processLooped(loop, Echo(delay, 0.0f, 0.5f, 20000.0));
  EXPECT_NEAR(loop.at(10), 0.5f, 1e-6f);
  // The impulse itself must come through once at its own level. If looping were done by adding two
  // passes together, it would be doubled.
  EXPECT_NEAR(loop.at(n - 10), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace eng::synth
