// One function per sound effect. Levels inside a recipe are relative; each recipe ends by setting
// its peak, which decides how loud it sits against the others.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/synth/echo.h"
#include "platform/audio/synth/filter.h"
#include "platform/audio/synth/instruments.h"
#include "platform/audio/synth/mix.h"
#include "platform/audio/synth/noise.h"
#include "platform/audio/synth/oscillator.h"
#include "platform/audio/synth/process.h"
#include "platform/audio/synth/recipes.h"
#include "platform/audio/synth/sequencer.h"
#include "platform/audio/synth/voices.h"

namespace eng::synth::recipe {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A one-shot clip starts and ends at silence, so it never clicks when started or cut.
PcmBuffer oneShot(PcmBuffer clip, float targetPeak) {
  fadeIn(clip, 0.001);
  fadeOut(clip, std::min(0.03, clip.seconds() / 4.0));
  normalize(clip, targetPeak);
  return clip;
}

PcmBuffer withEcho(PcmBuffer clip, double delaySeconds, float feedback, float wet) {
  process(clip, Echo(delaySeconds, feedback, wet));
  return clip;
}

// Filtered noise whose band and level follow functions of time: splashes, whooshes, booms.
template <class CentreAt, class LevelAt>
PcmBuffer noiseBand(double seconds, FilterType type, double q, std::uint32_t seed, CentreAt centreAt, LevelAt levelAt) {
  Noise noise(seed);
  Biquad filter(type, centreAt(0.0), q);
  std::size_t frame = 0;
  return generate(seconds, [&](double t) {
    if (frame++ % 16 == 0) {
      filter.tune(centreAt(t), q);
    }
    return filter.process(noise.white()) * levelAt(t);
  });
}

// A sine whose pitch and level follow functions of time.
template <class PitchAt, class LevelAt>
PcmBuffer tone(double seconds, Wave wave, PitchAt pitchAt, LevelAt levelAt) {
  Oscillator osc(wave);
  return generate(seconds, [&](double t) { return osc.next(pitchAt(t)) * levelAt(t); });
}

PcmBuffer note(const Instrument& instrument, std::string_view name, double seconds, float velocity,
               std::uint32_t seed) {
  return instrument(Voice{noteHz(noteNumber(name)), seconds, velocity, seed});
}

// Stick-slip friction of a bow's limbs and string: a train of tiny clicks, each ringing the wood,
// whose rate rises with the tension. Used for both draws.
PcmBuffer bowCreak(double seconds, double fromRateHz, double toRateHz, std::uint32_t seed) {
  Noise noise(seed);
  Biquad woodLow(FilterType::BandPass, 900.0, 6.0);
  Biquad woodHigh(FilterType::BandPass, 2300.0, 8.0);
  Oscillator tension(Wave::Triangle);
  double phase = 0.0;
  return generate(seconds, [&](double t) {
    const double u = t / seconds;
    const double rate = fromRateHz + (toRateHz - fromRateHz) * u;
    phase += rate * (1.0 + 0.3 * noise.white()) / kSampleRate;
    float impulse = 0.0f;
    if (phase >= 1.0) {
      phase -= 1.0;
      impulse = 0.6f + 0.4f * noise.white();
    }
    const float wood = woodLow.process(impulse) + 0.6f * woodHigh.process(impulse);
    const float hum = 0.04f * tension.next(180.0 + 220.0 * u);
    const float swell = static_cast<float>(std::min(1.0, t / 0.05) * (0.5 + 0.5 * u));
    return (wood + hum) * swell;
  });
}

}  // namespace

PcmBuffer uiClick() {
  PcmBuffer clip = tone(
      0.06, Wave::Sine,
      [](double t) {
        return Sweep{1900.0, 1300.0, 0.03}.at(t);
      },
      [](double t) { return expDecay(t, 0.012); });
  mixInto(clip,
          noiseBand(
              0.01, FilterType::HighPass, 0.7, 11, [](double) { return 3000.0; },
              [](double t) { return 0.5f * expDecay(t, 0.002); }),
          0);
  return oneShot(std::move(clip), 0.7f);
}

