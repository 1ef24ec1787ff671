#pragma once
// Scene tests of the balloon game and the distance shot: the real scenes, headless, with the
// player's own input on the bowman's pad.
#include <gtest/gtest.h>

#include <string>

#include "base/game_settings.h"
#include "frame/global.h"
#include "frame/sound_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene_loader.h"
#include "special/special_game2.h"
#include "special/special_game3.h"
#include "special/special_result.h"
#include "special/tavrin.h"
#include "support/harness.h"

namespace tav::test {

class SpecialGamesFixture : public ::testing::Test {
 protected:
  // Where the pad is pressed: right of the score board, above the gauge.
  static constexpr float kPadX = 760, kPadY = 360;

  void Open(const char* scene) {
    ASSERT_TRUE(h.LoadScene(scene));
    h.Frames(1);
    ASSERT_NE(player(), nullptr);
  }

  [[nodiscard]] static Tavrin* player() { return eng::FindObjectOfType<Tavrin>(); }
  [[nodiscard]] static SpecialGame2* balloons() { return eng::FindObjectOfType<SpecialGame2>(); }
  [[nodiscard]] static SpecialGame3* distance() { return eng::FindObjectOfType<SpecialGame3>(); }
  [[nodiscard]] static SpecialResult* result() { return eng::FindObjectOfType<SpecialResult>(true); }
  [[nodiscard]] static bool ResultShown() {
    const SpecialResult* r = result();
    return r && r->gameObject()->activeInHierarchy();
  }
  [[nodiscard]] bool Shown(std::string_view path) const {
    const eng::GameObject* go = h.Find(path);
    return go && go->activeInHierarchy();
  }

  /// The volume of an effect channel playing `clip`, or -1 when none plays it.
  [[nodiscard]] static float PlayingVolume(std::string_view clip) {
    for (const auto& c : SoundManager::instance()->channels())
      if (const eng::AudioSource* a = c.sr.Get(); a && a->isPlaying() && a->clip() == clip) return a->volume();
    return -1;
  }

  /// Waits until the bowman can shoot, then holds the pad `seconds` and lets go.
  bool Shoot(double seconds) {
    if (!h.RunUntil([] { return player()->READY(); }, 10)) return false;
    h.Press(kPadX, kPadY);
    h.Seconds(seconds);
    h.Release();
    h.Frames(1);
    return true;
  }

  Harness h;
};

}  // namespace tav::test
