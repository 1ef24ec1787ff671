/*
 * Each factory returns a callable that renders one Voice to samples, scaled by its velocity.
 * Oscillators, noise and filters are created inside that call, so notes share no state and can
 * overlap freely. Sustained instruments take their length from v.seconds plus the envelope's
 * release, while the drums ignore both v.seconds and v.hz and run for a fixed time. The per-sample
 * lambdas advance stateful sources and filters, so they rely on being called once per frame, in
 * time order.
 */
#include "platform/audio/synth/instruments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/synth/filter.h"
#include "platform/audio/synth/mix.h"
#include "platform/audio/synth/noise.h"
#include "platform/audio/synth/oscillator.h"
#include "platform/audio/synth/process.h"
#include "platform/audio/synth/voices.h"

namespace eng::synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A gentle pitch wobble that only sets in once a held note has settled, as players do.
double vibrato(double t, double rateHz, double depth, double delay) {
  // Zero until the delay has passed, then full 0.2 s later: with a delay of 0.18, t = 0.28 gives
  // half the depth.
  const double fadeIn = std::clamp((t - delay) / 0.2, 0.0, 1.0);
  return 1.0 + depth * fadeIn * std::sin(kTwoPi * rateHz * t);
}

}  // namespace

Instrument nylonGuitar() {
  return [](const Voice& v) {
    // The extra 0.6 s leaves room for the string to ring on past the note before it is damped.
    const double length = v.seconds + 0.6;
    PcmBuffer out = pluckedString(v.hz, length, 1.6, 0.45 + 0.3 * v.velocity, v.seed);
    OnePole body(FilterType::LowPass, 3200.0);
    process(out, body);
    applyGain(out, v.velocity);
    fadeOut(out, 0.25);  // the fingers damp the string
    return out;
  };
}

Instrument flute() {
  return [](const Voice& v) {
    const Adsr env{0.05, 0.12, 0.8f, 0.14};
    Oscillator sine(Wave::Sine);
    Oscillator tri(Wave::Triangle);
    Noise noise(v.seed);
    // The breath noise is centred an octave above the note, so it follows the pitch being played.
    Biquad breath(FilterType::BandPass, v.hz * 2.0, 2.0);
    return generate(env.length(v.seconds), [&](double t) {
      const double hz = v.hz * vibrato(t, 5.2, 0.005, 0.18);
      // The air gain starts at 0.65 and settles towards 0.15; after 25 ms it is about 0.33. That
      // puts a burst of breath at the start of the note.
      const float chiff = 0.5f * expDecay(t, 0.025);
      // Both oscillators take the same wobbling hz, which keeps the octave locked to the
      // fundamental.
      const float tone = 0.8f * sine.next(hz) + 0.25f * tri.next(2.0 * hz);
      const float air = breath.process(noise.white()) * (0.15f + chiff);
      return (tone + air) * env.at(t, v.seconds) * v.velocity;
    });
  };
}

Instrument uprightBass() {
  return [](const Voice& v) {
    const Adsr env{0.004, 0.3, 0.55f, 0.08};
    // The string is rendered for the whole envelope, release included, so the loop below has
    // samples until the level reaches zero.
    PcmBuffer out = pluckedString(v.hz, env.length(v.seconds), 1.2, 0.25, v.seed);
    Oscillator body(Wave::Sine);
    for (std::size_t i = 0; i < out.frames(); ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      out.at(i) = (0.7f * out.at(i) + 0.5f * body.next(v.hz)) * env.at(t, v.seconds) * v.velocity;
    }
    return out;
  };
}

Instrument pulse(double width, Adsr envelope) {
  // Width and envelope are captured by value because the returned instrument outlives this call.
  return [width, envelope](const Voice& v) {
    Oscillator osc(Wave::Square);
    osc.setPulseWidth(width);
    OnePole soften(FilterType::LowPass, 7000.0);
    return generate(envelope.length(v.seconds), [&](double t) {
      // Notes shorter than 0.15 s end their held part before any vibrato starts.
      const float s = osc.next(v.hz * vibrato(t, 6.0, 0.004, 0.15));
      return soften.process(s) * 0.5f * envelope.at(t, v.seconds) * v.velocity;
    });
  };
}

