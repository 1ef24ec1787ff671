#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

struct WavInfo {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  std::size_t frames = 0;
};

// Writes 16-bit PCM. False, with a log line naming the file, when it cannot be written.
[[nodiscard]] bool writeWav(const std::filesystem::path& file, const PcmBuffer& buffer);
// The format of an uncompressed PCM file; nothing, with a log line naming the file and what is
// wrong, for a file that is missing, truncated or of another kind.
[[nodiscard]] std::optional<WavInfo> readWavInfo(const std::filesystem::path& file);
// The samples of a 16-bit file at our sample rate.
[[nodiscard]] std::optional<PcmBuffer> readWav(const std::filesystem::path& file);

}  // namespace eng::synth
