/*
 * Checks how the lobby decides what to show when it starts and what its buttons and the Back key
 * do afterwards. The tests set stored progress, the return flag or scripted services first,
 * because the lobby acts on them as it opens, and then load the scene, sometimes several times in
 * one test. Results are read from active objects, stored preferences, the current scene name and
 * the engine's quit request.
 */
#include "lobby/lobby_manager.h"

#include <gtest/gtest.h>

#include "base/define.h"
#include "base/game_settings.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "lobby/lobby_fixture.h"
#include "lobby/review.h"
#include "lobby/stage_select.h"
#include "platform/core/engine.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "platform/ui/button.h"

namespace tav::test {
namespace {

class LobbyManagerTest : public LobbyFixture {
 protected:
  // Looked up on each call, because opening the lobby again loads the scene anew and a kept
  // pointer would belong to the old one.
  [[nodiscard]] static LobbyManager* lobby() { return LobbyManager::existing(); }
  [[nodiscard]] bool StagePanelOpen() const { return Active("UI/StagePanel"); }
  [[nodiscard]] static bool ReviewOpen() { return eng::FindObjectOfType<Review>() != nullptr; }
  // The flag has to be set before the scene loads, because a lobby start reads and clears it.
  void ReturnFromGame() {
    Global::instance()->IS_RETURN_FROM_GAME(true);
    OpenLobby();
  }
};

TEST_F(LobbyManagerTest, ComingBackOpensTheStagePanelOrTheReviewPromptOnce) {
  PrefsManager::USER_LEVEL(4);
  ReturnFromGame();
  EXPECT_TRUE(StagePanelOpen());
  EXPECT_FALSE(ReviewOpen());
  EXPECT_FALSE(Global::instance()->IS_RETURN_FROM_GAME()) << "the return is consumed by one lobby start";

  // At level 4 the return led to the stage panel; at level 5, with no review confirmed yet, it
  // leads to the prompt. The third return is at level 5 as well, but the stored mark now sends it
  // to the panel.
  PrefsManager::USER_LEVEL(5);
  ReturnFromGame();
  EXPECT_TRUE(ReviewOpen());
  EXPECT_FALSE(StagePanelOpen()) << "the review prompt is shown alone";
  EXPECT_TRUE(PrefsManager::CONFIRM_REVIEW()) << "marked when it opens, before any answer";

  ReturnFromGame();
  EXPECT_FALSE(ReviewOpen());
  EXPECT_TRUE(StagePanelOpen());

  Global::instance()->IS_RETURN_FROM_GAME(false);
  OpenLobby();
  EXPECT_FALSE(StagePanelOpen()) << "a plain lobby start leaves the panel closed";
}

TEST_F(LobbyManagerTest, BackClosesTheTopmostLayerThenLeavesThroughTheExitPopup) {
  auto remote = std::make_unique<eng::ScriptedRemoteSettings>();
  // Install takes ownership, so a raw pointer is kept for delivering the values later.
  eng::ScriptedRemoteSettings* settings = remote.get();
  eng::Services::Install(std::move(remote));
  OpenLobby();
  settings->Deliver({{"MyAds_Exit", 1}});
  h.Frames(2);
  CommonManager* common = CommonManager::instance();
  ASSERT_TRUE(common->REMOTE_INITED());
  const char* popup = "BasicManager/CommonManager/Promo/ExitPopup";

  lobby()->OnClickPlayChallenge();
  common->OpenInvenPanel();  // beneath the stage panel in the order of closing
  h.Frames(1);
  h.Back();
  h.Frames(2);
  EXPECT_FALSE(StagePanelOpen());
  EXPECT_TRUE(common->objInvenPanel.Get()->activeSelf()) << "one Back closes one layer";

  h.Back();
  h.Frames(2);
  EXPECT_FALSE(common->objInvenPanel.Get()->activeSelf());
  EXPECT_FALSE(Active(popup)) << "closing the inventory does not start the exit";

  // Gives the record below a known number: leaving from the lobby stores the chosen stage plus
  // 100, so Stage_21 becomes 121.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
  h.Back();
  h.Frames(2);
  EXPECT_TRUE(Active(popup)) << "with nothing open Back opens the exit popup";
  EXPECT_EQ(MsgBox::instance()->activeTab(), -1) << "no question box besides it";
  EXPECT_EQ(PrefsManager::CLIENT_LAST_SPECIAL(), 121) << "the lobby is recorded as the place left";
  // A running clock would move off this value during the two seconds, so an exact match proves
  // that it stood still.
  lobby()->timeAd = 0.5f;
  h.Seconds(2);
  EXPECT_EQ(lobby()->timeAd, 0.5f) << "the centre banner clock stands still under the popup";
  EXPECT_FALSE(h.engine().quitRequested());

  // This second Back confirms the exit. The quit request follows within the next frames, not in
  // the first one.
  h.Back();
  h.Frames(1);
  EXPECT_FALSE(h.engine().quitRequested()) << "the centre banner comes down first";
  h.Frames(3);
  EXPECT_TRUE(h.engine().quitRequested());
}

TEST_F(LobbyManagerTest, RankingWantsASignInAndTheSpecialGamesOpenAtLevelTwenty) {
  auto services = std::make_unique<eng::ScriptedGameServices>();
  // Sign-in is scripted to fail, so the rank button has to answer with the login notice and open
  // nothing.
  services->signInAnswer = eng::ScriptedGameServices::SignInAnswer{false, "signed out"};
  eng::Services::Install(std::move(services));
  PrefsManager::USER_LEVEL(19);
  OpenLobby();
  lobby()->OnClickRank();
  // Comparing the whole list also proves that no other notice was shown.
  EXPECT_EQ(notices, (std::vector<std::string>{"Please use after google login."}));
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "");
  EXPECT_FALSE(Active("UI/RankPanel")) << "the rank panel stays closed";
  EXPECT_FALSE(Active("UI/Menu/SpecialBtn")) << "the special games open at level 20";

