/*
 * Checks how configuration values become the settings handed to the service providers. Each test
 * builds a Config from texts or from the shipped defaults, passes it to MakeServiceSettings() and
 * compares the resulting fields. Relative folders and files are resolved on the way, and unusable
 * picture names are replaced and logged.
 */
#include "promo/service_settings.h"

#include <gtest/gtest.h>

#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "support/harness.h"

namespace tav {
namespace {

TEST(ServiceSettingsTest, DeploymentValuesReachTheProviders) {
  test::TempDir data;
  // The data folder is global to the process, so it is put back at the end for later tests.
  const auto oldData = eng::Paths::DataDir();
  eng::Paths::SetDataDir(data.path());
  // The first text holds the defaults and the second the deployment, whose values win: app_id goes
  // from empty to "app-7". A key in neither, such as the centre picture, gets a built-in name.
  const Config config = Config::FromTexts(R"({"ads": {"app_id": ""}, "house_ads": {"folder": ""}})", "tavrin.json",
                                          R"({
    "ads": {"app_id": "app-7"},
    "house_ads": {"folder": "house", "banner_picture": "band.png"},
    "video_ads": {"folder": "/srv/video", "picture": "clip.png", "countdown_seconds": 3.5},
    "cloud": {"storage_address": "https://pictures.invalid/tavrin/"},
    "remote_settings": {"source": "file:///srv/remote.json"},
    "analytics": {"file": "events.jsonl"}
  })",
                                          "deploy.json");
  const eng::ServiceSettings s = MakeServiceSettings(config);
  EXPECT_EQ(s.ads.appId, "app-7");
  // A relative folder is taken from the resource root, while the absolute /srv/video below stays
  // as written. The analytics file is relative too, but lands in the data folder.
  EXPECT_EQ(s.ads.folder, eng::Resources::Root() / "house");
  EXPECT_EQ(s.ads.bannerPicture, "band.png");
  EXPECT_EQ(s.ads.centerPicture, "house_center.png");
  EXPECT_EQ(s.video.folder, "/srv/video");
  EXPECT_EQ(s.video.placements.at("video"), "clip.png");
  EXPECT_FLOAT_EQ(s.video.countdownSeconds, 3.5f);
  EXPECT_EQ(s.cloud.baseAddress, "https://pictures.invalid/tavrin/");
  EXPECT_TRUE(s.cloud.cacheDir.empty());  // the game's picture folder
  EXPECT_EQ(s.remoteSettings.location, "file:///srv/remote.json");
  EXPECT_EQ(s.analytics.file, data.path() / "events.jsonl");
  eng::Paths::SetDataDir(oldData);
}

TEST(ServiceSettingsTest, PictureNamesMustStayInTheirFolder) {
  const Config config =
      Config::FromTexts("{}", "tavrin.json", R"({"house_ads": {"full_page_picture": "../../x.png"}})", "deploy.json");
  const int before = eng::log::ProblemCount();
  const eng::ServiceSettings s = MakeServiceSettings(config);
  // A name that climbs out of its folder is dropped for the built-in one, and the problem is
  // logged rather than stopping the start.
  EXPECT_EQ(s.ads.fullPagePicture, "house_full.png");
  EXPECT_GT(eng::log::ProblemCount(), before);
}

TEST(ServiceSettingsTest, ShippedDefaultsRunWithoutOutsideServices) {
  // Without a deployment file only the shipped values count, and they leave the app id and the
  // outside addresses empty.
  const Config config = Config::Load(Config::DefaultsFile(), std::nullopt, false);
  const eng::ServiceSettings s = MakeServiceSettings(config);
  EXPECT_TRUE(s.ads.appId.empty());
  EXPECT_TRUE(s.cloud.baseAddress.empty());
  EXPECT_TRUE(s.remoteSettings.location.empty());
  EXPECT_TRUE(s.analytics.file.empty());  // the data folder's own file
}

}  // namespace
}  // namespace tav
