#pragma once
// Where the app installs the outside-service providers and the game finds them. Anything not
// installed answers with its default provider, built from default settings the first time it is
// asked for (no adverts, no video, local leaderboards, no cloud storage, no remote settings,
// analytics lines in the data folder); such defaults follow a change of the data folder.
// Main thread only.
//
//   eng::Services::InstallDefaults(settingsFromConfig);      // app start-up
//   eng::Services::Install(std::make_unique<eng::ScriptedAdNetwork>());  // a test
//   eng::Services::gameServices().SignIn(...);
#include <memory>

#include "platform/services/ad_network.h"
#include "platform/services/analytics.h"
#include "platform/services/cloud_client.h"
#include "platform/services/file_remote_settings.h"
#include "platform/services/game_services.h"
#include "platform/services/house_ads.h"
#include "platform/services/jsonl_analytics.h"
#include "platform/services/local_game_services.h"
#include "platform/services/remote_settings.h"
#include "platform/services/service_link.h"
#include "platform/services/storage_cloud_client.h"
#include "platform/services/video_ads.h"

namespace eng {

/// Every default provider's settings; the game's configuration reader fills them.
struct ServiceSettings {
  HouseAdSettings ads;
  HouseVideoSettings video;
  LocalGameServicesSettings gameServices;
  CloudStorageSettings cloud;
  RemoteSettingsSource remoteSettings;
  AnalyticsFileSettings analytics;
  /// With an address, game services, analytics, remote settings and pictures come from our
  /// online service instead of the local and file providers above.
  ServiceLinkSettings service;
};

class Services {
 public:
  /// Replaces every provider with the default one built from `settings`.
  static void InstallDefaults(const ServiceSettings& settings);

  static void Install(std::unique_ptr<AdNetwork> provider);
  static void Install(std::unique_ptr<VideoAds> provider);
  static void Install(std::unique_ptr<GameServices> provider);
  static void Install(std::unique_ptr<CloudClient> provider);
  static void Install(std::unique_ptr<RemoteSettings> provider);
  static void Install(std::unique_ptr<Analytics> provider);

  [[nodiscard]] static AdNetwork& ads();
  [[nodiscard]] static VideoAds& video();
  [[nodiscard]] static GameServices& gameServices();
  [[nodiscard]] static CloudClient& cloud();
  [[nodiscard]] static RemoteSettings& remoteSettings();
  [[nodiscard]] static Analytics& analytics();

  /// What the house adverts put on screen, for the renderer.
  [[nodiscard]] static HouseAdScreen& houseAdScreen();
  [[nodiscard]] static std::shared_ptr<HouseAdScreen> sharedHouseAdScreen();

  /// Drops every provider (tests); the next question builds defaults again.
  static void Reset();
};

}  // namespace eng
