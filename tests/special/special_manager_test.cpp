// The special lobby scene: choosing a game and its board, paying, the pay buttons following the
// tickets, leaving, and the way in from the main lobby.
#include "special/special_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "base/define.h"
#include "base/game_settings.h"
#include "data/data_clock.h"
#include "data/data_manager.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/sound_manager.h"
#include "lobby/lobby_fixture.h"
#include "platform/audio/audio_source.h"
#include "platform/core/game_object.h"
#include "platform/device/clock.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/score_codec.h"

namespace tav::test {
namespace {

using Special = GameSettings::eSpecial;

// Interface units of the scene's buttons (tools/ui/make_special.py).
constexpr float kCardX = -540, kCardGap = 165, kCardY = 62;
constexpr float kPayX = -375, kPayY = -206;

class SpecialLobbyTest : public LobbyFixture {
 protected:
  SpecialLobbyTest() {
    auto services = std::make_unique<eng::ScriptedGameServices>();
    games = services.get();
    // Every board load is answered at once, with a page of one entry.
    for (int i = 0; i < 20; ++i)
      games->pages.push_back(
          eng::ScriptedGameServices::Page({{1, "Archer", "p1", *score_codec::Pack(4200, "KR")}}, std::nullopt));
    eng::Services::Install(std::move(services));
  }
  ~SpecialLobbyTest() override { GameSettings::SPECIAL_eNO(Special::Stage_11); }

  // The store as the player left it, then the scene, signed in and its first board loaded.
  void OpenSpecial(Special eNo, int nTickets, int nGold) {
    PrefsManager::USER_TICKET(nTickets);
    PrefsManager::USER_GOLD(nGold);
    // The refill interval has just started, so no ticket arrives during the test by itself.
    PrefsManager::USER_TICKET_LAST_TIME(m_clock.Now().FormatGeneral());
    GoInto(eNo);
    ASSERT_TRUE(h.RunUntil([] { return GameServiceManager::instance()->IS_CONNECTED(); }, 2.0));
    h.Frames(3);
  }
  // The way a player who left the app inside the special games comes back: start-up opens the
  // special lobby on the game left (a runtime that ran start-up before keeps its selection, so
  // that is set too).
  void GoInto(Special eNo) {
    PrefsManager::USER_LEVEL(20);
    PrefsManager::CLIENT_LAST_SPECIAL(static_cast<int>(eNo));
    GameSettings::SPECIAL_eNO(eNo);
    ASSERT_TRUE(h.LoadScene("Start"));
    ASSERT_TRUE(h.RunUntil([] { return CommonManager::GetSceneName() == "Special"; }, 2.0));
  }

  void TapCard(int nIndex) { Tap(kCardX + kCardGap * static_cast<float>(nIndex), kCardY); }

  [[nodiscard]] std::vector<std::string> Loads() const {
    std::vector<std::string> ids;
    for (const auto& load : games->loads) ids.push_back(load.leaderboardId);
    return ids;
  }

  [[nodiscard]] static SpecialManager* lobby() { return SpecialManager::existing(); }
  [[nodiscard]] bool KeyBtnShown() const { return Active("UI/Choose/Pay/KeyBtn"); }
  [[nodiscard]] bool GoldBtnShown() const { return Active("UI/Choose/Pay/GoldBtn"); }

