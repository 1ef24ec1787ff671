/*
 * Produces one waveform sample per call from a phase kept in 0 … 1, then moves that phase on by
 * the pitch. Only the sine reads `phaseOffset`, and only the square reads the pulse width.
 */
#include "platform/audio/synth/oscillator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

namespace {

double wrap01(double x) { return x - std::floor(x); }

// Polynomial correction around a step of height 2 at phase 0, spread over one sample each side.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

Oscillator::Oscillator(Wave wave, double startPhase) : m_wave(wave), m_phase(wrap01(startPhase)) {}

void Oscillator::setPulseWidth(double width) { m_pulseWidth = std::clamp(width, 0.05, 0.95); }

float Oscillator::next(double hz, double phaseOffset) {
  // Keeps polyBlep from dividing by zero and its two correction zones from overlapping.
  const double dt = std::clamp(std::fabs(hz) / kSampleRate, 1e-9, 0.5);
  const double t = m_phase;
  double out = 0.0;
  switch (m_wave) {
    case Wave::Sine:
      out = std::sin(2.0 * std::numbers::pi * (t + phaseOffset));
      break;
    case Wave::Saw:
      out = 2.0 * t - 1.0 - polyBlep(t, dt);
      break;
    case Wave::Square:
      // The second correction is shifted to reach phase 0 where t equals the pulse width, at the
      // falling edge.
      out = (t < m_pulseWidth ? 1.0 : -1.0) + polyBlep(t, dt) - polyBlep(wrap01(t + 1.0 - m_pulseWidth), dt);
      break;
    case Wave::Triangle:
      out = 1.0 - 4.0 * std::fabs(wrap01(t + 0.25) - 0.5);
      break;
  }
  // Uses the signed pitch, so a negative `hz` runs the phase backwards.
  m_phase = wrap01(m_phase + hz / kSampleRate);
  return static_cast<float>(out);
}

}  // namespace eng::synth
