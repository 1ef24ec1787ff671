/*
 * Mixes a signal with delayed copies of itself, read from a ring buffer whose feedback passes
 * through a low-pass filter.
 */
#include "platform/audio/synth/echo.h"

#include <algorithm>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// The line holds at least one frame, since process takes its index modulo the length.
Echo::Echo(double delaySeconds, float feedback, float wet, double dampingHz)
    : m_line(std::max<std::size_t>(1, framesFor(delaySeconds)), 0.0f),
      m_feedback(std::clamp(feedback, 0.0f, 0.95f)),
      m_wet(wet),
      m_damping(FilterType::LowPass, dampingHz) {}

float Echo::process(float x) {
  const float delayed = m_line[m_index];
  m_line[m_index] = x + m_feedback * m_damping.process(delayed);
  m_index = (m_index + 1) % m_line.size();
  return x + m_wet * delayed;
}

}  // namespace eng::synth
