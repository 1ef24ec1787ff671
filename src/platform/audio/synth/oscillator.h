#pragma once

namespace eng::synth {

enum class Wave { Sine, Square, Saw, Triangle };

// A phase-accumulating oscillator, advanced one sample per call so the pitch may change freely
// from sample to sample. Square and saw are band-limited (polyBLEP): their edges would otherwise
// alias audibly at the high notes of leads and bleeps. The triangle's harmonics fall fast enough
// to go without.
class Oscillator {
 public:
  explicit Oscillator(Wave wave, double startPhase = 0.0);

  // Share of the period spent high, for the square (0.5 is a plain square).
  void setPulseWidth(double width);
  // Returns the current sample and advances by `hz`. `phaseOffset` (in cycles) adds phase
  // modulation for FM sounds.
  [[nodiscard]] float next(double hz, double phaseOffset = 0.0);

 private:
  Wave m_wave;
  double m_phase;
  double m_pulseWidth = 0.5;
};

}  // namespace eng::synth
