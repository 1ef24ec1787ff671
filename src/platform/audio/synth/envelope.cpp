/*
 * Computes levels and glides as pure functions of time; no state is kept, so times may be asked
 * for in any order.
 */
#include "platform/audio/synth/envelope.h"

#include <algorithm>
#include <cmath>

namespace eng::synth {

namespace {

float held(const Adsr& e, double t) {
  if (t < e.attack) {
    return static_cast<float>(t / e.attack);
  }
  t -= e.attack;
  if (t < e.decay) {
    return static_cast<float>(1.0 - (1.0 - e.sustain) * (t / e.decay));
  }
  return e.sustain;
}

}  // namespace

float Adsr::at(double t, double gate) const {
  if (t < 0.0) {
    return 0.0f;
  }
  if (t < gate) {
    return held(*this, t);
  }
  if (release <= 0.0) {
    return 0.0f;
  }
  // With the defaults and a gate of 0.0025, held gives 0.5; 0.05 s later r is 0.5 and the level is
  // 0.25.
  const double r = (t - gate) / release;
  return r >= 1.0 ? 0.0f : held(*this, gate) * static_cast<float>(1.0 - r);
}

float expDecay(double t, double tau) { return t < 0.0 ? 0.0f : static_cast<float>(std::exp(-t / tau)); }

double Sweep::at(double t) const {
  const double u = seconds <= 0.0 ? 1.0 : std::clamp(t / seconds, 0.0, 1.0);
  // A ratio needs both ends positive; otherwise the glide is linear.
  if (shape == Shape::Exponential && from > 0.0 && to > 0.0) {
    return from * std::pow(to / from, u);
  }
  return from + (to - from) * u;
}

}  // namespace eng::synth
