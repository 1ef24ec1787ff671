#pragma once

namespace eng::synth {

enum class FilterType { LowPass, HighPass, BandPass };

// A 6 dB-per-octave filter: cheap tone shaping and smoothing.
class OnePole {
 public:
  OnePole(FilterType type, double cutoffHz);
  void setCutoff(double cutoffHz);
  [[nodiscard]] float process(float x);

 private:
  FilterType m_type;
  double m_coefficient = 0.0;
  double m_state = 0.0;
};

// A second-order filter (the usual cookbook forms). The band-pass has unit gain at its centre.
// Cutoffs may move between samples; recipes that sweep them retune every few samples.
class Biquad {
 public:
  Biquad(FilterType type, double cutoffHz, double q = 0.7071);
  void tune(double cutoffHz, double q);
  [[nodiscard]] float process(float x);
  void reset();

 private:
  FilterType m_type;
  double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
  double m_z1 = 0, m_z2 = 0;
};

}  // namespace eng::synth
