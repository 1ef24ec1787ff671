/*
 * Filters samples one at a time, with coefficients worked out from a cutoff in Hz and the sample
 * rate. Both filters carry state from one process call to the next, so each signal needs its own
 * instance, fed in order. Retuning replaces the coefficients but leaves that state alone, so a
 * sweep carries on from the running signal.
 */
#include "platform/audio/synth/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

namespace {

// The upper limit stays below half the sample rate, where the sine in tune would reach zero.
double clampCutoff(double hz) { return std::clamp(hz, 10.0, 0.45 * kSampleRate); }

}  // namespace

OnePole::OnePole(FilterType type, double cutoffHz) : m_type(type) { setCutoff(cutoffHz); }

void OnePole::setCutoff(double cutoffHz) {
  m_coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * clampCutoff(cutoffHz) / kSampleRate);
}

float OnePole::process(float x) {
  m_state += m_coefficient * (x - m_state);
  return static_cast<float>(m_type == FilterType::HighPass ? x - m_state : m_state);
}

Biquad::Biquad(FilterType type, double cutoffHz, double q) : m_type(type) { tune(cutoffHz, q); }

void Biquad::tune(double cutoffHz, double q) {
  const double w0 = 2.0 * std::numbers::pi * clampCutoff(cutoffHz) / kSampleRate;
  const double cosW = std::cos(w0);
  // The floor keeps the division finite when q is zero or negative.
  const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.05));
  double b0 = 0, b1 = 0, b2 = 0;
  switch (m_type) {
    case FilterType::LowPass:
      b0 = (1.0 - cosW) / 2.0;
      b1 = 1.0 - cosW;
      b2 = b0;
      break;
    case FilterType::HighPass:
      b0 = (1.0 + cosW) / 2.0;
      b1 = -(1.0 + cosW);
      b2 = b0;
      break;
    case FilterType::BandPass:
      b0 = alpha;
      b1 = 0.0;
      b2 = -alpha;
      break;
  }
  const double a0 = 1.0 + alpha;
  m_b0 = b0 / a0;
  m_b1 = b1 / a0;
  m_b2 = b2 / a0;
  m_a1 = -2.0 * cosW / a0;
  m_a2 = (1.0 - alpha) / a0;
}

float Biquad::process(float x) {
  // Transposed direct form II: stays well-behaved while the coefficients move.
  const double y = m_b0 * x + m_z1;
  m_z1 = m_b1 * x - m_a1 * y + m_z2;
  m_z2 = m_b2 * x - m_a2 * y;
  return static_cast<float>(y);
}

void Biquad::reset() { m_z1 = m_z2 = 0.0; }

}  // namespace eng::synth
