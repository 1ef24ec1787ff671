#pragma once
// Scene tests of the special games: the real paper-target scenes, headless, with the pointer
// pressed on the bowman's pad and the clock run on.
#include <gtest/gtest.h>

#include <string>

#include "base/game_settings.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "platform/audio/audio_source.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/physics/rigidbody2d.h"
#include "special/special_game1.h"
#include "special/special_result.h"
#include "special/special_score.h"
#include "special/special_stage.h"
#include "special/tavrin.h"
#include "support/harness.h"

namespace tav::test {

class SpecialFixture : public ::testing::Test {
 protected:
  // Clear of every button of the scene's interface.
  static constexpr float kPadX = 640, kPadY = 470;

  SpecialFixture() { GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11); }
  ~SpecialFixture() override { GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11); }

  void Open(const char* scene = "SpecialGame1_1") {
    ASSERT_TRUE(h.LoadScene(scene));
    h.Frames(1);
    ASSERT_NE(player(), nullptr);
  }
  [[nodiscard]] static Tavrin* player() { return eng::FindObjectOfType<Tavrin>(); }
  [[nodiscard]] static SpecialGame1* game() { return eng::FindObjectOfType<SpecialGame1>(); }
  [[nodiscard]] static SpecialStage* stage() { return eng::FindObjectOfType<SpecialStage>(); }
  [[nodiscard]] static SpecialScore* board() { return eng::FindObjectOfType<SpecialScore>(); }
  [[nodiscard]] static SpecialResult* result() { return eng::FindObjectOfType<SpecialResult>(true); }

  bool UntilReady(double maxSeconds = 10) {
    return h.RunUntil([] { return player() && player()->READY(); }, maxSeconds);
  }
  bool UntilPlaying(double maxSeconds = 10) {
    return h.RunUntil([] { return game() && game()->IS_PLAYING() && player()->READY(); }, maxSeconds);
  }
  [[nodiscard]] static int ArrowsInScene() { return static_cast<int>(eng::FindObjectsOfType<Arrow>().size()); }
  [[nodiscard]] static float CameraX() { return stage()->transMainCamera.Get()->transform().localPosition().x; }
  [[nodiscard]] static bool Shown(std::string_view path) {
    const eng::GameObject* go = eng::GameObject::Find(path);
    return go && go->activeInHierarchy();
  }
  /// The volume of an effect channel playing `clip`, or -1 when none plays it.
  [[nodiscard]] static float PlayingVolume(std::string_view clip) {
    for (const auto& c : SoundManager::instance()->channels())
      if (const eng::AudioSource* a = c.sr.Get(); a && a->isPlaying() && a->clip() == clip) return a->volume();
    return -1;
  }
  /// Holds the pad for `seconds` (the release is seen one frame after the last held one).
  void Hold(double seconds) {
    h.Press(kPadX, kPadY);
    h.Frames(1);
    if (seconds > 0) h.Seconds(seconds - 1.0 / 60.0);
    h.Release();
    h.Frames(1);
  }

  Harness h;
};

}  // namespace tav::test