PcmBuffer uiSuccess() {
  // A rising major arpeggio that lands on a ringing chord with a glockenspiel sparkle on top.
  PcmBuffer clip = PcmBuffer::mono(1.8);
  const Instrument bar = marimba();
  const Instrument bell = glockenspiel();
  const char* rising[] = {"C5", "E5", "G5", "C6"};
  for (int i = 0; i < 4; ++i) {
    mixAt(clip, note(bar, rising[i], 0.2, 0.9f, 20 + i), 0.085 * i);
  }
  for (const char* top : {"E6", "G6", "C7"}) {
    mixAt(clip, note(bell, top, 1.0, 0.5f, 30), 0.34);
  }
  for (const char* chord : {"C5", "E5", "G5"}) {
    mixAt(clip, note(bar, chord, 0.8, 0.6f, 40), 0.34);
  }
  return oneShot(withEcho(std::move(clip), 0.14, 0.3f, 0.25f), 0.85f);
}

PcmBuffer uiContinue() {
  // Three falling reed notes, the last one wobbling: "aw, so close". Gentle, not mocking.
  PcmBuffer clip = PcmBuffer::mono(1.5);
  const Instrument reed = accordion();
  mixAt(clip, note(reed, "G4", 0.22, 0.8f, 1), 0.0);
  mixAt(clip, note(reed, "F#4", 0.22, 0.8f, 2), 0.28);
  Oscillator a(Wave::Saw);
  Oscillator b(Wave::Saw, 0.4);
  Biquad warm(FilterType::LowPass, 1800.0, 0.8);
  const Adsr env{0.03, 0.1, 0.8f, 0.3};
  const double base = noteHz(noteNumber("F4"));
  mixAt(clip,
        generate(0.9,
                 [&](double t) {
                   const double hz = base * (1.0 + 0.02 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, t / 0.15)) *
                                     Sweep{1.0, 0.97, 0.6}.at(t);
                   return warm.process(0.5f * a.next(hz * 1.003) + 0.5f * b.next(hz * 0.997)) * env.at(t, 0.6);
                 }),
        0.56);
  return oneShot(std::move(clip), 0.8f);
}

PcmBuffer uiPerfect() {
  // A brass fanfare triplet to a held high note, with sparkles scattered over it.
  PcmBuffer clip = PcmBuffer::mono(1.3);
  auto brass = [](double hz, double gate) {
    Oscillator saw(Wave::Saw);
    Oscillator saw2(Wave::Saw, 0.5);
    Biquad lowPass(FilterType::LowPass, 1000.0, 1.0);
    const Adsr env{0.015, 0.08, 0.75f, 0.18};
    std::size_t frame = 0;
    return generate(env.length(gate), [&](double t) {
      if (frame++ % 16 == 0) {
        lowPass.tune(900.0 + 3500.0 * env.at(t, gate), 1.0);
      }
      return lowPass.process(0.5f * saw.next(hz) + 0.5f * saw2.next(hz * 1.005)) * env.at(t, gate);
    });
  };
  const double g5 = noteHz(noteNumber("G5"));
  for (int i = 0; i < 3; ++i) {
    mixAt(clip, brass(g5, 0.07), 0.1 * i, 0.8f);
  }
  mixAt(clip, brass(noteHz(noteNumber("C6")), 0.55), 0.3);
  mixAt(clip, brass(noteHz(noteNumber("E5")), 0.55), 0.3, 0.6f);
  Noise scatter(77);
  const Instrument bell = glockenspiel();
  for (int i = 0; i < 7; ++i) {
    const double hz = noteHz(84 + 2 * static_cast<int>(scatter.uniform(0, 8)));
    mixAt(clip, bell(Voice{hz, 0.2, 0.35f, 80u + i}), 0.32 + 0.09 * i);
  }
  return oneShot(withEcho(std::move(clip), 0.11, 0.25f, 0.2f), 0.85f);
}

