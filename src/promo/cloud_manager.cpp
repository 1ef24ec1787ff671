/*
 * Prepares the cloud service after sign-in and fetches advert pictures into a local cache. A
 * sign-in result leads through InitSetup to a dependency check, then to the analytics setup, and
 * only then are downloads allowed. Pictures asked for earlier wait in m_mapDownload and are
 * started by retryDownloadAdsImage. Finished downloads are announced through static events, while
 * m_alive keeps late answers from using a destroyed manager.
 */
#include "promo/cloud_manager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "data/data_manager.h"
#include "frame/global.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"

namespace tav {

ENG_REGISTER_COMPONENT(CloudManager);

void CloudManager::Awake() {
  Singleton<CloudManager>::Awake();
  if (existing() != this) {
    eng::log::warn("# A second CloudManager on '{}' stays idle", gameObject()->name());
    return;
  }
  // Subscribed before the stored outcome is read, so a sign-in cannot slip between the two. If
  // both deliver, the m_bInitialized checks let the setup run once.
  m_signInFinished = eng::EventSubscription(
      GameServiceManager::ActionSignInFinished,
      GameServiceManager::ActionSignInFinished.Subscribe([this](bool bSignedIn) { InitSetup(bSignedIn); }));
  // The sign-in may have finished before this manager woke.
  if (GameServiceManager* services = GameServiceManager::existing())
    if (auto outcome = services->SIGN_IN_OUTCOME()) InitSetup(*outcome);
}

void CloudManager::OnDestroy() { m_signInFinished.Reset(); }

// A sign-in that failed is set up as well, with the device id as user. A failed dependency check
// leaves m_bInitialized false, so pictures stay queued and a later sign-in result can try again.
void CloudManager::InitSetup(bool bSignedIn) {
  if (m_bInitialized) return;
  eng::log::info("> CloudManager InitSetup : signed in {}", bSignedIn);
  DataManager* data = DataManager::instance();
  // Read now and carried into the answer, so the level property is the one held when the check
  // began.
  const int nLevel = data ? data->LEVEL() : 0;
  std::weak_ptr<int> alive = m_alive;
  eng::Services::cloud().CheckDependencies([this, alive, bSignedIn, nLevel](eng::DependencyStatus status) {
    if (alive.expired()) return;
    if (status != eng::DependencyStatus::Available) {
      eng::log::error("# Could not resolve all cloud dependencies: {}",
                      status == eng::DependencyStatus::Unavailable ? "Unavailable" : "Unknown");
      return;
    }
    if (m_bInitialized) return;  // a second check answered after the first
    SetupAnalytics(bSignedIn, nLevel);
    // Must be set before the retry, or DownloadAdsImage would put every picture back into the
    // queue.
    m_bInitialized = true;
    retryDownloadAdsImage();
  });
}

void CloudManager::SetupAnalytics(bool bSignedIn, int nLevel) {
  eng::CloudClient& cloud = eng::Services::cloud();
  cloud.SetAnalyticsCollectionEnabled(true);
  DataManager* data = DataManager::instance();
  if (bSignedIn) {
    cloud.SetUserProperty(SIGN_UP_METHOD_PROPERTY, "Google");
    // Signed-in players are identified by service name, others by device id; without a data
    // manager the id is empty.
    cloud.SetUserId(data ? data->SERVICE_USER_NAME() : std::string());
  } else {
    cloud.SetUserProperty(SIGN_UP_METHOD_PROPERTY, "Device");
    cloud.SetUserId(data ? data->USER_DEVICE_ID() : std::string());
  }
  cloud.SetUserProperty(LEVEL_PROPERTY, std::to_string(nLevel));
  cloud.SetMinimumSessionDuration(std::chrono::seconds(10));
  cloud.SetSessionTimeout(std::chrono::minutes(30));
}

std::string CloudManager::CacheFolder() {
  if (Global* global = Global::instance(); global && !global->PATH_ADS().empty()) return global->PATH_ADS();
  // Ends in a slash, so callers can append a file name directly.
  return (eng::Paths::DataDir() / "Ads").string() + "/";
}

// True means only that the request was handed to the cloud service; success is told by the events.
// False means the picture was queued.
bool CloudManager::DownloadAdsImage(const std::string& szPngFile, int nSel) {
  if (!m_bInitialized) {
    // Compared by file name alone, so a file queued first with 0 and then with 2 is fetched once,
    // with 0.
    const bool queued = std::any_of(m_mapDownload.begin(), m_mapDownload.end(),
                                    [&](const auto& entry) { return entry.first == szPngFile; });
    if (!queued) m_mapDownload.emplace_back(szPngFile, nSel);
    eng::log::info("> Add Ads image to download List: {}", szPngFile);
    return false;
  }

  const std::string storagePath = std::string(FolderOf(nSel)) + szPngFile;
  const std::string folder = CacheFolder();
  const std::filesystem::path localFile = std::filesystem::path(folder) / szPngFile;
  eng::log::info("> Start download Ads image [{}] : {}", storagePath, localFile.string());
  std::error_code ec;
  // The error_code form does not throw; a failure is logged and the download is still attempted.
  std::filesystem::create_directories(folder, ec);
  if (ec) eng::log::warn("# Could not create the picture cache {}: {}", folder, ec.message());

  std::weak_ptr<int> alive = m_alive;
  eng::Services::cloud().Download(storagePath, localFile, [alive, szPngFile, nSel](const eng::DownloadResult& result) {
    if (result.outcome != eng::DownloadOutcome::Succeeded) {
      eng::log::warn("> Ads download Failed[{}] : {}", szPngFile, StorageExceptionText(result));
      return;
    }
    // The picture is in the cache whether or not this manager still exists.
    if (!alive.expired()) ActionAdsDownloaded.Raise(szPngFile, nSel);
    // Raised only for a non-zero selection, after the general event. The manager is checked again
    // because a handler of the first event may have destroyed it.
    if (nSel != 0 && !alive.expired()) ActionDownloadOkTopAds.Raise(nSel);
    eng::log::info("> Ads downloaded : {}, {}", szPngFile, nSel);
  });
  return true;
}

void CloudManager::retryDownloadAdsImage() {
  if (m_mapDownload.empty()) return;
  // Taken out first: a download that answers at once must not find itself still queued.
  auto queue = std::move(m_mapDownload);
  // A moved-from container has no guaranteed content, so it is emptied explicitly before new
  // entries can arrive.
  m_mapDownload.clear();
  for (const auto& [file, nSel] : queue) DownloadAdsImage(file, nSel);
}

std::string CloudManager::StorageExceptionText(const eng::DownloadResult& taskException) {
  if (taskException.outcome == eng::DownloadOutcome::Succeeded) return {};
  return std::string(eng::StorageErrorText(taskException.error));
}

}  // namespace tav
