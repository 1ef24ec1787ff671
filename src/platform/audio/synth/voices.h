#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/audio/synth/envelope.h"
#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// Building blocks shared by the effect recipes and the music instruments.

// A plucked string (a delay line fed by a burst of noise that it filters as it circulates).
// `ringSeconds` is the time to fall by 60 dB; `brightness` 0 … 1 shapes the pluck.
[[nodiscard]] PcmBuffer pluckedString(double hz, double seconds, double ringSeconds, double brightness,
                                      std::uint32_t seed);

// One partial of a struck tone: frequency as a multiple of the fundamental, level, decay time.
struct Partial {
  double ratio;
  float level;
  double tau;
};
// A struck bar or bell made of decaying sine partials (marimba, glockenspiel, chimes).
[[nodiscard]] PcmBuffer struck(double hz, double seconds, std::initializer_list<Partial> partials);

// Formant frequencies of a vowel, in Hz, for an adult voice.
struct Vowel {
  double f1;
  double f2;
  double f3;
};
inline constexpr Vowel kVowelA{800.0, 1150.0, 2900.0};
inline constexpr Vowel kVowelE{480.0, 1900.0, 2600.0};
inline constexpr Vowel kVowelI{300.0, 2300.0, 3000.0};
inline constexpr Vowel kVowelO{450.0, 800.0, 2830.0};
inline constexpr Vowel kVowelU{325.0, 700.0, 2530.0};

// A voice: a buzzing source shaped by three formant filters, gliding between two vowels.
// Makes the captives' cries and the animals' calls.
struct VocalSpec {
  double seconds = 0.5;
  std::function<double(double)> pitch;       // Hz at time t
  std::function<double(double)> vowelBlend;  // 0 = `from` … 1 = `to` at time t; null stays at `from`
  Vowel from = kVowelA;
  Vowel to = kVowelA;
  double formantScale = 1.0;            // above 1 for smaller throats (children, sheep)
  Adsr envelope{0.03, 0.1, 0.8f, 0.1};  // gate is the whole length minus the release
  double trillHz = 0.0;                 // a fast wobble in level, as in a bleat
  float trillDepth = 0.0f;
  float breath = 0.08f;  // noise mixed into the source
  std::uint32_t seed = 1;
};
[[nodiscard]] PcmBuffer vocal(const VocalSpec& spec);

}  // namespace eng::synth
