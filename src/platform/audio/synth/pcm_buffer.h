#pragma once

#include <cstddef>
#include <vector>

namespace eng::synth {

// Every clip the synthesiser makes runs at this rate, so buffers never carry their own.
inline constexpr int kSampleRate = 44100;

[[nodiscard]] std::size_t framesFor(double seconds);

// Float samples in -1 … 1, interleaved when stereo.
class PcmBuffer {
 public:
  PcmBuffer() = default;
  PcmBuffer(int channels, std::size_t frames);
  [[nodiscard]] static PcmBuffer mono(double seconds);
  [[nodiscard]] static PcmBuffer stereo(double seconds);

  [[nodiscard]] int channels() const { return m_channels; }
  [[nodiscard]] std::size_t frames() const { return m_samples.size() / static_cast<std::size_t>(m_channels); }
  [[nodiscard]] double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
  [[nodiscard]] bool empty() const { return m_samples.empty(); }

  [[nodiscard]] float& at(std::size_t frame, int channel = 0) { return m_samples[frame * m_channels + channel]; }
  [[nodiscard]] float at(std::size_t frame, int channel = 0) const { return m_samples[frame * m_channels + channel]; }
  [[nodiscard]] std::vector<float>& samples() { return m_samples; }
  [[nodiscard]] const std::vector<float>& samples() const { return m_samples; }

  void resizeFrames(std::size_t frames);

 private:
  int m_channels = 1;
  std::vector<float> m_samples;
};

// Largest absolute sample.
[[nodiscard]] float peak(const PcmBuffer& buffer);
// Root mean square over all samples of all channels.
[[nodiscard]] float rms(const PcmBuffer& buffer);

}  // namespace eng::synth