PcmBuffer uiSpecialResult() {
  // A snare roll building up to a warm chord: the score is in.
  PcmBuffer clip = PcmBuffer::mono(1.7);
  const Instrument snare = snareDrum();
  for (int i = 0; i < 14; ++i) {
    const float v = 0.25f + 0.5f * static_cast<float>(i) / 13.0f;
    mixAt(clip, snare(Voice{0.0, 0.0, v, 100u + i}), 0.035 * i);
  }
  const Instrument bar = marimba();
  const Instrument reed = accordion();
  for (const char* n : {"F4", "A4", "C5", "F5"}) {
    mixAt(clip, note(reed, n, 0.5, 0.45f, 5), 0.5);
    mixAt(clip, note(bar, n, 0.6, 0.7f, 6), 0.5);
  }
  mixAt(clip, kickDrum()(Voice{0.0, 0.0, 1.0f, 7}), 0.5);
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer uiReady() {
  PcmBuffer clip = PcmBuffer::mono(0.5);
  const Instrument bar = marimba();
  mixAt(clip, note(bar, "A5", 0.1, 0.8f, 1), 0.0);
  mixAt(clip, note(bar, "E6", 0.2, 0.9f, 2), 0.1);
  return oneShot(std::move(clip), 0.75f);
}

PcmBuffer uiStart() {
  // A referee's whistle: a high tone trilled by the pea, with breath around it.
  const Adsr env{0.02, 0.05, 0.85f, 0.12};
  const double gate = 0.55;
  Oscillator pea(Wave::Sine);
  Noise noise(9);
  Biquad breath(FilterType::BandPass, 2900.0, 3.0);
  PcmBuffer clip = generate(env.length(gate), [&](double t) {
    const double trill = 1.0 + 0.025 * std::sin(kTwoPi * 32.0 * t);
    const float whistle = pea.next(2850.0 * trill) * (0.85f + 0.15f * static_cast<float>(std::sin(kTwoPi * 32.0 * t)));
    return (whistle + 0.5f * breath.process(noise.white())) * env.at(t, gate);
  });
  return oneShot(std::move(clip), 0.7f);
}

PcmBuffer windLoop() {
  // Pink noise through a band that drifts, with gusts. Every modulation completes whole cycles
  // in the loop and the filters run in their steady state, so the wrap is inaudible.
  constexpr double kSeconds = 8.0;
  auto cycle = [](double t, double cycles, double phase) { return std::sin(kTwoPi * (cycles * t / kSeconds + phase)); };
  PcmBuffer clip = PcmBuffer::mono(kSeconds);
  Noise noise(42);
  for (float& s : clip.samples()) {
    s = noise.pink();
  }
  Biquad body(FilterType::BandPass, 400.0, 0.7);
  Biquad whistle(FilterType::BandPass, 900.0, 9.0);
  PcmBuffer out = PcmBuffer::mono(kSeconds);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < clip.frames(); ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      if (i % 16 == 0) {
        body.tune(420.0 + 180.0 * cycle(t, 2, 0.0) + 90.0 * cycle(t, 5, 0.3), 0.7);
        whistle.tune(950.0 + 250.0 * cycle(t, 3, 0.1), 9.0);
      }
      const float gust = static_cast<float>(0.55 + 0.3 * cycle(t, 1, 0.0) + 0.15 * cycle(t, 4, 0.6));
      const float whistleLevel = static_cast<float>(0.5 + 0.5 * cycle(t, 2, 0.7));
      const float s = body.process(clip.at(i)) + 0.35f * whistleLevel * whistle.process(clip.at(i));
      if (pass == 1) {
        out.at(i) = s * gust;
      }
    }
  }
  normalize(out, 0.8f);
  return out;
}

