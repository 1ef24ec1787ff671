#pragma once
// Scene tests of the lobby: the real "Lobby" scene with its panels, stored progress set up
// before it opens, taps in interface units and the status bar texts collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/game_settings.h"
#include "base/notice.h"
#include "data/prefs_manager.h"
#include "platform/core/event.h"
#include "platform/core/game_object.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "support/harness.h"

namespace tav::test {

class LobbyFixture : public ::testing::Test {
 protected:
  LobbyFixture() {
    m_noticeSub = eng::EventSubscription(
        Notice::ActionStatusNotice,
        Notice::ActionStatusNotice.Subscribe([this](std::string text, float) { notices.push_back(std::move(text)); }));
    auto recording = std::make_unique<eng::RecordingAnalytics>();
    analytics = recording.get();
    eng::Services::Install(std::move(recording));
  }
  ~LobbyFixture() override { eng::Services::Reset(); }

  // Stored progress: stage n cleared with its stars and best score.
  static void Cleared(int nStage, int nStars, int nScore) {
    const int saved = GameSettings::STAGE_NO();
    GameSettings::STAGE_NO(nStage);
    PrefsManager::trySaveLevelStar(nStars);
    PrefsManager::USER_STAGE_BEST_SCORE(nScore);
    GameSettings::STAGE_NO(saved);
  }

  void OpenLobby() {
    ASSERT_TRUE(h.LoadScene("Lobby"));
    h.Frames(2);
  }

  // A tap at interface units (origin at the centre, y up).
  void Tap(float x, float y) {
    h.Press(640 + x, 360 - y);
    h.Frames(1);
    h.Release();
    h.Frames(2);
  }

  [[nodiscard]] bool Active(const char* path) const {
    eng::GameObject* go = h.Find(path);
    return go && go->activeInHierarchy();
  }

  Harness h;
  std::vector<std::string> notices;
  eng::RecordingAnalytics* analytics = nullptr;

 private:
  eng::EventSubscription m_noticeSub;
};

}  // namespace tav::test
