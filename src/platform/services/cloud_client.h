#pragma once
// The cloud client: a dependency check, the analytics identity, and downloads of named objects
// from the app's file storage to local files. Completions run on the main thread after the
// asking call has returned.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace eng {

enum class DependencyStatus { Available, Unavailable };

/// The storage's error codes, as the storage service numbers them.
enum class StorageError : int32_t {
  None = 0,
  Unknown = -13000,
  ObjectNotFound = -13010,
  BucketNotFound = -13011,
  ProjectNotFound = -13012,
  QuotaExceeded = -13013,
  NotAuthenticated = -13020,
  NotAuthorized = -13021,
  RetryExceeded = -13030,
  InvalidChecksum = -13031,
  Canceled = -13040,
};
/// "Object Not Found" for -13010 …; the empty text for a code the storage does not use.
[[nodiscard]] std::string_view StorageErrorText(int32_t code);
[[nodiscard]] inline std::string_view StorageErrorText(StorageError e) {
  return StorageErrorText(static_cast<int32_t>(e));
}

enum class DownloadOutcome { Succeeded, Failed, Cancelled };

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::Failed;
  StorageError error = StorageError::None;  // Canceled for a cancelled download
  std::string message;                      // diagnostic detail, never shown to the player
};

using DownloadId = uint64_t;  // 0 is no download
using DownloadCallback = std::function<void(const DownloadResult&)>;

class CloudClient {
 public:
  virtual ~CloudClient() = default;
  virtual void CheckDependencies(std::function<void(DependencyStatus)> done) = 0;

  // Analytics identity.
  virtual void SetAnalyticsCollectionEnabled(bool enabled) = 0;
  virtual void SetUserProperty(std::string_view name, std::string_view value) = 0;
  virtual void SetUserId(std::string_view id) = 0;
  virtual void SetMinimumSessionDuration(std::chrono::seconds duration) = 0;
  virtual void SetSessionTimeout(std::chrono::seconds timeout) = 0;

  /// Downloads the object at `storagePath` ("Ad_Top/AdTop_Tavrin.png") to `localFile`. The file
  /// appears whole or not at all. `done` runs exactly once, also for a refused request.
  virtual DownloadId Download(std::string_view storagePath, const std::filesystem::path& localFile,
                              DownloadCallback done) = 0;
  /// A download still running or waiting ends with Cancelled; others are left alone.
  virtual void Cancel(DownloadId id) = 0;
};

}  // namespace eng
