/*
 * Checks the house adverts (banners, full pages and videos), which take their pictures from a
 * folder on disk and show them on a shared screen object. The tests write or leave out a picture
 * file, ask for an advert, then read the screen's picture list to see what would be drawn. Answers
 * and events arrive through the engine's main queue, so a handler has heard nothing until the
 * queue is drained, while the screen itself changes at once. Time for the video countdown is fed
 * in by hand, except in the last test, where the engine runs it.
 */
#include "platform/services/house_ads.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "platform/services/services.h"
#include "support/harness.h"

namespace {

using eng::HouseAdPlacement;

// Members are destroyed in reverse order, so the temporary folder outlives the engine, and both
// outlive the fixture's own hold on the screen.
class HouseAdsTest : public testing::Test {
 protected:
  HouseAdsTest() {
    m_settings.appId = "house";
    m_settings.folder = m_dir.path();
    m_video.folder = m_dir.path();
    m_video.countdownSeconds = 3;
  }
  // The content is just three letters and no real image, so loading here hangs on the file being
  // there, not on decoding it. A failed assertion leaves only this helper; the test goes on.
  void Picture(const std::string& name) { ASSERT_TRUE(eng::WriteFileAtomic(m_dir.path() / name, "png")); }
  void Drain() { m_engine.mainQueue().Drain(); }

  tav::test::TempDir m_dir;
  eng::Engine m_engine;
  std::shared_ptr<eng::HouseAdScreen> m_screen = std::make_shared<eng::HouseAdScreen>();
  eng::HouseAdSettings m_settings;
  eng::HouseVideoSettings m_video;
};

TEST_F(HouseAdsTest, WithoutAnApplicationIdNothingExists) {
  // A network object still comes back and is used without a null check; it refuses through false
  // and null results.
  auto network = eng::MakeDefaultAdNetwork(eng::HouseAdSettings{}, m_screen);
  EXPECT_FALSE(network->Initialize(""));
  EXPECT_EQ(network->CreateBanner("band", eng::BannerSize::AdaptiveFullWidth, eng::BannerPosition::Bottom), nullptr);
  EXPECT_EQ(network->CreateFullPage("full"), nullptr);
}

TEST_F(HouseAdsTest, BannersLoadFromTheFolderAndShowOnlyWhenAsked) {
  Picture(m_settings.bannerPicture);
  eng::HouseAdNetwork network(m_settings, m_screen);
  ASSERT_TRUE(network.Initialize("house"));
  auto band = network.CreateBanner("band", eng::BannerSize::AdaptiveFullWidth, eng::BannerPosition::Bottom);
  auto center = network.CreateBanner("center", eng::BannerSize::MediumRectangle, eng::BannerPosition::Center);
  int loaded = 0;
  std::string failure;
  band->loaded.Subscribe([&] { ++loaded; });
  center->failed.Subscribe([&](std::string m) { failure = m; });
  band->Load();
  center->Load();
  // Load must not call its handlers from inside the call: a subscriber hears of it only after the
  // drain.
  EXPECT_EQ(loaded, 0);
  Drain();
  EXPECT_EQ(loaded, 1);
  // The centre picture was never written, and the failure text has to name the file that is
  // wanted.
  EXPECT_NE(failure.find(m_settings.centerPicture), std::string::npos) << failure;
  EXPECT_TRUE(m_screen->Pictures().empty());

  band->Show();
  center->Show();  // never loaded: nothing to draw
  auto pictures = m_screen->Pictures();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].placement, HouseAdPlacement::BannerBottom);
  EXPECT_EQ(pictures[0].picture, m_dir.path() / m_settings.bannerPicture);
  band->Hide();
  EXPECT_TRUE(m_screen->Pictures().empty());
  band->Show();
  // Destroying a banner that is showing must take its picture off the screen too.
  band.reset();
  EXPECT_TRUE(m_screen->Pictures().empty());
}