  PrefsManager::USER_LEVEL(20);
  OpenLobby();
  ASSERT_TRUE(Active("UI/Menu/SpecialBtn"));
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
  Tap(375, -10);
  EXPECT_EQ(PrefsManager::CLIENT_LAST_SPECIAL(), 21) << "recorded as inside the special games, without the 100";
  EXPECT_EQ(CommonManager::GetSceneName(), "Special");
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_11);
}

TEST_F(LobbyManagerTest, MuteSwitchesStartFromTheStoreAndFlipIt) {
  PrefsManager::MUTE_BGM(true);
  OpenLobby();
  // A switch that is on means muted, so the stored music mute shows as true and the untouched
  // sound as false.
  EXPECT_TRUE(lobby()->tgBgm.Get()->value());
  EXPECT_FALSE(lobby()->tgSound.Get()->value());
  EXPECT_TRUE(Active("UI/Top/Music/Muted"));
  Tap(470, 300);  // music
  Tap(575, 300);  // sound
  EXPECT_FALSE(PrefsManager::MUTE_BGM());
  EXPECT_TRUE(PrefsManager::MUTE_SOUND());
  EXPECT_TRUE(Active("UI/Top/Sound/Muted"));
}

TEST_F(LobbyManagerTest, AdminButtonFollowsTheBuildSwitchAndOpensThePanel) {
  OpenLobby();
  CommonManager* common = CommonManager::instance();
  ASSERT_NE(common->objAdminBtn.Get(), nullptr);
  EXPECT_EQ(common->objAdminBtn.Get()->activeSelf(), Define::READONLY_IS_ADMIN);
  // Skipped only after the check above, so builds without the admin panel still prove that the
  // button is hidden.
  if (!Define::READONLY_IS_ADMIN) GTEST_SKIP() << "the admin panel exists in admin builds only";
  Tap(575, 185);
  EXPECT_TRUE(common->objAdminPanel.Get()->activeSelf());
  h.Back();
  h.Frames(2);
  EXPECT_FALSE(common->objAdminPanel.Get()->activeSelf());
  // No tab is open at -1: this Back closed the panel and did not go on to ask about leaving.
  EXPECT_EQ(MsgBox::instance()->activeTab(), -1);

  common->HideRemotePanels();
  EXPECT_FALSE(common->objAdminBtn.Get()->activeSelf()) << "a stage start takes the button away";
}

}  // namespace
}  // namespace tav::test
