#pragma once

#include <cstddef>
#include <vector>

#include "platform/audio/synth/filter.h"

namespace eng::synth {

// A feedback delay whose repeats grow darker, like a room answering back.
class Echo {
 public:
  // `feedback` below 1 keeps it stable; `wet` is the level of the repeats against the dry input.
  Echo(double delaySeconds, float feedback, float wet, double dampingHz = 4000.0);
  [[nodiscard]] float process(float x);

 private:
  std::vector<float> m_line;
  std::size_t m_index = 0;
  float m_feedback;
  float m_wet;
  OnePole m_damping;
};

}  // namespace eng::synth
