#pragma once
// Audio tests keep the rendered clips in one folder of the build tree, so the music is
// synthesised once per build rather than once per test process.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/audio/audio_clip.h"
#include "platform/core/engine.h"
#include "platform/core/system_registry.h"

namespace eng::test {

inline std::filesystem::path SharedSoundCache() {
  return std::filesystem::path(TAVRIN_BINARY).parent_path() / "test-sound-cache";
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { AudioClip::SetCacheFolder(SharedSoundCache()); }
  void TearDown() override { AudioClip::SetCacheFolder({}); }
};

/// A headless engine with every registered system, and a helper to run it.
class HeadlessAudioTest : public AudioTest {
 protected:
  HeadlessAudioTest() {
    engine.CreateScene("AudioTest");
    CreateRegisteredSystems(engine);
  }
  [[nodiscard]] double Now() { return engine.time().unscaledTime; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine.Frame();
  }
  void Seconds(double s) {
    const double until = Now() + s - 1e-9;
    while (Now() < until) engine.Frame();
  }

  Engine engine;
};

}  // namespace eng::test
