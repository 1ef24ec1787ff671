/*
 * Stores float buffers as 16-bit PCM WAV files and reads them back. Both readers share one path:
 * the file's kind and size are checked, its bytes are loaded, and a chunk walk finds the format
 * and the position of the samples. Asking for the format alone loads at most the first 4096 bytes,
 * while reading samples loads everything. Numbers are packed and unpacked byte by byte, lowest
 * first, so the host's byte order does not matter.
 */
#include "platform/audio/synth/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core/log.h"

namespace eng::synth {

namespace {

// 0x1234 is stored as 34 12.
void putU16(std::vector<char>& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void putU32(std::vector<char>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}

// The array size admits only four-character literals; the terminating null is not written.
void putTag(std::vector<char>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

std::uint32_t getU32(const unsigned char* p) {
  // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
  // bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t getU16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct Parsed {
  WavInfo info;
  // Counted from the start of the file to the first sample byte.
  std::size_t dataOffset = 0;
};

// Walks the chunks of a RIFF file; the reason a file is refused goes to `error`.
// `bytes` may hold only the start of the file; `fileSize` is the whole file's.
std::optional<Parsed> parse(const std::vector<unsigned char>& bytes, std::size_t fileSize, std::string& error) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = "not a RIFF/WAVE file";
    return std::nullopt;
  }
  Parsed parsed;
  bool haveFormat = false;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    // The format fields are read from memory below, so all 16 bytes must have been loaded, not
    // merely exist in the file.
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 8 + 16 > bytes.size()) {
      break;
    }
    const std::uint32_t size = getU32(&bytes[at + 4]);
    const std::size_t body = at + 8;
    // `body` cannot exceed `fileSize` here, so the subtraction does not wrap. Comparing with the
    // file's size rather than the loaded bytes lets a long data chunk pass when only the header
    // was read.
    if (size > fileSize - body) {
      error = "chunk at byte " + std::to_string(at) + " runs past the end of the file (truncated?)";
      return std::nullopt;
    }
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      if (getU16(&bytes[body]) != 1) {
        error = "format chunk is not plain PCM";
        return std::nullopt;
      }
      parsed.info.channels = getU16(&bytes[body + 2]);
      parsed.info.sampleRate = static_cast<int>(getU32(&bytes[body + 4]));
      parsed.info.bitsPerSample = getU16(&bytes[body + 14]);
      // Zero channels or zero bits count as no format, which keeps the frame size below from being
      // a zero divisor.
      haveFormat = parsed.info.channels > 0 && parsed.info.bitsPerSample > 0;
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      if (!haveFormat) {
        error = "data chunk comes before a valid format chunk";
        return std::nullopt;
      }
      // Bits are rounded up to whole bytes: 12-bit stereo takes 2 * 2 = 4 bytes a frame.
      const std::size_t frameBytes =
          static_cast<std::size_t>(parsed.info.channels) * ((parsed.info.bitsPerSample + 7) / 8);
      // A partial frame at the end is not counted.
      parsed.info.frames = size / frameBytes;
      parsed.dataOffset = body;
      // The first data chunk ends the walk, so chunks behind it are not examined.
      return parsed;
    }
    // An odd size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at = body + size + (size & 1u);  // chunks are padded to even sizes
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return std::nullopt;
}

