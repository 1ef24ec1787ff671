#pragma once
// Engine random numbers: one seedable generator per engine. Our own distribution code, so a
// seed gives the same numbers on every platform and library.
#include <cstdint>

namespace eng {

class Random {
 public:
  static void InitState(uint64_t seed);
  /// Whole number in [minInclusive, maxExclusive); answers min when the range is empty.
  [[nodiscard]] static int Range(int minInclusive, int maxExclusive);
  /// Float in [minInclusive, maxInclusive].
  [[nodiscard]] static float Range(float minInclusive, float maxInclusive);
  /// Float in [0, 1].
  [[nodiscard]] static float value();
};

/// The generator itself (xoshiro256**), for code that wants its own stream.
class Rng {
 public:
  explicit Rng(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  [[nodiscard]] uint64_t Next();
  [[nodiscard]] int Range(int minInclusive, int maxExclusive);
  [[nodiscard]] float Range(float minInclusive, float maxInclusive);

 private:
  uint64_t m_s[4]{};
};

}  // namespace eng