Instrument synthBass() {
  return [](const Voice& v) {
    const Adsr env{0.003, 0.12, 0.6f, 0.04};
    Oscillator saw(Wave::Saw);
    Oscillator sub(Wave::Square);
    Biquad lowPass(FilterType::LowPass, 800.0, 1.2);
    std::size_t frame = 0;
    return generate(env.length(v.seconds), [&](double t) {
      // Retunes on frames 0, 16, 32 and so on, saving the trigonometry on the rest. Frame 0
      // counts, so the 800 Hz given above never filters a sample. The cutoff starts at 2020 Hz and
      // falls towards 220, passing about 882 at 60 ms.
      if (frame++ % 16 == 0) {
        lowPass.tune(220.0 + 1800.0 * expDecay(t, 0.06), 1.2);
      }
      const float s = 0.6f * saw.next(v.hz) + 0.3f * sub.next(v.hz * 0.5);
      return lowPass.process(s) * env.at(t, v.seconds) * v.velocity;
    });
  };
}

Instrument marimba() {
  return [](const Voice& v) {
    // The limits take over below 300 Hz (0.6) and above 1500 Hz (0.12); 440 Hz gives about 0.41.
    const double tau = std::clamp(180.0 / v.hz, 0.12, 0.6);  // low bars ring longer
    // Holding a note adds at most 0.6 s, as a bar cannot be sustained. A 2 s note at 440 Hz comes
    // to 0.6 + 1.64, about 2.24 s.
    PcmBuffer out = struck(v.hz, std::min(v.seconds, 0.6) + 4.0 * tau,
                           {{1.0, 1.0f, tau}, {4.0, 0.22f, tau * 0.2}, {9.9, 0.06f, tau * 0.06}});
    applyGain(out, v.velocity);
    fadeIn(out, 0.001);
    fadeOut(out, 0.05);
    return out;
  };
}

Instrument glockenspiel() {
  return [](const Voice& v) {
    // v.seconds is not read: short and long notes both get 1.6 s.
    PcmBuffer out = struck(v.hz, 1.6, {{1.0, 1.0f, 0.5}, {2.76, 0.35f, 0.16}, {5.40, 0.15f, 0.07}});
    applyGain(out, v.velocity);
    fadeIn(out, 0.0005);
    fadeOut(out, 0.1);
    return out;
  };
}

Instrument accordion() {
  return [](const Voice& v) {
    const Adsr env{0.025, 0.05, 0.85f, 0.07};
    // Two reeds tuned slightly apart give the wet beating of the musette.
    Oscillator reedA(Wave::Saw);
    Oscillator reedB(Wave::Saw, 0.3);
    Oscillator reedLow(Wave::Square);
    Biquad tone(FilterType::LowPass, 2400.0, 0.8);
    return generate(env.length(v.seconds), [&](double t) {
      // The reeds differ by 0.008 of the pitch, so at 440 Hz they beat about 3.5 times a second,
      // and faster on higher notes.
      const float s =
          0.4f * reedA.next(v.hz * 1.004) + 0.4f * reedB.next(v.hz * 0.996) + 0.2f * reedLow.next(v.hz * 0.5);
      return tone.process(s) * env.at(t, v.seconds) * v.velocity;
    });
  };
}

Instrument tuba() {
  return [](const Voice& v) {
    const Adsr env{0.03, 0.1, 0.7f, 0.08};
    Oscillator saw(Wave::Saw);
    Oscillator body(Wave::Sine);
    Biquad lowPass(FilterType::LowPass, 500.0, 0.9);
    std::size_t frame = 0;
    return generate(env.length(v.seconds), [&](double t) {
      if (frame++ % 16 == 0) {
        // The cutoff follows the envelope, so the tone brightens as it gets louder: 1050 Hz at the
        // peak of the attack, 840 at the sustain level of 0.7.
        lowPass.tune(350.0 + 700.0 * env.at(t, v.seconds), 0.9);
      }
      // The sine bypasses the filter, keeping the fundamental steady while the cutoff moves.
      const float s = 0.6f * lowPass.process(saw.next(v.hz)) + 0.5f * body.next(v.hz);
      return s * env.at(t, v.seconds) * v.velocity;
    });
  };
}

