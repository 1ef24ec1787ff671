/*
 * Converts durations to frame counts, allocates silent buffers and measures their level. Both
 * measures run over the interleaved samples, so a stereo clip yields one figure for its two
 * channels.
 */
#include "platform/audio/synth/pcm_buffer.h"

#include <algorithm>
#include <cmath>

namespace eng::synth {

std::size_t framesFor(double seconds) {
  return seconds <= 0.0 ? 0 : static_cast<std::size_t>(std::lround(seconds * kSampleRate));
}

// The clamp keeps the channel count at least 1, since frames() divides by it. m_samples is sized
// from m_channels, which must therefore stay declared first.
PcmBuffer::PcmBuffer(int channels, std::size_t frames)
    : m_channels(std::clamp(channels, 1, 2)), m_samples(frames * static_cast<std::size_t>(m_channels), 0.0f) {}

PcmBuffer PcmBuffer::mono(double seconds) { return PcmBuffer(1, framesFor(seconds)); }

PcmBuffer PcmBuffer::stereo(double seconds) { return PcmBuffer(2, framesFor(seconds)); }

void PcmBuffer::resizeFrames(std::size_t frames) {
  m_samples.resize(frames * static_cast<std::size_t>(m_channels), 0.0f);
}

float peak(const PcmBuffer& buffer) {
  float result = 0.0f;
  for (float s : buffer.samples()) {
    result = std::max(result, std::fabs(s));
  }
  return result;
}

float rms(const PcmBuffer& buffer) {
  if (buffer.empty()) {
    return 0.0f;
  }
  double sum = 0.0;
  for (float s : buffer.samples()) {
    sum += static_cast<double>(s) * s;
  }
  return static_cast<float>(std::sqrt(sum / static_cast<double>(buffer.samples().size())));
}

}  // namespace eng::synth
