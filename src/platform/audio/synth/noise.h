#pragma once

#include <array>
#include <cstdint>

namespace eng::synth {

// Seeded noise, so every render of a clip is the same bit for bit.
class Noise {
 public:
  explicit Noise(std::uint32_t seed);

  // Uniform in -1 … 1.
  [[nodiscard]] float white();
  // Roughly -3 dB per octave: softer and warmer than white, for wind and rumble.
  [[nodiscard]] float pink();
  // Uniform in lo … hi, for the random choices a recipe makes (drop times, pitches).
  [[nodiscard]] double uniform(double lo, double hi);

 private:
  [[nodiscard]] std::uint32_t nextBits();

  std::uint64_t m_state;
  // Pink noise by summing rows of white noise that change at halving rates.
  std::array<float, 10> m_rows{};
  float m_rowSum = 0.0f;
  std::uint32_t m_counter = 0;
};

}  // namespace eng::synth
