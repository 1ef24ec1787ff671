#pragma once

#include <cstddef>

#include "platform/audio/synth/pcm_buffer.h"

namespace eng::synth {

// A mono buffer of `seconds` filled by `sampleAt(t)`, t in seconds from the start. Calls come in
// time order, so the callable may keep oscillators and filters as state.
template <class SampleAt>
[[nodiscard]] PcmBuffer generate(double seconds, SampleAt&& sampleAt) {
  PcmBuffer out = PcmBuffer::mono(seconds);
  for (std::size_t i = 0; i < out.frames(); ++i) {
    out.at(i) = static_cast<float>(sampleAt(static_cast<double>(i) / kSampleRate));
  }
  return out;
}

// Runs a copy of `processor` (anything with float process(float)) over each channel.
template <class Processor>
void process(PcmBuffer& buffer, const Processor& processor) {
  for (int c = 0; c < buffer.channels(); ++c) {
    Processor p = processor;
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
      buffer.at(i, c) = p.process(buffer.at(i, c));
    }
  }
}

// As process(), for a looping clip: a first pass over the buffer only warms the processor up, the
// second writes. The output is then the processor's steady answer to the loop repeating for
// ever, so filter states and echo tails carry across the wrap and the loop has no seam.
template <class Processor>
void processLooped(PcmBuffer& buffer, const Processor& processor) {
  for (int c = 0; c < buffer.channels(); ++c) {
    Processor p = processor;
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
      (void)p.process(buffer.at(i, c));
    }
    for (std::size_t i = 0; i < buffer.frames(); ++i) {
      buffer.at(i, c) = p.process(buffer.at(i, c));
    }
  }
}

}  // namespace eng::synth
