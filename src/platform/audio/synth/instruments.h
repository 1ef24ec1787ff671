#pragma once

#include "platform/audio/synth/envelope.h"
#include "platform/audio/synth/sequencer.h"

namespace eng::synth {

// The music's instruments, each a small recipe for one note (see Instrument).

// Melodic
[[nodiscard]] Instrument nylonGuitar();
[[nodiscard]] Instrument flute();
[[nodiscard]] Instrument uprightBass();
// A pulse wave, the sound of old consoles; `width` 0.125 is thin and nasal, 0.5 hollow.
[[nodiscard]] Instrument pulse(double width, Adsr envelope);
[[nodiscard]] Instrument synthBass();
[[nodiscard]] Instrument marimba();
[[nodiscard]] Instrument glockenspiel();
[[nodiscard]] Instrument accordion();
[[nodiscard]] Instrument tuba();

// Drums: the pitch of the note is ignored.
[[nodiscard]] Instrument kickDrum(double punchHz = 150.0);
[[nodiscard]] Instrument snareDrum();
[[nodiscard]] Instrument hiHat();
[[nodiscard]] Instrument shaker();
[[nodiscard]] Instrument rimClick();
[[nodiscard]] Instrument woodBlock();
[[nodiscard]] Instrument tambourine();
// Noise at a crushed sample rate: the console snare.
[[nodiscard]] Instrument chipNoise(double seconds);

}  // namespace eng::synth