TEST_F(HouseAdsTest, FullPageOpensAndClosesThroughTheScreen) {
  Picture(m_settings.fullPagePicture);
  eng::HouseAdNetwork network(m_settings, m_screen);
  ASSERT_TRUE(network.Initialize("house"));
  auto full = network.CreateFullPage("full");
  std::vector<std::string> heard;
  full->loaded.Subscribe([&] { heard.push_back("loaded"); });
  full->opening.Subscribe([&] { heard.push_back("opening"); });
  // The handler captures the pointer by reference and destroys the advert while its own event is
  // being raised, so the advert may not touch its members after raising it.
  full->closed.Subscribe([&] {
    heard.push_back("closed");
    full.reset();  // the scheduler destroys the advert in its closed handler
  });
  full->Show();  // not loaded yet: ignored
  EXPECT_FALSE(m_screen->IsFullPageOpen());
  full->Load();
  Drain();
  ASSERT_TRUE(full->IsLoaded());
  full->Show();
  Drain();
  ASSERT_TRUE(m_screen->IsFullPageOpen());
  EXPECT_EQ(m_screen->Pictures().back().placement, HouseAdPlacement::FullPage);
  m_screen->Close();
  // The screen is free right after Close, but the closed event still waits for the drain below.
  EXPECT_FALSE(m_screen->IsFullPageOpen());
  Drain();
  EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "opening", "closed"}));
  EXPECT_EQ(full, nullptr);
}

TEST_F(HouseAdsTest, MissingFullPagePictureFails) {
  eng::HouseAdNetwork network(m_settings, m_screen);
  ASSERT_TRUE(network.Initialize("house"));
  auto full = network.CreateFullPage("full");
  bool failed = false;
  full->failed.Subscribe([&](std::string) { failed = true; });
  full->Load();
  Drain();
  EXPECT_TRUE(failed);
  EXPECT_FALSE(full->IsLoaded());
}

TEST_F(HouseAdsTest, VideoFinishesAfterItsCountdownOrIsSkippedWhenClosed) {
  eng::HouseVideoAds video(m_video, m_screen);
  EXPECT_FALSE(video.IsReady("video"));
  EXPECT_FALSE(video.Show("video", [](eng::VideoResult) {}));
  // The same video object sees the new file at once, so readiness is looked up at each call and
  // not fixed at construction.
  Picture("house_video.png");
  EXPECT_TRUE(video.IsReady("video"));
  EXPECT_TRUE(video.IsReady(""));  // the default placement
  EXPECT_FALSE(video.IsReady("other"));

  std::vector<eng::VideoResult> results;
  ASSERT_TRUE(video.Show("video", [&](eng::VideoResult r) { results.push_back(r); }));
  EXPECT_FALSE(video.IsReady("video"));  // one at a time
  // Of the 3 seconds, 2 pass and 1 is left; the next 1 brings it to zero and the page closes by
  // itself. The second showing is closed after 1 of 3 seconds, hence Skipped.
  m_screen->Advance(2.0f);
  EXPECT_FLOAT_EQ(m_screen->Pictures().back().secondsLeft, 1.0f);
  m_screen->Advance(1.0f);
  EXPECT_FALSE(m_screen->IsFullPageOpen());
  Drain();
  ASSERT_TRUE(video.Show("", [&](eng::VideoResult r) { results.push_back(r); }));
  m_screen->Advance(1.0f);
  m_screen->Close();
  Drain();
  EXPECT_EQ(results, (std::vector{eng::VideoResult::Finished, eng::VideoResult::Skipped}));
}

TEST_F(HouseAdsTest, TheEngineRunsTheCountdownOnRealTime) {
  Picture("house_video.png");
  eng::Services::Install(std::make_unique<eng::HouseVideoAds>(m_video, eng::Services::sharedHouseAdScreen()));
  tav::test::Harness h;
  std::optional<eng::VideoResult> result;
  ASSERT_TRUE(eng::Services::video().Show("video", [&](eng::VideoResult r) { result = r; }));
  // 2.5 of the 3 seconds are too few for a result; one more makes 3.5, past the end.
  h.Seconds(2.5);
  EXPECT_FALSE(result.has_value());
  h.Seconds(1.0);
  EXPECT_EQ(result, eng::VideoResult::Finished);
  // The installed service is global, so it is taken out again before other tests run.
  eng::Services::Reset();
}

}  // namespace
