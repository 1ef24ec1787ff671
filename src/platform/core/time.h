#pragma once
// Game time (scaled by timeScale), real time (not scaled), the fixed step and the frame count
// of the running engine. Headless runs use a fixed frame time, so every run is repeatable; real
// time then follows the same fixed clock.
#include <cstdint>

namespace eng {

struct TimeState {
  double time = 0;          // game seconds since start (scaled)
  double unscaledTime = 0;  // seconds since start, not scaled
  double realtime = 0;      // wall-clock seconds since start (the fixed clock when headless)
  double fixedTime = 0;     // game time of the last fixed step
  float deltaTime = 0;      // this frame's game seconds (the fixed step inside FixedUpdate)
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float maximumDeltaTime = 1.0f / 3.0f;
  uint64_t frameCount = 0;
  bool inFixedStep = false;
};

class Time {
 public:
  [[nodiscard]] static float time();
  [[nodiscard]] static double timeAsDouble();
  [[nodiscard]] static float deltaTime();
  [[nodiscard]] static float unscaledTime();
  [[nodiscard]] static float unscaledDeltaTime();
  [[nodiscard]] static float realtimeSinceStartup();
  [[nodiscard]] static float fixedDeltaTime();
  [[nodiscard]] static float fixedTime();
  [[nodiscard]] static float timeScale();
  static void timeScale(float scale);
  [[nodiscard]] static uint64_t frameCount();
};

}  // namespace eng
