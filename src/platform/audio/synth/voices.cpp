/*
 * Renders three kinds of sound from scratch: noise circulating in a tuned delay line, a sum of
 * decaying sines, and a sawtooth with noise passed through three parallel band-pass filters. The
 * first and last hand generate() a function that computes one sample at a time and keeps its state
 * in captured locals, while the sines are added one partial after another into a single buffer. No
 * state outlives a call.
 */
#include "platform/audio/synth/voices.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/audio/synth/filter.h"
#include "platform/audio/synth/noise.h"
#include "platform/audio/synth/oscillator.h"
#include "platform/audio/synth/process.h"

namespace eng::synth {

PcmBuffer pluckedString(double hz, double seconds, double ringSeconds, double brightness, std::uint32_t seed) {
  // The loop (delay + two-point average) is `period` samples long; a first-order all-pass
  // supplies the fraction that the integer delay cannot, so high notes stay in tune.
  const double period = kSampleRate / std::max(hz, 20.0);
  // The average delays by half a sample, and the extra 0.1 keeps the all-pass share at or above
  // 0.1 at ordinary pitches, so its coefficient stays clear of 1. A period of 100.3 splits into 99
  // + 0.8 + 0.5, with a coefficient of 0.2 / 1.8 = 0.11.
  const auto delay = static_cast<std::size_t>(std::max(2.0, std::floor(period - 0.5 - 0.1)));
  const double fraction = period - 0.5 - static_cast<double>(delay);
  const double allpass = (1.0 - fraction) / (1.0 + fraction);
  // The loop is passed `hz` times a second and must reach 10^-3, or -60 dB, after `ringSeconds`.
  // At 200 Hz and 1.5 s that is 300 passes of about 0.977 each.
  const double loopGain = std::pow(10.0, -3.0 / (ringSeconds * hz));

  std::vector<float> line(delay);
  Noise noise(seed);
  // Squaring gives finer control at the dull end: 0.5 puts the cutoff at 3300 Hz, 1 at 12300 Hz.
  OnePole tone(FilterType::LowPass, 300.0 + brightness * brightness * 12000.0);
  for (float& s : line) {
    s = tone.process(noise.white());
  }
  float mean = 0.0f;
  for (float s : line) {
    mean += s / static_cast<float>(line.size());
  }
  for (float& s : line) {
    s -= mean;  // no offset left to decay slowly into a thump
  }

  std::size_t index = 0;
  float previous = 0.0f;
  double apIn = 0.0;
  double apOut = 0.0;
  return generate(seconds, [&](double) {
    const float current = line[index];
    // Averaging neighbours weakens high harmonics more on every pass, so the tone dulls as it
    // rings. `previous` must still hold the older sample here.
    const double averaged = 0.5 * (current + previous) * loopGain;
    previous = current;
    const double tuned = allpass * averaged + apIn - allpass * apOut;
    apIn = averaged;
    apOut = tuned;
    // The filtered sample replaces the one just read and is heard again one trip round the line
    // later.
    line[index] = static_cast<float>(tuned);
    index = (index + 1) % line.size();
    return current;
  });
}

PcmBuffer struck(double hz, double seconds, std::initializer_list<Partial> partials) {
  PcmBuffer out = PcmBuffer::mono(seconds);
  for (const Partial& p : partials) {
    const double f = hz * p.ratio;
    // Partials close to or above half the sample rate are dropped, as they would fold back as
    // false lower tones.
    if (f >= 0.45 * kSampleRate) {
      continue;
    }
    // A decaying sine by recurrence: a damped rotation, with no sin() or exp() per sample.
    const double w = 2.0 * std::numbers::pi * f / kSampleRate;
    // `tau` is the time in seconds to fall to 1/e, and must be above zero because the starting
    // value below divides by this factor.
    const double damping = std::exp(-1.0 / (p.tau * kSampleRate));
    const double coefficient = 2.0 * damping * std::cos(w);
    const double dampingSquared = damping * damping;
    // This is level * damping^n * sin(w * n) at n = -1, so the recurrence starts at zero and next
    // yields level * damping * sin(w).
    double previous = -std::sin(w) * p.level / damping;  // the sample "before" the start
    double current = 0.0;
    for (std::size_t i = 0; i < out.frames(); ++i) {
      out.at(i) += static_cast<float>(current);
      const double next = coefficient * current - dampingSquared * previous;
      previous = current;
      current = next;
    }
  }
  return out;
}

PcmBuffer vocal(const VocalSpec& spec) {
  Oscillator source(Wave::Saw);
  Noise noise(spec.seed);
  // These frequencies are never heard: frame 0 retunes all three filters before the first sample.
  Biquad formants[3] = {Biquad(FilterType::BandPass, 500.0, 5.0), Biquad(FilterType::BandPass, 1500.0, 8.0),
                        Biquad(FilterType::BandPass, 2500.0, 10.0)};
  constexpr float kFormantLevels[3] = {1.0f, 0.6f, 0.3f};
  constexpr double kFormantQ[3] = {5.0, 8.0, 10.0};
  // The release then ends with the buffer: 0.5 s with a 0.1 s release gives a gate of 0.4 s.
  const double gate = std::max(0.0, spec.seconds - spec.envelope.release);
  std::size_t frame = 0;

  return generate(spec.seconds, [&](double t) {
    // Retuning every 32 samples is smooth to the ear and keeps the cost down.
    if (frame++ % 32 == 0) {
      const double blend = spec.vowelBlend ? std::clamp(spec.vowelBlend(t), 0.0, 1.0) : 0.0;
      const double f[3] = {spec.from.f1 + (spec.to.f1 - spec.from.f1) * blend,
                           spec.from.f2 + (spec.to.f2 - spec.from.f2) * blend,
                           spec.from.f3 + (spec.to.f3 - spec.from.f3) * blend};
      for (int k = 0; k < 3; ++k) {
        formants[k].tune(f[k] * spec.formantScale, kFormantQ[k]);
      }
    }
    // `pitch` is called for every sample and has to be set, whereas `vowelBlend` may be empty.
    const float buzz = source.next(spec.pitch(t)) + spec.breath * noise.white();
    float voiced = 0.0f;
    for (int k = 0; k < 3; ++k) {
      voiced += kFormantLevels[k] * formants[k].process(buzz);
    }
    float level = spec.envelope.at(t, gate);
    if (spec.trillHz > 0.0) {
      // The factor swings between 1 and 1 - trillDepth, so a depth of 0.6 dips to 0.4.
      level *=
          1.0f - spec.trillDepth * static_cast<float>(0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * spec.trillHz * t));
    }
    return voiced * level;
  });
}

}  // namespace eng::synth
