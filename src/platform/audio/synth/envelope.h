#pragma once

namespace eng::synth {

// Attack, decay, sustain, release. Times in seconds; `sustain` is a level 0 … 1.
struct Adsr {
  double attack = 0.005;
  double decay = 0.1;
  float sustain = 0.7f;
  double release = 0.1;

  // Level at time t after the key went down, for a key held `gate` seconds. Releasing during
  // the attack or decay starts the release from wherever the level had got to.
  [[nodiscard]] float at(double t, double gate) const;
  // How long a note held `gate` seconds sounds.
  [[nodiscard]] double length(double gate) const { return gate + release; }
};

// exp(-t / tau): the natural fall of struck and plucked things.
[[nodiscard]] float expDecay(double t, double tau);

// A glide from one value to another over `seconds`, then holding; exponential suits pitch
// (equal steps per octave), linear suits levels.
struct Sweep {
  enum class Shape { Linear, Exponential };
  double from;
  double to;
  double seconds;
  Shape shape = Shape::Exponential;

  [[nodiscard]] double at(double t) const;
};

}  // namespace eng::synth
