// Pictures of the lobby's screens with mixed progress, for a look by eye:
// build/test/tests/lobby_*.png.
#include <gtest/gtest.h>

#include <string>

#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_manager.h"
#include "lobby/review.h"
#include "lobby/stage_select.h"
#include "platform/core/scene_loader.h"
#include "platform/core/system_registry.h"

namespace tav::test {
namespace {

// Compares no pixels: the test passes when the screens open and their files can be written, and
// judging the pictures is left to a person.
class LobbyScreens : public LobbyFixture {
 protected:
  void Save(const std::string& name) {
    auto* capture = h.engine().GetSystem<eng::ScreenCapture>();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->SaveScreenshot("lobby_" + name + ".png"));
  }
  static void MixedProgress() {
    PrefsManager::USER_LEVEL(47);
    // Level 47 means stages 1 to 46 are cleared. The stars run 2, 3, 1 and repeat, since 7n % 3
    // gives 1, 2, 0; scores rise from 937 to 2602.
    for (int n = 1; n <= 46; ++n) Cleared(n, 1 + (n * 7) % 3, 900 + 37 * n);
    // Bonus 4 is left out, so an unfinished slot appears between finished ones.
    for (int b : {1, 2, 3, 5, 6}) PrefsManager::SetBonusStageComplete(b);
    PrefsManager::LAST_STAGE(23);
    PrefsManager::USER_GOLD(3450);
    PrefsManager::CONFIRM_REVIEW(true);
    for (int bow : {2, 3, 5}) PrefsManager::SetHaveBow(bow);
    PrefsManager::USER_EQUIP_BOW(4);
  }
};

TEST_F(LobbyScreens, EveryScreen) {
  MixedProgress();
  OpenLobby();
  h.Seconds(0.5);
  Save("main");

  LobbyManager::existing()->OnClickPlayChallenge();
  h.Frames(2);
  StageSelect* panel = eng::FindObjectOfType<StageSelect>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->page(), 1) << "stage 23 is on the second page";
  while (panel->page() > 0) panel->OnClickPrevPage(), h.Seconds(1);
  // Starts from page 0, reached by the loop above. The second after each press lets the strip
  // settle before the next position check and picture.
  for (int page = 0; page < StageSelect::PAGE_COUNT; ++page) {
    EXPECT_FLOAT_EQ(panel->contentX(), -1200.0f * static_cast<float>(page));
    Save("stages_" + std::to_string(page + 1));
    panel->OnClickNextPage();
    h.Seconds(1);
  }
  panel->OnClickClose();
  CommonManager::instance()->OpenInvenPanel();
  h.Frames(2);
  Save("inventory");
  // Closed first, so the inventory does not show in the admin picture.
  CommonManager::instance()->objInvenPanel.Get()->SetActive(false);
  CommonManager::instance()->objAdminPanel.Get()->SetActive(true);
  h.Frames(2);
  Save("admin");
  CommonManager::instance()->objAdminPanel.Get()->SetActive(false);

  // Built straight from its template, so the prompt appears without a return from a game.
  ASSERT_NE(eng::Instantiate(eng::TemplateRef("ReviewPanel")), nullptr);
  h.Seconds(0.5);
  Tap(0, -20);  // three stars
  Save("review");
  Tap(125, -140);  // rate
  Save("review_thanks");
}

}  // namespace
}  // namespace tav::test