  eng::ScriptedGameServices* games = nullptr;
  eng::SettableLocalClock m_clock{At(2024, 3, 10, 12, 0)};
  ScopedDataClock m_useClock{m_clock};
};

TEST_F(SpecialLobbyTest, OpensOnTheStoredGameWithItsBoardAndPrices) {
  OpenSpecial(Special::Stage_12, 2, 0);
  EXPECT_EQ(Loads(), (std::vector<std::string>{"Special_12"})) << "the board of the selected game, once connected";
  EXPECT_EQ(h.Label("UI/Choose/StageName/Label"), "Ulysses");
  EXPECT_EQ(lobby()->labelKeyGold.Get()->text(), "300");
  EXPECT_TRUE(KeyBtnShown());
  EXPECT_FALSE(GoldBtnShown());
  EXPECT_EQ(CommonManager::GetSceneName(), "Special");
  const eng::AudioSource* music = SoundManager::instance()->bgmChannel();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->clip(), "Sound/Bgm/Bgm_Special");
  EXPECT_TRUE(music->isPlaying());
}

TEST_F(SpecialLobbyTest, CardsMoveTheHighlightAndLoadABoardOnlyWhenForcedOrNotYetLoaded) {
  OpenSpecial(Special::Stage_11, 1, 0);
  struct Step {
    int card;  // 0, 1, 2: games 11, 12, 31
    Special selected;
    const char* name;
    std::optional<std::string> load;  // the board loaded by the tap, if any
  };
  const Step steps[] = {
      {0, Special::Stage_11, "Robin Hood", "Special_11"},  // the selected game again: forced
      {1, Special::Stage_12, "Ulysses", "Special_12"},     // nothing of it loaded yet
      {2, Special::Stage_31, "Heracles", "Special_31"},
      {1, Special::Stage_12, "Ulysses", std::nullopt},  // loaded before: shown as it is
      {1, Special::Stage_12, "Ulysses", "Special_12"},  // and tapped again: reloaded
  };
  for (const Step& s : steps) {
    const size_t before = games->loads.size();
    TapCard(s.card);
    SCOPED_TRACE(s.name);
    EXPECT_EQ(GameSettings::SPECIAL_eNO(), s.selected);
    EXPECT_EQ(h.Label("UI/Choose/StageName/Label"), s.name);
    for (int k = 0; k < 3; ++k) {
      const std::string card = "UI/Choose/Stage_" + std::to_string(k == 0 ? 11 : k == 1 ? 12 : 31);
      const bool selected = k == s.card;
      EXPECT_EQ(Active((card + "/Active").c_str()), selected) << card;
      EXPECT_FLOAT_EQ(h.Find(card)->transform().localScale().x, selected ? 1.05f : 1.0f) << card;
    }
    ASSERT_EQ(games->loads.size(), before + (s.load ? 1 : 0));
    if (s.load) {
      EXPECT_EQ(games->loads.back().leaderboardId, *s.load);
    }
  }
  EXPECT_EQ(CommonManager::GetSceneName(), "Special") << "choosing a game never starts it";
}

TEST_F(SpecialLobbyTest, PayButtonsFollowTheTicketsAtOnce) {
  OpenSpecial(Special::Stage_11, 1, 500);
  ASSERT_TRUE(KeyBtnShown());
  ASSERT_TRUE(DataManager::instance()->ConsumeTicket());  // the last one, as any payment spends it
  EXPECT_FALSE(KeyBtnShown()) << "swapped in the same frame";
  EXPECT_TRUE(GoldBtnShown());

  m_clock.Advance(10 * 60);
  h.Seconds(1.1);  // the ticket counter's next tick refills
  EXPECT_EQ(DataManager::instance()->TICKET(), 1);
  EXPECT_TRUE(KeyBtnShown());
  EXPECT_FALSE(GoldBtnShown());
  h.Seconds(1.0);
  EXPECT_EQ(h.Label("UI/Top/Ticket/Count"), "x1") << "the count follows on the tick after";
}

// Every game the lobby can enter: by ticket, or by gold when no ticket is held. A game whose
// scene is not in this build is refused before anything is paid.
TEST_F(SpecialLobbyTest, PayingEntersTheSelectedGameOrRefusesAMissingOneForFree) {
  for (const Special eNo : {Special::Stage_11, Special::Stage_12, Special::Stage_21, Special::Stage_31}) {
    for (const bool byTicket : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(eNo)) + (byTicket ? " by ticket" : " by gold"));
      notices.clear();
      analytics->events.clear();
      OpenSpecial(eNo, byTicket ? 3 : 0, 1000);
      Tap(kPayX, kPayY);
      const std::string scene = SpecialManager::SceneOf(eNo);
      if (CommonManager::SceneExists(scene)) {
        EXPECT_EQ(CommonManager::instance()->SceneCur(), scene);
        EXPECT_EQ(DataManager::instance()->TICKET(), byTicket ? 2 : 0);
        EXPECT_EQ(DataManager::GOLD(), byTicket ? 1000 : 700);
        const auto goldKeys = std::count_if(analytics->events.begin(), analytics->events.end(),
                                            [](const auto& e) { return e.name == "Gold_Key"; });
        EXPECT_EQ(goldKeys, byTicket ? 0 : 1) << "gold entries are logged";
      } else {
        // (Game 21 has no board, and the rank view says so too.)
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(), "This special game is not open yet.");
        EXPECT_EQ(CommonManager::GetSceneName(), "Special");
        EXPECT_EQ(DataManager::instance()->TICKET(), byTicket ? 3 : 0);
        EXPECT_EQ(DataManager::GOLD(), 1000);
        lobby()->GotoSpecialGame();
        h.Frames(2);
        EXPECT_EQ(CommonManager::GetSceneName(), "Special") << "nor by a direct call";
      }
    }
  }
}

