/*
 * Fills the service settings from configuration values, with the defaults already in
 * eng::ServiceSettings or an empty text as fallbacks. Relative folders are placed under a base
 * folder, and picture names and the service address go through a check on the way. The result is a
 * plain value; no service is started here.
 */
#include "promo/service_settings.h"

#include <chrono>
#include <filesystem>

#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {
namespace fs = std::filesystem;

namespace {

fs::path Under(const fs::path& base, const std::string& path) {
  // An empty path stays empty, since joining it would yield the base folder and hide that nothing
  // was set. "pics" under "/res" becomes "/res/pics".
  if (path.empty()) return {};
  fs::path p(path);
  return p.is_absolute() ? p : base / p;
}

std::string FileNameCheck(const std::string& name) {
  // "a/b.png" is refused for its parent path; "." and ".." have none, so they are named
  // separately.
  if (name.empty() || fs::path(name).has_parent_path() || name == "." || name == "..")
    return "must be a plain file name inside the folder";
  return {};
}

constexpr int64_t kMaxRefreshMinutes = 24 * 60;

}  // namespace

eng::ServiceSettings MakeServiceSettings(const Config& config) {
  eng::ServiceSettings s;
  const fs::path& resources = eng::Resources::Root();
  const fs::path& data = eng::Paths::DataDir();

  s.ads.appId = config.GetString("ads.app_id", "");
  s.ads.folder = Under(resources, config.GetString("house_ads.folder", ""));
  s.ads.bannerPicture = config.GetString("house_ads.banner_picture", s.ads.bannerPicture, FileNameCheck);
  s.ads.centerPicture = config.GetString("house_ads.center_picture", s.ads.centerPicture, FileNameCheck);
  s.ads.fullPagePicture = config.GetString("house_ads.full_page_picture", s.ads.fullPagePicture, FileNameCheck);

  s.video.folder = Under(resources, config.GetString("video_ads.folder", ""));
  // The default placement's own picture is the fallback and must be read before the map is
  // replaced by one with that single placement.
  const std::string videoPicture =
      config.GetString("video_ads.picture", s.video.placements[s.video.defaultPlacement], FileNameCheck);
  s.video.placements = {{s.video.defaultPlacement, videoPicture}};
  s.video.countdownSeconds =
      static_cast<float>(config.GetDouble("video_ads.countdown_seconds", s.video.countdownSeconds));

  s.cloud.baseAddress = config.GetString("cloud.storage_address", "");
  // The cache stays the game's picture folder (Global::PATH_ADS): the client only writes there.

  s.remoteSettings.location = config.GetString("remote_settings.source", "");
  const int64_t refresh = config.GetInt("remote_settings.refresh_minutes", 10);
  // Both ends are allowed: 0 and 1440 pass, -1 and 1441 do not.
  if (refresh < 0 || refresh > kMaxRefreshMinutes)
    eng::log::warn("# remote_settings.refresh_minutes = {} is not from 0 to {}; using 10", refresh, kMaxRefreshMinutes);
  else
    s.remoteSettings.refreshInterval = std::chrono::minutes(refresh);

  s.analytics.file = Under(data, config.GetString("analytics.file", ""));

  s.service.address = config.GetString("service.address", "", [](const std::string& a) {
    // An empty address has to pass, because it is the valid setting for a game without the online
    // service.
    return a.empty() || a.starts_with("http://") || a.starts_with("https://")
               ? std::string()
               : std::string("must be an http or https address");
  });
  s.service.playerName = config.GetString("service.player_name", "");
  return s;
}

eng::ServiceSettings MakeServiceSettings() { return MakeServiceSettings(Config::Current()); }

}  // namespace tav
