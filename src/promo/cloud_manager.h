#pragma once
// Wraps the cloud client: starts it once the game-services sign-in has been tried, sets up the
// analytics identity, and downloads the promotion pictures from the cloud storage into the
// picture cache (Global::PATH_ADS). Requests made before the client is ready wait in a queue,
// one entry per file, and start in request order once it is.
//
// Not ready (queueing) -> (dependency check answers Available) ready. A failed check leaves it
// not ready; a later InitSetup starts a new check. All completions arrive on the main loop.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/singleton.h"
#include "platform/services/cloud_client.h"

namespace tav {

class CloudManager : public eng::Singleton<CloudManager> {
  ENG_COMPONENT(CloudManager)

 public:
  // A top picture (selection 1 … 4) has arrived in the cache; the promotions load it.
  static inline eng::Event<int> ActionDownloadOkTopAds;
  // Any picture has arrived in the cache (file name, selection), before the top-picture notice.
  static inline eng::Event<std::string, int> ActionAdsDownloaded;

  static constexpr std::string_view FOLDER_TOP = "Ad_Top/";
  static constexpr std::string_view FOLDER_CENTER = "Ad_Center/";
  static constexpr std::string_view SIGN_UP_METHOD_PROPERTY = "sign_up_method";
  static constexpr std::string_view LEVEL_PROPERTY = "level";

  void Awake() override;
  void OnDestroy() override;

  // The sign-in outcome starts the client; later calls do nothing once it is ready.
  void InitSetup(bool bSignedIn);
  // True when the download started now, false when it waits for the client.
  bool DownloadAdsImage(const std::string& szPngFile, int nSel);
  void retryDownloadAdsImage();
  // The storage's text for a failed download's error ("Object Not Found"), or "".
  [[nodiscard]] static std::string StorageExceptionText(const eng::DownloadResult& taskException);

  [[nodiscard]] bool IS_INITIALIZED() const { return m_bInitialized; }
  // Queued file names with their selection, in request order.
  [[nodiscard]] const std::vector<std::pair<std::string, int>>& DOWNLOAD_QUEUE() const { return m_mapDownload; }
  // Selection 0 belongs to the popups' folder, any other to the top row's.
  [[nodiscard]] static std::string_view FolderOf(int nSel) { return nSel != 0 ? FOLDER_TOP : FOLDER_CENTER; }

 private:
  void SetupAnalytics(bool bSignedIn, int nLevel);
  [[nodiscard]] static std::string CacheFolder();

  bool m_bInitialized = false;
  // Insertion order matters and the queue stays tiny, so a vector serves as the ordered map.
  std::vector<std::pair<std::string, int>> m_mapDownload;
  eng::EventSubscription m_signInFinished;
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // guards client completions
};

}  // namespace tav