Instrument kickDrum(double punchHz) {
  return [punchHz](const Voice& v) {
    Oscillator body(Wave::Sine);
    // The default shape is exponential, so most of the drop comes early: from 180 Hz it passes 90
    // at 45 ms, where a linear glide would be at 112.5. After 90 ms it holds 45 Hz.
    const Sweep pitch{punchHz, 45.0, 0.09};
    Noise noise(v.seed);
    return generate(0.4, [&](double t) {
      const float click = 0.3f * noise.white() * expDecay(t, 0.002);
      return (body.next(pitch.at(t)) * expDecay(t, 0.16) + click) * v.velocity;
    });
  };
}

Instrument snareDrum() {
  return [](const Voice& v) {
    Oscillator tone(Wave::Sine);
    Noise noise(v.seed);
    Biquad rattle(FilterType::BandPass, 3800.0, 0.8);
    return generate(0.3, [&](double t) {
      const float head = 0.5f * tone.next(Sweep{240.0, 180.0, 0.03}.at(t)) * expDecay(t, 0.04);
      // The noise decays half as fast as the head, so the tail is mostly wires.
      const float wires = 1.2f * rattle.process(noise.white()) * expDecay(t, 0.08);
      return (head + wires) * v.velocity;
    });
  };
}

Instrument hiHat() {
  return [](const Voice& v) {
    Noise noise(v.seed);
    Biquad highPass(FilterType::HighPass, 7500.0, 0.9);
    // By 0.12 s the decay is down to about 0.008, so the cut at the end is slight.
    return generate(0.12, [&](double t) { return highPass.process(noise.white()) * expDecay(t, 0.025) * v.velocity; });
  };
}

Instrument shaker() {
  return [](const Voice& v) {
    Noise noise(v.seed);
    Biquad band(FilterType::BandPass, 6500.0, 1.3);
    return generate(0.14, [&](double t) {
      // The ramp outpaces the decay for its 18 ms, so the grain peaks there, at about 0.6, instead
      // of starting with a click.
      const float swell = static_cast<float>(std::min(1.0, t / 0.018));
      return band.process(noise.white()) * swell * expDecay(t, 0.035) * v.velocity;
    });
  };
}

Instrument rimClick() {
  return [](const Voice& v) {
    Oscillator ping(Wave::Sine);
    Noise noise(v.seed);
    Biquad band(FilterType::BandPass, 2600.0, 3.0);
    return generate(0.07, [&](double t) {
      return (0.6f * ping.next(1750.0) * expDecay(t, 0.008) + band.process(noise.white()) * expDecay(t, 0.006)) *
             v.velocity;
    });
  };
}

Instrument woodBlock() {
  return [](const Voice& v) {
    // Only v.velocity changes the result.
    PcmBuffer out = struck(1150.0, 0.12, {{1.0, 1.0f, 0.03}, {1.52, 0.4f, 0.015}});
    applyGain(out, v.velocity);
    return out;
  };
}

Instrument tambourine() {
  return [](const Voice& v) {
    Noise noise(v.seed);
    Biquad jingles(FilterType::BandPass, 9000.0, 2.0);
    return generate(0.22, [&](double t) {
      // The jingles rattle a few times as the frame settles.
      const float rattle = 0.6f + 0.4f * static_cast<float>(std::cos(kTwoPi * 28.0 * t));
      return 1.5f * jingles.process(noise.white()) * rattle * expDecay(t, 0.06) * v.velocity;
    });
  };
}

Instrument chipNoise(double seconds) {
  return [seconds](const Voice& v) {
    Noise noise(v.seed);
    float held = 0.0f;
    std::size_t frame = 0;
    return generate(seconds, [&](double t) {
      // Each random value is held for four frames, which makes the noise coarser. Frame 0 draws
      // one too, so the initial zero is never heard.
      if (frame++ % 4 == 0) {
        held = noise.white();
      }
      // Tying the decay to a quarter of the length ends the sound at about 0.018 of its starting
      // level, however long it is.
      return 0.6f * held * expDecay(t, seconds / 4.0) * v.velocity;
    });
  };
}

}  // namespace eng::synth
