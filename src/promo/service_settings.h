#pragma once
// The outside services' deployment settings, read from the configuration:
//   ads.app_id                       the advertising network (empty: no network adverts)
//   house_ads.folder, house_ads.*_picture       the house network's pictures
//   video_ads.folder, video_ads.picture, video_ads.countdown_seconds
//   cloud.storage_address            the picture storage (http, https or file address)
//   remote_settings.source           a file path or an address; empty: none
//   remote_settings.refresh_minutes  the least time between two asks for the settings (of the
//                                    source or of our service) when a lobby starts (0: at every
//                                    start; at most a day)
//   analytics.file                   the analytics lines; empty: in the data folder
//   service.address, service.player_name   our online service (empty: local leaderboards and
//                                    the file providers); it then serves the four above it too
// Relative picture folders lie under the resources folder, a relative analytics file under the
// data folder. The app installs the result with eng::Services::InstallDefaults.
#include "base/config.h"
#include "platform/services/services.h"

namespace tav {

[[nodiscard]] eng::ServiceSettings MakeServiceSettings(const Config& config);
// From the configuration of this run.
[[nodiscard]] eng::ServiceSettings MakeServiceSettings();

}  // namespace tav
