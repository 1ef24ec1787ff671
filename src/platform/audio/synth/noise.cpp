/*
 * Turns one 64-bit state into repeatable random numbers. Every public draw goes through nextBits,
 * so the order and number of calls decide what each later call returns.
 */
#include "platform/audio/synth/noise.h"

#include <bit>

namespace eng::synth {

Noise::Noise(std::uint32_t seed) : m_state(0x9E3779B97F4A7C15ULL ^ (static_cast<std::uint64_t>(seed) << 1 | 1u)) {
  for (float& row : m_rows) {
    row = white();
    m_rowSum += row;
  }
}

std::uint32_t Noise::nextBits() {
  // A 64-bit linear congruential step with an output permutation (a PCG-style generator).
  m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
  const auto xorshifted = static_cast<std::uint32_t>(((m_state >> 18u) ^ m_state) >> 27u);
  const auto rot = static_cast<std::uint32_t>(m_state >> 59u);
  return std::rotr(xorshifted, static_cast<int>(rot));
}

// The top 24 bits fit a float exactly, giving -1 up to just below 1.
float Noise::white() { return static_cast<float>(nextBits() >> 8) * (2.0f / 16777216.0f) - 1.0f; }

float Noise::pink() {
  ++m_counter;
  const int row = std::countr_zero(m_counter);
  // Row 0 changes every 2nd call, row 1 every 4th, row 2 every 8th; when the count has ten or more
  // trailing zeros, no row changes.
  if (row < static_cast<int>(m_rows.size())) {
    m_rowSum -= m_rows[static_cast<std::size_t>(row)];
    m_rows[static_cast<std::size_t>(row)] = white();
    m_rowSum += m_rows[static_cast<std::size_t>(row)];
  }
  return (m_rowSum + white()) / static_cast<float>(m_rows.size() + 1) * 2.5f;
}

double Noise::uniform(double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(nextBits()) / 4294967296.0);
}

}  // namespace eng::synth
