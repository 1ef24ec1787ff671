#pragma once
// The default cloud client: file storage under a configured base address (http, https or
// file), fetched with libcurl on a worker thread into the cache folder; the analytics identity
// goes to the installed analytics service.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/services/analytics.h"
#include "platform/services/cloud_client.h"
#include "platform/services/curl_transfer.h"

namespace eng {

struct CloudStorageSettings {
  /// "https://host/bucket/" or "file:///srv/tavrin/"; empty: no storage (downloads are refused,
  /// the client serves analytics alone). Storage paths are appended to it.
  std::string baseAddress;
  /// Downloads may only land directly in this folder; empty: Paths::DataDir() / "Ads".
  std::filesystem::path cacheDir;
  TransferLimits limits;
};

/// A file name we write: letters, digits, '_', '-', dot-separated parts ("AdTop_Tavrin.png");
/// no separator, no leading dot, no "..", at most 128 characters.
[[nodiscard]] bool IsSafeFileName(std::string_view name);
/// One to four safe names joined by '/' ("Ad_Top/AdTop_Tavrin.png").
[[nodiscard]] bool IsSafeStoragePath(std::string_view path);

class StorageCloudClient final : public CloudClient {
 public:
  /// `analytics` answers the service that receives the identity (null: it is dropped).
  explicit StorageCloudClient(CloudStorageSettings settings, std::function<Analytics*()> analytics = {});
  ~StorageCloudClient() override;

  void CheckDependencies(std::function<void(DependencyStatus)> done) override;
  void SetAnalyticsCollectionEnabled(bool enabled) override;
  void SetUserProperty(std::string_view name, std::string_view value) override;
  void SetUserId(std::string_view id) override;
  void SetMinimumSessionDuration(std::chrono::seconds duration) override;
  void SetSessionTimeout(std::chrono::seconds timeout) override;
  DownloadId Download(std::string_view storagePath, const std::filesystem::path& localFile,
                      DownloadCallback done) override;
  void Cancel(DownloadId id) override;

  [[nodiscard]] const std::filesystem::path& cacheDir() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace eng
