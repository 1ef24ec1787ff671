/*
 * Checks that house adverts are drawn in the right places on the overlay below the scheduler's own
 * object. The fixture writes small pictures to a temporary folder, installs the house network and
 * video service, and only then creates the scheduler. Tests act through the scheduler, step
 * frames, and read the overlay's children by name. Both services present on one shared screen, so
 * their full-page adverts appear in the same slot and differ there by the countdown.
 */
#include "promo/ad_overlay.h"

#include <fstream>

#include "platform/services/house_ads.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "promo/ad_manager.h"
#include "promo_fixture.h"

namespace tav {
namespace {

// Writes a one-rectangle SVG whose size gives the picture its proportions. The stream is a
// temporary, closed at the end of the statement, so the file is complete on return; the folder
// must already exist.
void WritePicture(const std::filesystem::path& file, int w, int h) {
  std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                      << "\"><rect width=\"" << w << "\" height=\"" << h << "\" fill=\"#3a6\"/></svg>";
}

// The house network's pictures drawn where they belong.
class AdOverlayTest : public test::PromoTest {
 protected:
  AdOverlayTest() {
    const auto folder = m_temp.path() / "house";
    std::filesystem::create_directories(folder);
    WritePicture(folder / "band.svg", 640, 100);
    WritePicture(folder / "center.svg", 300, 250);
    WritePicture(folder / "full.svg", 1280, 720);
    WritePicture(folder / "video.svg", 1280, 720);
    eng::HouseAdSettings ads{"app-1", folder, "band.svg", "center.svg", "full.svg"};
    eng::HouseVideoSettings video;
    video.folder = folder;
    video.placements = {{"video", "video.svg"}};
    // The countdown label is expected to open with this number.
    video.countdownSeconds = 2;
    auto screen = eng::Services::sharedHouseAdScreen();
    // Both services are installed before AdManager::instance() so that the scheduler starts up
    // with them, and both get the same screen object.
    eng::Services::Install(std::make_unique<eng::HouseAdNetwork>(ads, screen));
    eng::Services::Install(std::make_unique<eng::HouseVideoAds>(video, screen));
    m_manager = AdManager::instance();
    Frames();
  }

  // Finds a child by its path below the scheduler's object, active or not, and returns null when
  // there is none.
  [[nodiscard]] eng::GameObject* Slot(const char* name) const {
    eng::Transform* t = m_manager->gameObject()->transform().Find(std::string("AdOverlay/") + name);
    return t ? t->gameObject() : nullptr;
  }

  AdManager* m_manager = nullptr;
};

TEST_F(AdOverlayTest, BannersSitAtTheBottomEdgeAndInTheCentre) {
  eng::GameObject* band = Slot("Band");
  eng::GameObject* center = Slot("Center");
  ASSERT_TRUE(band && center);
  EXPECT_FALSE(band->activeSelf());
  EXPECT_FALSE(center->activeSelf());

  ASSERT_TRUE(m_manager->ShowBandBanner());
  ASSERT_TRUE(m_manager->ShowCenterBanner());
  Frames();
  ASSERT_TRUE(band->activeSelf());
  auto* bandPicture = band->GetComponent<eng::UIPicture>();
  EXPECT_TRUE(bandPicture->hasPicture());
  // Full interface width, the picture's proportions, hanging from the bottom edge.
  EXPECT_FLOAT_EQ(bandPicture->size().x, 1280);
  // The band picture is 640 by 100; stretched to the width of 1280 it doubles, so its height
  // becomes 200.
  EXPECT_FLOAT_EQ(bandPicture->size().y, 200);
  EXPECT_FLOAT_EQ(band->transform().localPosition().y, -360);
  EXPECT_FLOAT_EQ(bandPicture->pivot().y, 0);
  // With the pivot at the bottom, the rectangle starts at 0 relative to the object, so its lower
  // edge lies at -360, the foot of a 720-high interface centred on 0.
  const eng::Rect rect = bandPicture->localRect();
  EXPECT_FLOAT_EQ(band->transform().localPosition().y + rect.y, -360);

  ASSERT_TRUE(center->activeSelf());
  auto* centerPicture = center->GetComponent<eng::UIPicture>();
  EXPECT_TRUE(centerPicture->hasPicture());
  // Unlike the band, the centre picture keeps its own size of 300 by 250.
  EXPECT_FLOAT_EQ(centerPicture->size().x, 300);
  EXPECT_FLOAT_EQ(centerPicture->size().y, 250);
  EXPECT_FLOAT_EQ(center->transform().localPosition().x, 0);
  EXPECT_FLOAT_EQ(center->transform().localPosition().y, 0);

  m_manager->HideBanners();
  // The slots are read after a step, so the overlay has had a chance to follow the scheduler.
  Frames();
  EXPECT_FALSE(band->activeSelf());
  EXPECT_FALSE(center->activeSelf());
}

TEST_F(AdOverlayTest, VideoCountsDownAndATapClosesIt) {
  int closed = 0;
  eng::EventSubscription sub(AdManager::ActionFullAdClosed, AdManager::ActionFullAdClosed.Subscribe([&] { ++closed; }));
  m_manager->SetFirstAds(2);
  ASSERT_TRUE(m_manager->ViewFullPageAd());
  Frames();
  eng::GameObject* full = Slot("Full");
  eng::GameObject* countdown = Slot("Countdown");
  ASSERT_TRUE(full && countdown);
  EXPECT_TRUE(full->activeSelf());
  EXPECT_TRUE(countdown->activeSelf());
  EXPECT_EQ(countdown->GetComponent<eng::UILabel>()->text(), "2");

  // The tap handler is called directly, without pointer input. The label still read 2 just before,
  // so the advert closes without waiting for the countdown to end.
  full->GetComponent<AdFullPageTap>()->OnPointerClick();
  Frames(2);
  EXPECT_FALSE(full->activeSelf());
  EXPECT_FALSE(countdown->activeSelf());
  // One tap raises the close event once, and the click report is the last event sent.
  EXPECT_EQ(closed, 1);
  ASSERT_FALSE(m_analytics->events.empty());
  EXPECT_EQ(m_analytics->events.back().name, "ClickAdsFull");
}

TEST_F(AdOverlayTest, NetworkFullPageShowsWithoutCountdown) {
  // 30 points are past the load point, so the advance request goes out, and the network has the
  // first turn by default.
  PrefsManager::ADS_POINT(30);
  m_manager->tryLoadNetworkOverall();
  Frames();
  ASSERT_TRUE(m_manager->ViewFullPageAd());
  Frames();
  EXPECT_TRUE(Slot("Full")->activeSelf());
  EXPECT_FALSE(Slot("Countdown")->activeSelf());
  // Closing through the shared screen, without a tap, must also empty the slot and make the
  // scheduler forget its open page.
  eng::Services::houseAdScreen().Close();
  Frames(2);
  EXPECT_FALSE(Slot("Full")->activeSelf());
  EXPECT_EQ(m_manager->fullPageOnScreen(), nullptr);
}

}  // namespace
}  // namespace tav