TEST_F(SpecialLobbyTest, PaymentsTheWalletRefusesChangeNothing) {
  const Special eNo = Special::Stage_11;
  if (!CommonManager::SceneExists(SpecialManager::SceneOf(eNo)))
    GTEST_SKIP() << "the wallet is asked only for a game that is in the build";
  OpenSpecial(eNo, 0, 299);
  ASSERT_TRUE(GoldBtnShown());
  Tap(kPayX, kPayY);
  lobby()->OnClickPlayByTicket();
  h.Frames(2);
  EXPECT_EQ(notices, (std::vector<std::string>{"Not enough gold", "Not enough Key"}));
  EXPECT_EQ(DataManager::GOLD(), 299);
  EXPECT_EQ(CommonManager::GetSceneName(), "Special");
  EXPECT_TRUE(analytics->events.empty());
}

TEST_F(SpecialLobbyTest, EnteringAGameGivesTheAdvertSchedulerItsTurn) {
  auto video = std::make_unique<eng::ScriptedVideoAds>();
  eng::ScriptedVideoAds* shown = video.get();
  eng::Services::Install(std::move(video));
  OpenSpecial(Special::Stage_11, 0, 1000);
  PrefsManager::ADS_POINT(81);  // the start threshold: 51 + 30
  Tap(kPayX, kPayY);
  EXPECT_EQ(shown->shown.size(), 1u) << "a full-page advert before the game";
  EXPECT_EQ(PrefsManager::ADS_POINT(), 30);
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "SpecialGame1_1");
}

TEST_F(SpecialLobbyTest, LeavingStoresTheGameForTheNextStart) {
  struct Case {
    Special eNo;
    bool byBack;  // the Back key: the exit flow, recorded as left from the special games
    int stored;
    const char* scene;
  };
  for (const Case c : {Case{Special::Stage_31, false, 131, "Lobby"}, Case{Special::Stage_12, false, 112, "Lobby"},
                       Case{Special::Stage_31, true, 31, "Special"}}) {
    SCOPED_TRACE(c.stored);
    OpenSpecial(c.eNo, 1, 0);
    if (c.byBack)
      h.Back();
    else
      Tap(-575, -280);
    h.Frames(3);
    EXPECT_EQ(PrefsManager::CLIENT_LAST_SPECIAL(), c.stored);
    EXPECT_EQ(CommonManager::GetSceneName(), c.scene);
    if (!c.byBack) {
      // The special lobby's going hides the lobby panels; the main lobby shows them again after.
      EXPECT_EQ(CommonManager::instance()->objAdminBtn.Get()->activeSelf(), Define::READONLY_IS_ADMIN);
    }
  }
}

TEST_F(SpecialLobbyTest, MuteSwitchesStartFromTheStoreAndFlipIt) {
  PrefsManager::MUTE_SOUND(true);
  OpenSpecial(Special::Stage_11, 1, 0);
  EXPECT_FALSE(lobby()->tgBgm.Get()->value());
  EXPECT_TRUE(lobby()->tgSound.Get()->value());
  Tap(470, 300);
  Tap(575, 300);
  EXPECT_TRUE(PrefsManager::MUTE_BGM());
  EXPECT_FALSE(PrefsManager::MUTE_SOUND());
}

TEST_F(SpecialLobbyTest, BoardWaitsForALateSignIn) {
  games->signInAnswer.reset();  // the sign-in is still running when the lobby starts
  GoInto(Special::Stage_31);
  h.Frames(5);
  EXPECT_TRUE(games->loads.empty());
  games->CompleteSignIn(true);
  h.Frames(3);
  EXPECT_EQ(Loads(), (std::vector<std::string>{"Special_31"}));
}

}  // namespace
}  // namespace tav::test
