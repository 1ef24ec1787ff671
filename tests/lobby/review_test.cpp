/*
 * Drives the review prompt from its appearance after a game to its end: no star leaves it open,
 * fewer than five lead to a thank-you view, and five open the store page. URL launches go to a
 * recording function instead of the system, and the analytics events are recorded as well. The
 * prompt switches the scene's event system off while it is open, so the tests also check that it
 * comes back on closing.
 */
#include "lobby/review.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/config.h"
#include "data/player_data_fixture.h"
#include "data/prefs_manager.h"
#include "frame/global.h"
#include "lobby/lobby_fixture.h"
#include "lobby/lobby_manager.h"
#include "platform/core/game_object.h"
#include "platform/device/url_opener.h"
#include "platform/ui/sprite.h"

namespace tav::test {
namespace {

class ReviewTest : public LobbyFixture {
 protected:
  ReviewTest() {
    // The last argument is the address to open; returning true reports a successful launch.
    eng::SetUrlLauncher([this](const std::vector<std::string>& argv) {
      opened.push_back(argv.back());
      return true;
    });
  }
  // The launcher captures this fixture, so it must be removed before the fixture is gone.
  ~ReviewTest() override { eng::SetUrlLauncher({}); }

  void OpenPrompt() {
    // The prompt needs both: level 5 and a return from a game, set before the lobby starts.
    PrefsManager::USER_LEVEL(5);
    Global::instance()->IS_RETURN_FROM_GAME(true);
    OpenLobby();
    review = eng::FindObjectOfType<Review>();
    ASSERT_NE(review, nullptr);
  }
  // Star k of the row, and the two buttons, in interface units.
  void TapStar(int k) { Tap(-160.0f + 80.0f * static_cast<float>(k - 1), -20); }
  void TapRate() { Tap(125, -140); }
  // The row is one picture filled by k/5, so two stars read 0.4.
  [[nodiscard]] float Fill() const { return review->sprFill.Get()->fillAmount(); }
  [[nodiscard]] static bool EventSystemOn() { return eng::GameObject::Find("EventSystem") != nullptr; }

  Review* review = nullptr;
  std::vector<std::string> opened;
};

TEST_F(ReviewTest, RatingWithoutAStarDoesNothing) {
  OpenPrompt();
  EXPECT_FALSE(EventSystemOn()) << "the prompt is modal";
  TapRate();
  EXPECT_TRUE(analytics->events.empty());
  EXPECT_TRUE(review->objRating.Get()->activeSelf());
}

TEST_F(ReviewTest, TheLastChoiceCountsAndFewerThanFiveAreThanked) {
  OpenPrompt();
  TapStar(5);
  EXPECT_FLOAT_EQ(Fill(), 1.0f);
  // A lower choice after a higher one must shrink the fill again, from 1.0 to 0.4.
  TapStar(2);
  EXPECT_FLOAT_EQ(Fill(), 0.4f);
  TapRate();
  // Choosing stars sends nothing; one event goes out when the rating is given.
  ASSERT_EQ(analytics->events.size(), 1u);
  EXPECT_EQ(analytics->events[0].name, "Review");
  EXPECT_EQ(analytics->events[0].values.at(0).name, "Star");
  EXPECT_FALSE(review->objRating.Get()->activeSelf());
  EXPECT_TRUE(review->objNoGood.Get()->activeSelf());
  EXPECT_TRUE(opened.empty());
  Tap(0, -140);  // OK on the thank-you view
  EXPECT_FALSE(review->gameObject()->activeSelf());
  EXPECT_TRUE(EventSystemOn());
}

TEST_F(ReviewTest, FiveStarsOpenTheStorePageAndClose) {
  TempDir configHome;
  std::filesystem::create_directories(configHome.path() / "tavrin");
  std::ofstream(configHome.path() / "tavrin" / "config.json")
      << R"({"app": {"store_package_id": "com.example.tavrin"}})";
  // The variable has to point at the temporary folder before Reload, or the package id written
  // above would not be read.
  ScopedEnv env("XDG_CONFIG_HOME", configHome.path().string());
  Config::Reload();
  OpenPrompt();
  TapStar(5);
  TapRate();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "market://details?id=com.example.tavrin");
  // Five stars skip the thank-you view and close the prompt at once.
  EXPECT_FALSE(review->gameObject()->activeSelf());
  EXPECT_TRUE(EventSystemOn());
  Config::Reload();
}

}  // namespace
}  // namespace tav::test