PcmBuffer birdLoop() {
  // Two birds answering each other over a loop of four seconds. Calls near the end spill over
  // into the start, as they would if the loop went on.
  constexpr double kSeconds = 4.0;
  PcmBuffer clip = PcmBuffer::mono(kSeconds);
  auto chirp = [](double fromHz, double toHz, double seconds) {
    return tone(
        seconds, Wave::Sine,
        [=](double t) {
          return Sweep{fromHz, toHz, seconds}.at(t);
        },
        [=](double t) { return static_cast<float>(std::sin(std::numbers::pi * t / seconds)); });
  };
  struct Call {
    double at;
    double fromHz;
    double toHz;
    double seconds;
    int repeats;
    double gap;
    float level;
  };
  const Call calls[] = {
      {0.20, 3200, 4300, 0.05, 3, 0.09, 1.0f}, {0.85, 4600, 3300, 0.12, 1, 0.0, 0.8f},
      {1.40, 2500, 3100, 0.06, 4, 0.08, 0.6f}, {2.30, 3600, 4500, 0.04, 2, 0.07, 1.0f},
      {2.70, 4200, 2900, 0.15, 1, 0.0, 0.7f},  {3.55, 2600, 3400, 0.05, 5, 0.085, 0.55f},
  };
  for (const Call& c : calls) {
    for (int r = 0; r < c.repeats; ++r) {
      mixAt(clip, chirp(c.fromHz, c.toHz, c.seconds), c.at + r * c.gap, c.level, 0.0f, Edge::Wrap);
    }
  }
  normalize(clip, 0.8f);
  return clip;
}

