// Pictures of the special lobby over filled local leaderboards, for a look by eye:
// build/test/tests/special_*.png.
#include <gtest/gtest.h>

#include <string>

#include "base/game_settings.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "platform/core/launch.h"
#include "platform/core/system_registry.h"
#include "platform/device/network.h"
#include "platform/services/local_game_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/score_codec.h"
#include "support/harness.h"

namespace tav::test {
namespace {

// Fills a local leaderboard database, opens the special lobby on it, checks a few labels and saves
// three screenshots. Scores go in while the test still owns the services object; once installed,
// the lobby reads its ranks from there. Taps and label paths then drive the live scene through the
// harness. The services, network kind, launch data and chosen special are shared state outside the
// fixture, so its destructor puts them back for the next test.
class SpecialScreens : public ::testing::Test {
 protected:
  // The harness is destroyed by hand first. Left to the member's own destruction it would go only
  // after this body, with the scene still alive while the services under it are reset.
  ~SpecialScreens() override {
    m_h.reset();
    eng::Services::Reset();
    eng::SetNetworkKindForTesting(std::nullopt);
    eng::Launch::Clear();
    GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11);
  }

  void Save(const std::string& name) {
    auto* capture = m_h->engine().GetSystem<eng::ScreenCapture>();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->SaveScreenshot("special_" + name + ".png"));
  }
  // Takes offsets from the centre of a 1280 by 720 screen with y upward, while Press counts y
  // downward: Tap(-210, 62) presses at (430, 298). The frame between press and release lets the
  // scene see the button held.
  void Tap(float x, float y) {
    m_h->Press(640 + x, 360 - y);
    m_h->Frames(1);
    m_h->Release();
    m_h->Frames(30);
  }

  std::unique_ptr<Harness> m_h = std::make_unique<Harness>();
};

TEST_F(SpecialScreens, LobbyWithFilledBoards) {
  eng::SetNetworkKindForTesting(eng::NetworkKind::LocalArea);
  eng::LocalGameServicesSettings settings;
  settings.database = m_h->dataDir() / "leaderboards.db";
  settings.playerName = "Me";
  settings.playerId = "me";
  auto services = std::make_unique<eng::LocalGameServices>(settings);
  const char* names[] = {"Arrowsmith", "Fletcher", "Kestrel", "Bullseye Bo", "Lina",  "Quill",
                         "Hawkeye",    "Yumi",     "Sagitta", "Oaken",       "Marta", "Jun"};
  const char* countries[] = {"KR", "US", "JP", "DE", "FR", "BR", "GB", "CN", "IT", "ES", "IN", "CA"};
  for (int i = 0; i < 12; ++i) {
    const std::string id = "p" + std::to_string(i);
    // Scores fall by 173 from 4960, so the eighth is 3749 and the ninth 3576.
    ASSERT_TRUE(services->ReportScoreAs("Special_11", id, names[i], *score_codec::Pack(4960 - 173 * i, countries[i])));
    ASSERT_TRUE(
        services->ReportScoreAs("Special_31", id, names[11 - i], *score_codec::Pack(1184 - 41 * i, countries[i])));
  }
  // 3717 lies between those two, with eight scores above it, hence rank 9 below; the label shows
  // it divided by 100. It must be reported before Install, because the move leaves the local
  // pointer empty.
  ASSERT_TRUE(services->ReportScoreAs("Special_11", "me", "Me", *score_codec::Pack(3717, "KR")));
  eng::Services::Install(std::move(services));

  PrefsManager::USER_LEVEL(34);
  PrefsManager::USER_GOLD(2750);
  PrefsManager::CLIENT_LAST_SPECIAL(11);
  ASSERT_TRUE(m_h->LoadScene("Start"));
  ASSERT_TRUE(m_h->RunUntil([] { return CommonManager::GetSceneName() == "Special"; }));
  // The rank row is only read after the connection is up and a further 1.5 s have passed.
  ASSERT_TRUE(m_h->RunUntil([] { return GameServiceManager::instance()->IS_CONNECTED(); }));
  m_h->Seconds(1.5);
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Rank"), "9");
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Score"), "37.17");
  Save("lobby_11");

  Tap(-540 + 2 * 165, 62);  // the distance shot
  EXPECT_EQ(m_h->Label("UI/Choose/StageName/Label"), "Heracles");
  EXPECT_EQ(m_h->Label("UI/RankPanel/MyRow/Rank"), "-") << "no score of the player's own yet";
  Save("lobby_31");

  while (DataManager::instance()->TICKET() > 0) ASSERT_TRUE(DataManager::instance()->ConsumeTicket());
  m_h->Seconds(1.2);  // the ticket counter's next tick
  EXPECT_EQ(m_h->Label("UI/Top/Ticket/Count"), "x0");
  Save("lobby_gold");
}

}  // namespace
}  // namespace tav::test
