/*
 * Adds clips into one another and shapes the level of the result, all in place on a PcmBuffer. The
 * mixing itself only sums, so overlapping clips can push samples past 1 until normalize or
 * softLimit brings them down. Nothing is kept between calls.
 */
#include "platform/audio/synth/mix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace eng::synth {

namespace {

struct PanGains {
  float left;
  float right;
};

PanGains equalPower(float pan) {
  // Pan -1 … 1 becomes an angle of 0 … pi/2. Pan 0 gives 1 on both sides, pan 1 gives 0 left and
  // about 1.414 right; the squares always add up to 2.
  const double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * std::numbers::pi / 4.0;
  // Scaled so that the centre keeps unit gain per side, as a mono mix would.
  constexpr double centre = std::numbers::sqrt2;
  return {static_cast<float>(std::cos(angle) * centre), static_cast<float>(std::sin(angle) * centre)};
}

}  // namespace

void mixInto(PcmBuffer& dst, const PcmBuffer& src, std::size_t atFrame, float gain, float pan, Edge edge) {
  const std::size_t dstFrames = dst.frames();
  if (dstFrames == 0 || src.empty()) {
    return;
  }
  const PanGains pg = equalPower(pan);
  for (std::size_t i = 0; i < src.frames(); ++i) {
    std::size_t frame = atFrame + i;
    if (frame >= dstFrames) {
      if (edge == Edge::Clip) {
        break;
      }
      // A modulo rather than one subtraction, as a source may run round the loop several times:
      // frame 250 of a 100-frame destination lands on 50.
      frame %= dstFrames;
    }
    if (dst.channels() == 2 && src.channels() == 1) {
      const float s = src.at(i) * gain;
      dst.at(frame, 0) += s * pg.left;
      dst.at(frame, 1) += s * pg.right;
    } else if (dst.channels() == 1 && src.channels() == 2) {
      dst.at(frame) += 0.5f * (src.at(i, 0) + src.at(i, 1)) * gain;
    } else {
      // With equal channel counts each channel maps straight across and `pan` has no effect.
      for (int c = 0; c < dst.channels(); ++c) {
        dst.at(frame, c) += src.at(i, c) * gain;
      }
    }
  }
}

void mixAt(PcmBuffer& dst, const PcmBuffer& src, double atSeconds, float gain, float pan, Edge edge) {
  mixInto(dst, src, framesFor(atSeconds), gain, pan, edge);
}

void applyGain(PcmBuffer& buffer, float gain) {
  for (float& s : buffer.samples()) {
    s *= gain;
  }
}

void normalize(PcmBuffer& buffer, float targetPeak) {
  const float p = peak(buffer);
  if (p > 1e-9f) {
    applyGain(buffer, targetPeak / p);
  }
}

void softLimit(PcmBuffer& buffer, float knee, float ceiling) {
  const float room = ceiling - knee;
  if (room <= 0.0f) {
    return;
  }
  for (float& s : buffer.samples()) {
    const float a = std::fabs(s);
    if (a > knee) {
      // x / (1 + x) joins the straight part smoothly and, unlike tanh, does not round up
      // to the ceiling in float for loud input.
      const float x = (a - knee) / room;
      // With knee 0.6 and ceiling 1, a sample of 1 gives x = 1 and comes out at 0.8.
      const float bent = knee + room * (x / (1.0f + x));
      s = std::copysign(bent, s);
    }
  }
}

void fadeIn(PcmBuffer& buffer, double seconds) {
  const std::size_t n = std::min(framesFor(seconds), buffer.frames());
  for (std::size_t i = 0; i < n; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(n);
    for (int c = 0; c < buffer.channels(); ++c) {
      buffer.at(i, c) *= g;
    }
  }
}

void fadeOut(PcmBuffer& buffer, double seconds) {
  const std::size_t total = buffer.frames();
  const std::size_t n = std::min(framesFor(seconds), total);
  for (std::size_t i = 0; i < n; ++i) {
    const float g = static_cast<float>(i) / static_cast<float>(n);
    for (int c = 0; c < buffer.channels(); ++c) {
      // Counts back from the end, so the very last frame gets gain 0.
      buffer.at(total - 1 - i, c) *= g;
    }
  }
}

}  // namespace eng::synth