PcmBuffer birdDead() {
  // A startled squawk and a puff of feathers.
  VocalSpec squawk;
  squawk.seconds = 0.3;
  squawk.pitch = [](double t) { return Sweep{900.0, 520.0, 0.3}.at(t) * (1.0 + 0.05 * std::sin(kTwoPi * 45.0 * t)); };
  squawk.from = kVowelA;
  squawk.to = kVowelE;
  squawk.vowelBlend = [](double t) { return t / 0.3; };
  squawk.formantScale = 1.9;
  squawk.envelope = Adsr{0.005, 0.05, 0.7f, 0.12};
  squawk.breath = 0.4f;
  squawk.seed = 3;
  PcmBuffer clip = PcmBuffer::mono(0.6);
  mixInto(clip, vocal(squawk), 0);
  mixAt(clip,
        noiseBand(
            0.4, FilterType::BandPass, 1.0, 4,
            [](double t) {
              return Sweep{3000.0, 1200.0, 0.4}.at(t);
            },
            [](double t) { return 0.6f * static_cast<float>(std::min(1.0, t / 0.02)) * expDecay(t, 0.09); }),
        0.08);
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer sheepHit() {
  // "Baa-aa": a nasal voice with the sheep's quick tremble.
  VocalSpec baa;
  baa.seconds = 0.75;
  baa.pitch = [](double t) { return Sweep{330.0, 290.0, 0.75}.at(t) * (1.0 + 0.02 * std::sin(kTwoPi * 8.0 * t)); };
  baa.from = kVowelE;
  baa.to = kVowelA;
  baa.vowelBlend = [](double t) { return t / 0.15; };
  baa.formantScale = 1.25;
  baa.envelope = Adsr{0.03, 0.1, 0.85f, 0.25};
  baa.trillHz = 8.0;
  baa.trillDepth = 0.55f;
  baa.breath = 0.15f;
  baa.seed = 5;
  return oneShot(vocal(baa), 0.85f);
}

PcmBuffer cowHit() {
  // "Mmoo": starts closed and low, opens, sags at the end.
  VocalSpec moo;
  moo.seconds = 1.25;
  moo.pitch = [](double t) {
    return t < 0.35 ? Sweep{120.0, 150.0, 0.35}.at(t) : Sweep{150.0, 105.0, 0.9}.at(t - 0.35);
  };
  moo.from = kVowelU;
  moo.to = kVowelO;
  moo.vowelBlend = [](double t) { return std::sin(std::numbers::pi * std::min(1.0, t / 1.25)); };
  moo.formantScale = 0.8;
  moo.envelope = Adsr{0.12, 0.2, 0.8f, 0.35};
  moo.breath = 0.05f;
  moo.seed = 6;
  return oneShot(vocal(moo), 0.85f);
}

PcmBuffer waterSplash() {
  // The slap of the surface, the spray falling back, and a few bubbles.
  PcmBuffer clip = PcmBuffer::mono(1.0);
  mixInto(clip,
          noiseBand(
              0.15, FilterType::LowPass, 0.7, 21, [](double) { return 3500.0; },
              [](double t) { return expDecay(t, 0.025); }),
          0);
  mixInto(clip,
          noiseBand(
              0.9, FilterType::BandPass, 0.9, 22,
              [](double t) {
                return Sweep{2600.0, 700.0, 0.6}.at(t);
              },
              [](double t) { return 1.6f * static_cast<float>(std::min(1.0, t / 0.03)) * expDecay(t, 0.2); }),
          0);
  Noise dice(23);
  for (int i = 0; i < 9; ++i) {
    const double at = dice.uniform(0.12, 0.7);
    const double hz = dice.uniform(700.0, 1800.0);
    mixAt(clip,
          tone(
              0.04, Wave::Sine,
              [hz](double t) {
                return Sweep{hz, hz * 1.6, 0.04}.at(t);
              },
              [](double t) { return 0.35f * expDecay(t, 0.012); }),
          at);
  }
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer explode() {
  // A thump that drops in pitch, a roar that darkens as it spreads, and early crackles.
  PcmBuffer clip = PcmBuffer::mono(2.0);
  mixInto(clip,
          tone(
              1.2, Wave::Sine,
              [](double t) {
                return Sweep{95.0, 32.0, 0.5}.at(t);
              },
              [](double t) { return expDecay(t, 0.35); }),
          0);
  mixInto(clip,
          noiseBand(
              2.0, FilterType::LowPass, 0.8, 31,
              [](double t) {
                return Sweep{4500.0, 140.0, 1.2}.at(t);
              },
              [](double t) { return 1.4f * static_cast<float>(std::min(1.0, t / 0.005)) * expDecay(t, 0.45); }),
          0);
  Noise dice(32);
  for (int i = 0; i < 24; ++i) {
    const double at = dice.uniform(0.02, 0.6);
    mixAt(clip,
          noiseBand(
              0.015, FilterType::HighPass, 0.7, 40u + i, [](double) { return 2000.0; },
              [](double t) { return 0.5f * expDecay(t, 0.003); }),
          at, static_cast<float>(dice.uniform(0.3, 1.0)));
  }
  softLimit(clip, 0.5f, 1.0f);
  return oneShot(std::move(clip), 0.9f);
}

PcmBuffer arrowShot() {
  // The string's twang and the arrow leaving with a whoosh.
  PcmBuffer clip = PcmBuffer::mono(0.5);
  PcmBuffer twang = pluckedString(98.0, 0.5, 0.25, 0.7, 51);
  mixInto(clip, twang, 0, 0.9f);
  mixInto(clip,
          noiseBand(
              0.45, FilterType::BandPass, 1.5, 52,
              [](double t) {
                return Sweep{1200.0, 3800.0, 0.3}.at(t);
              },
              [](double t) { return 1.5f * static_cast<float>(std::sin(std::numbers::pi * std::min(1.0, t / 0.4))); }),
          framesFor(0.02));
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer arrowRope() {
  // A sharp cut, the rope's short twang as the tension goes, and its loose end flicking away.
  PcmBuffer clip = PcmBuffer::mono(0.4);
  mixInto(clip,
          noiseBand(
              0.03, FilterType::HighPass, 0.7, 61, [](double) { return 2500.0; },
              [](double t) { return expDecay(t, 0.004); }),
          0);
  mixInto(clip, pluckedString(233.0, 0.35, 0.12, 0.8, 62), 0, 0.7f);
  mixInto(clip,
          noiseBand(
              0.25, FilterType::BandPass, 2.0, 63,
              [](double t) {
                return Sweep{2200.0, 800.0, 0.25}.at(t);
              },
              [](double t) { return 0.8f * static_cast<float>(std::sin(std::numbers::pi * t / 0.25)); }),
          framesFor(0.03));
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer arrowTeleport() {
  // A rising FM swoop with a shimmer and a short echo: the arrow is somewhere else now.
  Oscillator carrier(Wave::Sine);
  Oscillator modulator(Wave::Sine);
  const double seconds = 0.6;
  PcmBuffer clip = generate(seconds, [&](double t) {
    const double hz = Sweep{280.0, 1700.0, 0.45}.at(t);
    const double index = 1.5 * expDecay(t, 0.25);
    const float level = static_cast<float>(std::min(1.0, t / 0.02)) * expDecay(t, 0.22);
    return carrier.next(hz, index * modulator.next(hz * 1.5)) * level;
  });
  const Instrument bell = glockenspiel();
  for (int i = 0; i < 5; ++i) {
    mixAt(clip, bell(Voice{noteHz(88 + 3 * i), 0.1, 0.25f, 70u + i}), 0.05 + 0.06 * i);
  }
  clip.resizeFrames(framesFor(0.8));
  return oneShot(withEcho(std::move(clip), 0.09, 0.35f, 0.4f), 0.8f);
}

PcmBuffer arrowFruit() {
  // A juicy splat: a soft thump and a wet, gurgling squelch.
  PcmBuffer clip = PcmBuffer::mono(0.35);
  mixInto(clip,
          tone(
              0.2, Wave::Sine,
              [](double t) {
                return Sweep{170.0, 80.0, 0.1}.at(t);
              },
              [](double t) { return expDecay(t, 0.05); }),
          0);
  mixInto(clip,
          noiseBand(
              0.35, FilterType::BandPass, 2.5, 81,
              [](double t) { return 900.0 + 500.0 * std::sin(kTwoPi * 30.0 * t) * expDecay(t, 0.1); },
              [](double t) { return 2.0f * static_cast<float>(std::min(1.0, t / 0.004)) * expDecay(t, 0.07); }),
          0);
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer arrowDefault() {
  // Thunk into wood, then the shaft quivering.
  PcmBuffer clip = PcmBuffer::mono(0.4);
  mixInto(clip,
          noiseBand(
              0.05, FilterType::BandPass, 2.0, 91, [](double) { return 1800.0; },
              [](double t) { return 1.5f * expDecay(t, 0.008); }),
          0);
  mixInto(clip, struck(175.0, 0.25, {{1.0, 1.0f, 0.05}, {2.4, 0.5f, 0.025}}), 0, 0.8f);
  mixInto(clip,
          tone(
              0.4, Wave::Triangle, [](double) { return 620.0; },
              [](double t) {
                return 0.25f * expDecay(t, 0.1) * static_cast<float>(0.5 + 0.5 * std::sin(kTwoPi * 26.0 * t));
              }),
          framesFor(0.01));
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer bowPullback() {
  // A full draw without the gauge takes 0.3 s; the creak outlasts it a little.
  return oneShot(bowCreak(0.4, 50.0, 140.0, 101), 0.75f);
}

PcmBuffer bowPullback2Sec() {
  // Exactly two seconds, as long as the gauge takes to fill: the tension rises all the way and
  // a small tick marks the moment of full power at the very end.
  const double seconds = 2.0;
  PcmBuffer clip = bowCreak(seconds, 35.0, 130.0, 102);
  normalize(clip, 1.0f);
  mixAt(clip, struck(2637.0, 0.04, {{1.0, 1.0f, 0.01}}), seconds - 0.045, 0.5f);
  return oneShot(std::move(clip), 0.75f);
}

PcmBuffer arrowWood() {
  // A hollow knock: the plank rings low and short around the tip.
  PcmBuffer clip = PcmBuffer::mono(0.35);
  mixInto(clip,
          noiseBand(
              0.03, FilterType::BandPass, 1.5, 111, [](double) { return 1200.0; },
              [](double t) { return 1.2f * expDecay(t, 0.006); }),
          0);
  mixInto(clip, struck(140.0, 0.3, {{1.0, 1.0f, 0.07}, {2.7, 0.45f, 0.03}, {5.1, 0.2f, 0.012}}), 0, 0.9f);
  return oneShot(std::move(clip), 0.85f);
}

PcmBuffer arrowStone() {
  // A hard clack and the iron tip's bright ring, with grit falling away.
  PcmBuffer clip = PcmBuffer::mono(0.45);
  mixInto(clip,
          noiseBand(
              0.02, FilterType::HighPass, 0.7, 121, [](double) { return 3500.0; },
              [](double t) { return expDecay(t, 0.003); }),
          0);
  mixInto(clip, struck(1870.0, 0.4, {{1.0, 1.0f, 0.09}, {2.76, 0.6f, 0.05}, {4.2, 0.3f, 0.03}}), 0, 0.45f);
  mixAt(clip,
        noiseBand(
            0.25, FilterType::BandPass, 1.2, 122, [](double) { return 5200.0; },
            [](double t) { return 0.25f * expDecay(t, 0.06); }),
        0.03);
  return oneShot(std::move(clip), 0.8f);
}

PcmBuffer arrowCreature() {
  // A soft, dull thwap: something alive, not wood or stone.
  PcmBuffer clip = PcmBuffer::mono(0.25);
  mixInto(clip,
          tone(
              0.2, Wave::Sine,
              [](double t) {
                return Sweep{210.0, 90.0, 0.08}.at(t);
              },
              [](double t) { return expDecay(t, 0.035); }),
          0);
  mixInto(clip,
          noiseBand(
              0.08, FilterType::LowPass, 0.7, 131, [](double) { return 900.0; },
              [](double t) { return 0.9f * expDecay(t, 0.015); }),
          0);
  return oneShot(std::move(clip), 0.8f);
}

PcmBuffer levelRescue() {
  // Free! A quick upward leap of two bells and a warm chord under them.
  PcmBuffer clip = PcmBuffer::mono(0.9);
  const Instrument bell = glockenspiel();
  const Instrument bar = marimba();
  mixAt(clip, note(bell, "G5", 0.15, 0.7f, 141), 0.0);
  mixAt(clip, note(bell, "D6", 0.5, 0.8f, 142), 0.09);
  for (const char* n : {"G4", "B4", "D5"}) {
    mixAt(clip, note(bar, n, 0.4, 0.45f, 143), 0.09);
  }
  return oneShot(withEcho(std::move(clip), 0.12, 0.25f, 0.2f), 0.75f);
}

namespace {

// A star lands in its socket: a soft thump under a bell, higher for later stars.
PcmBuffer starLanding(const char* pitch, float sparkle, std::uint32_t seed) {
  PcmBuffer clip = PcmBuffer::mono(0.7);
  mixInto(clip, kickDrum(110.0)(Voice{0.0, 0.0, 0.5f, seed}), 0);
  mixAt(clip, note(glockenspiel(), pitch, 0.45, 0.8f, seed + 1), 0.01);
  if (sparkle > 0) {
    Noise dice(seed + 2);
    const Instrument bell = glockenspiel();
    for (int i = 0; i < 4; ++i) {
      const double hz = noteHz(91 + 2 * static_cast<int>(dice.uniform(0, 5)));
      mixAt(clip, bell(Voice{hz, 0.15, sparkle, seed + 3u + i}), 0.08 + 0.06 * i);
    }
  }
  return clip;
}

}  // namespace

PcmBuffer levelStar() { return oneShot(starLanding("E6", 0.0f, 151), 0.7f); }

PcmBuffer levelStarLast() { return oneShot(withEcho(starLanding("C7", 0.35f, 161), 0.1, 0.3f, 0.25f), 0.8f); }

PcmBuffer levelDeath() {
  // The captive faints: a sighing voice that sinks, over a low, fading bell.
  PcmBuffer clip = PcmBuffer::mono(1.3);
  VocalSpec sigh;
  sigh.seconds = 0.8;
  sigh.pitch = [](double t) { return Sweep{520.0, 230.0, 0.8}.at(t); };
  sigh.from = kVowelA;
  sigh.to = kVowelU;
  sigh.vowelBlend = [](double t) { return t / 0.8; };
  sigh.formantScale = 1.2;
  sigh.envelope = Adsr{0.03, 0.2, 0.6f, 0.3};
  sigh.breath = 0.35f;
  sigh.seed = 171;
  mixInto(clip, vocal(sigh), 0, 0.8f);
  mixAt(clip, struck(noteHz(noteNumber("D3")), 1.1, {{1.0, 1.0f, 0.5}, {2.0, 0.3f, 0.25}}), 0.25, 0.6f);
  return oneShot(std::move(clip), 0.75f);
}

namespace {

// The captives are small and frightened: a high, bright voice.
VocalSpec captiveVoice(double seconds, std::uint32_t seed) {
  VocalSpec v;
  v.seconds = seconds;
  v.formantScale = 1.25;
  v.breath = 0.12f;
  v.seed = seed;
  v.envelope = Adsr{0.015, 0.08, 0.8f, 0.12};
  return v;
}

}  // namespace

PcmBuffer cryOuch() {
  VocalSpec v = captiveVoice(0.45, 201);
  v.pitch = [](double t) {
    return t < 0.08 ? Sweep{420.0, 640.0, 0.08}.at(t) : Sweep{640.0, 380.0, 0.37}.at(t - 0.08);
  };
  v.from = kVowelA;
  v.to = kVowelU;
  v.vowelBlend = [](double t) { return std::max(0.0, (t - 0.2) / 0.25); };
  return oneShot(vocal(v), 0.8f);
}

PcmBuffer cryOhNo() {
  // Two syllables, the second lower: "oh-oh!".
  PcmBuffer clip = PcmBuffer::mono(0.75);
  VocalSpec first = captiveVoice(0.28, 202);
  first.pitch = [](double t) { return Sweep{540.0, 580.0, 0.28}.at(t); };
  first.from = kVowelO;
  VocalSpec second = captiveVoice(0.4, 203);
  second.pitch = [](double t) { return Sweep{470.0, 360.0, 0.4}.at(t) * (1.0 + 0.015 * std::sin(kTwoPi * 6.0 * t)); };
  second.from = kVowelO;
  second.to = kVowelU;
  second.vowelBlend = [](double t) { return t / 0.4; };
  mixInto(clip, vocal(first), 0);
  mixAt(clip, vocal(second), 0.32);
  return oneShot(std::move(clip), 0.8f);
}

PcmBuffer cryEek() {
  VocalSpec v = captiveVoice(0.35, 204);
  v.pitch = [](double t) { return Sweep{720.0, 950.0, 0.12}.at(t) * (1.0 + 0.02 * std::sin(kTwoPi * 9.0 * t)); };
  v.from = kVowelI;
  v.to = kVowelE;
  v.vowelBlend = [](double t) { return t / 0.35; };
  v.breath = 0.2f;
  return oneShot(vocal(v), 0.75f);
}

}  // namespace eng::synth::recipe