// Reads the whole file, or with `headerOnly` just enough of it to find the format and the data.
std::optional<Parsed> load(const std::filesystem::path& file, std::vector<unsigned char>& bytes, bool headerOnly) {
  // Our clips last seconds; anything far larger, or not a plain file, is not one of them.
  constexpr std::uintmax_t kMaxClipBytes = 64u << 20;
  // Passing an error code makes these queries report failure through their results instead of
  // throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    eng::log::warn("# {}: not a sound file (missing or not a plain file)", file.string());
    return std::nullopt;
  }
  // The limit is tested before memory is reserved for the contents; a size query that fails is
  // refused here too.
  if (const auto size = std::filesystem::file_size(file, ec); ec || size > kMaxClipBytes) {
    eng::log::warn("# {}: larger than {} bytes, not a clip of ours", file.string(), kMaxClipBytes);
    return std::nullopt;
  }
  // Opening at the end makes tellg() return the file's size.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const std::streamoff end = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (!in || end < 0) {
    eng::log::warn("# {}: cannot open the sound file", file.string());
    return std::nullopt;
  }
  const auto fileSize = static_cast<std::size_t>(end);
  constexpr std::size_t kHeaderBytes = 4096;
  // With `headerOnly`, the data chunk's header must lie within these first bytes to be found.
  bytes.resize(headerOnly ? std::min(fileSize, kHeaderBytes) : fileSize);
  // The stream still stands at the end, so without this the read would get nothing.
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::string error;
  // After a short read the buffer is not fully filled from the file, so it is not parsed.
  auto parsed = in ? parse(bytes, fileSize, error) : std::nullopt;
  if (!in) {
    error = "cannot read the file";
  }
  if (!parsed) {
    eng::log::warn("# {}: {}", file.string(), error);
  }
  return parsed;
}

}  // namespace

bool writeWav(const std::filesystem::path& file, const PcmBuffer& buffer) {
  const auto channels = static_cast<std::uint16_t>(buffer.channels());
  const auto dataBytes = static_cast<std::uint32_t>(buffer.samples().size() * 2);
  std::vector<char> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte header: 1000 stereo frames make 4000 data bytes, a
  // size of 4036 and a file of 4044.
  putU32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, channels);
  putU32(out, kSampleRate);
  // Bytes per second, followed by bytes per frame; both follow from two bytes a sample.
  putU32(out, kSampleRate * channels * 2u);
  putU16(out, static_cast<std::uint16_t>(channels * 2));
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  for (float s : buffer.samples()) {
    // Clamping comes first because a louder sample would not fit 16 bits. Full scale maps to 32767
    // and -32767, and 0.5 rounds to 16384.
    const auto v = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    putU16(out, static_cast<std::uint16_t>(v));
  }
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(out.data(), static_cast<std::streamsize>(out.size()));
  // Closing flushes what is still buffered, so a late write error shows up in the test below.
  stream.close();
  if (!stream) {
    eng::log::warn("# {}: cannot write the sound file", file.string());
    return false;
  }
  return true;
}

std::optional<WavInfo> readWavInfo(const std::filesystem::path& file) {
  std::vector<unsigned char> bytes;
  auto parsed = load(file, bytes, true);
  return parsed ? std::optional<WavInfo>(parsed->info) : std::nullopt;
}

std::optional<PcmBuffer> readWav(const std::filesystem::path& file) {
  std::vector<unsigned char> bytes;
  auto parsed = load(file, bytes, false);
  if (!parsed) {
    return std::nullopt;
  }
  const WavInfo& info = parsed->info;
  // parse() has already refused zero channels, and the 16-bit test is what allows steps of two
  // bytes below.
  if (info.bitsPerSample != 16 || info.sampleRate != kSampleRate || info.channels > 2) {
    eng::log::warn("# {}: expected 16-bit mono or stereo at {} Hz, found {}-bit, {} channels at {} Hz", file.string(),
                   kSampleRate, info.bitsPerSample, info.channels, info.sampleRate);
    return std::nullopt;
  }
  PcmBuffer buffer(info.channels, info.frames);
  const unsigned char* p = &bytes[parsed->dataOffset];
  for (float& s : buffer.samples()) {
    // Dividing by the writer's own factor brings full scale back to exactly 1; a stored -32768
    // from elsewhere comes out just below -1.
    s = static_cast<float>(static_cast<std::int16_t>(getU16(p))) / 32767.0f;
    p += 2;
  }
  return buffer;
}

}  // namespace eng::synth
