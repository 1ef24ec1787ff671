/*
 * Fetches pictures and other files from a configured storage address into one cache folder, one
 * job at a time, and passes analytics identity calls on to whatever service is installed. Download
 * checks the request and queues a job; a worker thread takes it, writes the body to a hidden part
 * file, checks it and renames it into place. In the browser PumpWeb does the same from the fetch's
 * answer. Results travel back through Complete, which posts the callback to the main thread. The
 * queue, the running job's id and its cancel flag are shared by the caller and the worker under
 * one mutex.
 */
#include "platform/services/storage_cloud_client.h"

#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/main_queue.h"
#include "platform/core/resources.h"
#include "platform/render/picture.h"

namespace eng {
namespace fs = std::filesystem;

// Takes the raw number, so a value outside the enumeration is possible; it gets the same empty
// text as None.
std::string_view StorageErrorText(int32_t code) {
  switch (static_cast<StorageError>(code)) {
    case StorageError::Unknown:
      return "Error Unknown";
    case StorageError::ObjectNotFound:
      return "Object Not Found";
    case StorageError::BucketNotFound:
      return "Bucket Not Found";
    case StorageError::ProjectNotFound:
      return "Project Not Found";
    case StorageError::QuotaExceeded:
      return "Quota Exceeded";
    case StorageError::NotAuthenticated:
      return "Not Authenticated";
    case StorageError::NotAuthorized:
      return "Not Authorized";
    case StorageError::RetryExceeded:
      return "Retry Exceeded";
    case StorageError::InvalidChecksum:
      return "Invalid Checksum";
    case StorageError::Canceled:
      return "Canceled";
    case StorageError::None:
      break;
  }
  return "";
}

// The flag partStart means that the current dot-separated part has no character yet. In "a..b" the
// second dot finds it set and the name is refused; "a." leaves it set at the end and is refused
// too. A dash may not open a part, so "-a" and "a.-b" fail while "a-b" passes.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  auto isWordChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  bool partStart = true;  // a dot may only sit between two non-empty parts
  for (char c : name) {
    if (c == '.') {
      if (partStart) return false;
      partStart = true;
    } else if (isWordChar(c)) {
      if (partStart && c == '-') return false;
      partStart = false;
    } else {
      return false;
    }
  }
  return !partStart;
}

// Walks the parts between slashes. An empty path, a leading or trailing slash and "a//b" all yield
// an empty part, which IsSafeFileName refuses. With "a/b/c/d/e" the fifth part raises the count to
// 5 and ends the walk.
bool IsSafeStoragePath(std::string_view path) {
  int segments = 0;
  size_t pos = 0;
  while (true) {
    size_t end = path.find('/', pos);
    std::string_view part = path.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (!IsSafeFileName(part) || ++segments > 4) return false;
    if (end == std::string_view::npos) return true;
    pos = end + 1;
  }
}

namespace {

struct Job {
  DownloadId id = 0;
  std::string url;
  std::string storagePath;
  fs::path localFile;
  DownloadCallback done;
  // Shared rather than owned, so that Cancel and the destructor can raise the flag through
  // runningCancel while the worker holds the job itself.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// The posted closure carries its own copies of the callback and the result, so it needs nothing
// from the client, which may be gone by the time it runs. Without a callback the result is
// dropped.
void Complete(const DownloadCallback& done, DownloadResult result) {
  if (done) PostToMainThread([done, result = std::move(result)] { done(result); });
}

DownloadResult Failure(StorageError error, std::string message) {
  return {DownloadOutcome::Failed, error, std::move(message)};
}

// The HTTP status decides first and the curl code is consulted only below 300, a status of zero
// included. A 404 is thus ObjectNotFound whatever curl reports, and a 503 is Unknown.
StorageError ErrorOf(const TransferOutcome& t) {
  switch (t.httpStatus) {
    case 401:
      return StorageError::NotAuthenticated;
    case 403:
      return StorageError::NotAuthorized;
    case 404:
      return StorageError::ObjectNotFound;
    case 429:
      return StorageError::QuotaExceeded;
    default:
      break;
  }
  if (t.httpStatus >= 300) return StorageError::Unknown;
#if defined(__EMSCRIPTEN__)
  // The browser tells no more than that nothing arrived: unreachable, refused or timed out.
  return t.curlCode != 0 ? StorageError::RetryExceeded : StorageError::Unknown;
#else
  switch (static_cast<CURLcode>(t.curlCode)) {
    case CURLE_FILE_COULDNT_READ_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
      return StorageError::ObjectNotFound;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      return StorageError::RetryExceeded;
    // The body ended before its announced length: what arrived does not match the object.
    case CURLE_PARTIAL_FILE:
      return StorageError::InvalidChecksum;
    default:
      return StorageError::Unknown;
  }
#endif
}

// Makes two spellings of one folder comparable: "data/Ads", "data/Ads/" and "data/./Ads" all
// become "data/Ads/". The work is on the text alone, so links are not followed and a relative path
// never equals an absolute one.
fs::path DirKey(const fs::path& dir) { return (dir / "").lexically_normal(); }

std::string SchemeOf(std::string_view address) {
  const size_t colon = address.find("://");
  return colon == std::string_view::npos ? std::string{} : std::string(address.substr(0, colon));
}

// Empty when `part` is a picture that loads, or when `final` is not named as a picture.
std::string PictureProblem(const fs::path& part, const fs::path& final) {
  // The kind is read from the final name because the part file ends in ".part". Lower-casing lets
  // "Top.PNG" count as a picture as well.
  std::string ext = final.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".png" && ext != ".jpg" && ext != ".jpeg" && ext != ".gif" && ext != ".bmp") return {};
  std::string error;
  if (Picture::LoadFile(part, &error)) return {};
  // An empty answer means success to the callers, so a load failure without a reason still needs
  // some text.
  return error.empty() ? "it does not load" : error;
}

}  // namespace

struct StorageCloudClient::Impl {
  // Filled in by the constructor before a worker can exist and not changed afterwards, which is
  // why the worker reads it without the lock.
  CloudStorageSettings settings;
  std::function<Analytics*()> analytics;

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  // Ids start at 1 because 0 stands for a refused download and, in runningId, for nothing running.
  DownloadId nextId = 1;
  DownloadId runningId = 0;
  std::shared_ptr<std::atomic<bool>> runningCancel;
  bool stopping = false;
  std::thread worker;

  // Raises the running job's flag and empties the queue under the lock, then waits for the worker,
  // which still uses these members. The interrupted job posts its own result before the thread
  // ends, so jobs that never started are answered after it.
  ~Impl() {
    std::deque<Job> left;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      if (runningCancel) runningCancel->store(true);
      left.swap(queue);
    }
    wake.notify_all();
    if (worker.joinable()) worker.join();
    for (auto& job : left) Complete(job.done, {DownloadOutcome::Cancelled, StorageError::Canceled, "client closed"});
  }

  // Asks for the service at each use instead of keeping a pointer, so a replaced service is picked
  // up and no old one is held.
  Analytics* Sink() const { return analytics ? analytics() : nullptr; }

  void Run() {
    while (true) {
      Job job;
      {
        std::unique_lock lock(mutex);
        // The condition covers spurious wake-ups and a job queued before the wait began.
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        job = std::move(queue.front());
        queue.pop_front();
        // Recorded under the same lock that took the job off the queue, so Cancel finds it either
        // queued or running, with no gap between.
        runningId = job.id;
        runningCancel = job.cancel;
      }
      // Runs without the lock; otherwise Download and Cancel would block the caller for the whole
      // transfer.
      DownloadResult result = Fetch(job);
      {
        std::lock_guard lock(mutex);
        // Cleared before the result is posted, so a later Cancel finds nothing and cannot cause a
        // second result. A Cancel arriving after Fetch last looked at the flag has no effect on
        // the outcome.
        runningId = 0;
        runningCancel.reset();
      }
      if (result.outcome == DownloadOutcome::Succeeded) {
        log::info("> Downloaded {} to {}", job.storagePath, job.localFile.string());
      } else {
        log::warn("> Download of {} did not complete: {} ({})", job.storagePath, StorageErrorText(result.error),
                  result.message);
      }
      Complete(job.done, std::move(result));
    }
  }

#if defined(__EMSCRIPTEN__)
  // The browser has no threads for a worker: its fetch runs one job at a time and answers on
  // the main thread, where the body is stored as the worker would store it.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  // Starts the next job if none is running; both Download and the end of a fetch call it, which
  // keeps the queue moving.
  void PumpWeb() {
    if (stopping || runningId != 0 || queue.empty()) return;
    auto job = std::make_shared<Job>(std::move(queue.front()));
    queue.pop_front();
    runningId = job->id;
    runningCancel = job->cancel;
    // The answer may come after the client was destroyed. The token expires with the client, so
    // the callback can tell before it touches any member.
    std::weak_ptr<int> token = alive;
    TransferAsync(job->url, settings.limits, job->cancel, [this, token, job](TransferOutcome t, std::string body) {
      if (token.expired()) return;
      runningId = 0;
      runningCancel.reset();
      DownloadResult result = StoreWeb(*job, t, body);
      if (result.outcome == DownloadOutcome::Succeeded)
        log::info("> Downloaded {} to {}", job->storagePath, job->localFile.string());
      else
        log::warn("> Download of {} did not complete: {} ({})", job->storagePath, StorageErrorText(result.error),
                  result.message);
      Complete(job->done, std::move(result));
      // Relies on runningId having been reset above; otherwise the first check would return and
      // the queue would stall.
      PumpWeb();
    });
  }

  DownloadResult StoreWeb(const Job& job, const TransferOutcome& t, const std::string& body) {
    if (t.cancelled || job.cancel->load()) return {DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled"};
    // A body over the size limit is reported as Unknown without asking ErrorOf, whose codes
    // describe other failures.
    if (!t.ok()) return Failure(t.tooLarge ? StorageError::Unknown : ErrorOf(t), t.message);
    std::error_code ec;
    fs::create_directories(job.localFile.parent_path(), ec);
    const fs::path temp = job.localFile.parent_path() / ("." + job.localFile.filename().string() + ".part");
    if (!WriteFileAtomic(temp, body)) return Failure(StorageError::Unknown, "cannot write " + temp.string());
    DownloadResult result;
    if (std::string bad = PictureProblem(temp, job.localFile); !bad.empty()) {
      result = Failure(StorageError::Unknown, job.storagePath + ": not a usable picture: " + bad);
    } else {
      fs::rename(temp, job.localFile, ec);
      if (!ec) return {DownloadOutcome::Succeeded, StorageError::None, {}};
      result = Failure(StorageError::Unknown, "cannot move the download into place: " + ec.message());
    }
    fs::remove(temp, ec);
    return result;
  }
#endif

  // Leaves the final name untouched until the body is complete, on disk and checked, so a failed
  // or cancelled download keeps any earlier cached file.
  DownloadResult Fetch(const Job& job) {
    std::error_code ec;
    // An error here is not examined; if the folder is missing, creating the part file fails below
    // and reports it.
    fs::create_directories(job.localFile.parent_path(), ec);
    // Parts of this file left by a run that was killed mid-download are ours and useless; the
    // new part's name carries this run's process id, so it never meets one of theirs.
    const std::string partPrefix = "." + job.localFile.filename().string() + ".";
    for (const auto& e : fs::directory_iterator(job.localFile.parent_path(), ec)) {
      const std::string name = e.path().filename().string();
      // For "Ad.png" this matches names such as ".Ad.png.812-3.part".
      if (name.starts_with(partPrefix) && name.ends_with(".part")) fs::remove(e.path(), ec);
    }
    // The leading dot keeps part files apart from cached ones, since IsSafeFileName accepts no
    // name that starts with a dot.
    fs::path temp = job.localFile.parent_path() /
                    (partPrefix + std::to_string(::getpid()) + "-" + std::to_string(job.id) + ".part");
    // The "x" makes creation fail if the name already exists, instead of overwriting that file.
    std::FILE* file = std::fopen(temp.c_str(), "wbx");
    if (!file) return Failure(StorageError::Unknown, "cannot create " + temp.string());

    bool writeFailed = false;
    TransferOutcome t = Transfer(
        job.url, settings.limits,
        [&](const char* data, size_t n) {
          // A short write is remembered as well as returned, so that a full disk can be told from
          // a network failure afterwards.
          writeFailed = std::fwrite(data, 1, n, file) != n;
          return !writeFailed;
        },
        job.cancel.get());
    // The data is forced to disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    const bool closed = std::fclose(file) == 0;

    DownloadResult result;
    // The order matters: a cancel or a failed write can also make the transfer itself look failed,
    // so those causes are tested before t.ok(). A cancel raised after the last byte still discards
    // the file.
    if (t.cancelled || job.cancel->load()) {
      result = {DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled"};
    } else if (writeFailed || !flushed || !closed) {
      result = Failure(StorageError::Unknown, "cannot write " + temp.string());
    } else if (!t.ok()) {
      result = Failure(t.tooLarge ? StorageError::Unknown : ErrorOf(t), t.message);
    } else if (std::string bad = PictureProblem(temp, job.localFile); !bad.empty()) {
      // A body cut short without a length, or an error page served as a success, must not
      // enter the cache as the picture.
      result = Failure(StorageError::Unknown, job.storagePath + ": not a usable picture: " + bad);
    } else {
      // Part and target share a folder, so this is a plain rename on one file system that replaces
      // an older copy in one step.
      fs::rename(temp, job.localFile, ec);
      if (!ec) return {DownloadOutcome::Succeeded, StorageError::None, {}};
      result = Failure(StorageError::Unknown, "cannot move the download into place: " + ec.message());
    }
    // Reached by each outcome except success, so no part file is left behind.
    fs::remove(temp, ec);
    return result;
  }
};

StorageCloudClient::StorageCloudClient(CloudStorageSettings settings, std::function<Analytics*()> analytics)
    : m_impl(std::make_unique<Impl>()) {
  if (settings.cacheDir.empty()) settings.cacheDir = Paths::DataDir() / "Ads";
  if (!settings.baseAddress.empty() && settings.baseAddress.back() != '/') settings.baseAddress += '/';
  settings.limits.protocols = AllowedProtocols(settings.limits.protocols);
  m_impl->settings = std::move(settings);
  m_impl->analytics = std::move(analytics);
}

// Defined here because Impl is incomplete in the header and unique_ptr needs the full type to
// delete it.
StorageCloudClient::~StorageCloudClient() = default;

const fs::path& StorageCloudClient::cacheDir() const { return m_impl->settings.cacheDir; }

// Judges the configuration alone and contacts no server, so Available does not mean that the
// storage answers.
void StorageCloudClient::CheckDependencies(std::function<void(DependencyStatus)> done) {
  const auto& s = m_impl->settings;
  // Analytics works without storage, so an installation with no storage address still has a
  // client: only its downloads are refused. A configured address with a protocol the limits
  // leave out is a deployment mistake and keeps the whole client down until it is fixed.
  DependencyStatus status = DependencyStatus::Unavailable;
  if (s.baseAddress.empty()) {
    log::info("> Cloud storage: no storage address configured; analytics only");
    status = DependencyStatus::Available;
  } else if (const std::string scheme = SchemeOf(s.baseAddress);
             ("," + s.limits.protocols + ",").find("," + scheme + ",") == std::string::npos || scheme.empty()) {
    // List and scheme are compared with commas around them, so "http" does not match inside
    // "https". The separate test for an empty scheme is needed because ",," would be found in an
    // empty list.
    log::warn("# Cloud storage address uses protocol \"{}\", which the allowed protocols ({}) leave out", scheme,
              s.limits.protocols);
  } else {
    status = DependencyStatus::Available;
  }
  if (done) PostToMainThread([done = std::move(done), status] { done(status); });
}

// This and the setters below forward to the service installed at that moment; nothing is stored
// for one installed later.
void StorageCloudClient::SetAnalyticsCollectionEnabled(bool enabled) {
  if (Analytics* a = m_impl->Sink()) a->SetCollectionEnabled(enabled);
}
void StorageCloudClient::SetUserProperty(std::string_view name, std::string_view value) {
  if (Analytics* a = m_impl->Sink()) a->SetUserProperty(name, value);
}
void StorageCloudClient::SetUserId(std::string_view id) {
  if (Analytics* a = m_impl->Sink()) a->SetUserId(id);
}
void StorageCloudClient::SetMinimumSessionDuration(std::chrono::seconds duration) {
  if (Analytics* a = m_impl->Sink()) a->SetMinimumSessionDuration(duration);
}
void StorageCloudClient::SetSessionTimeout(std::chrono::seconds timeout) {
  if (Analytics* a = m_impl->Sink()) a->SetSessionTimeout(timeout);
}

// A refused request returns 0 and still delivers a Failed result through the callback, so a caller
// waiting on it is not left hanging.
DownloadId StorageCloudClient::Download(std::string_view storagePath, const fs::path& localFile,
                                        DownloadCallback done) {
  Impl& d = *m_impl;
  const std::string name = localFile.filename().string();
  std::string refusal;
  if (d.settings.baseAddress.empty()) {
    refusal = "no storage address is configured";
  } else if (!IsSafeStoragePath(storagePath)) {
    refusal = "refused storage path \"" + std::string(storagePath) + "\"";
  } else if (!IsSafeFileName(name) || DirKey(localFile.parent_path()) != DirKey(d.settings.cacheDir)) {
    refusal = "refused local file " + localFile.string() + " (only safe names directly in " +
              d.settings.cacheDir.string() + ")";
  }
  if (!refusal.empty()) {
    log::warn("# Download refused: {}", refusal);
    Complete(done, Failure(StorageError::Unknown, refusal));
    return 0;
  }

  std::lock_guard lock(d.mutex);
  Job job;
  job.id = d.nextId++;
  job.url = d.settings.baseAddress + std::string(storagePath);
  job.storagePath = std::string(storagePath);
  job.localFile = localFile;
  job.done = std::move(done);
  // Copied out because the job is moved into the queue on the next line.
  const DownloadId id = job.id;
  d.queue.push_back(std::move(job));
#if defined(__EMSCRIPTEN__)
  d.PumpWeb();
#else
  // The thread starts with the first accepted download, so a client used for analytics alone has
  // none. Holding the lock here prevents two callers from both starting one.
  if (!d.worker.joinable()) d.worker = std::thread([&d] { d.Run(); });
#endif
  d.wake.notify_one();
  return id;
}

// A running job is merely flagged and its result comes from the worker; a queued one is answered
// here and removed. An unknown or finished id does nothing.
void StorageCloudClient::Cancel(DownloadId id) {
  Impl& d = *m_impl;
  std::lock_guard lock(d.mutex);
  // The test for 0 is needed: runningId is 0 when idle, and Cancel(0) would then follow a null
  // runningCancel.
  if (id != 0 && d.runningId == id) {
    d.runningCancel->store(true);
    return;
  }
  for (auto it = d.queue.begin(); it != d.queue.end(); ++it) {
    if (it->id == id) {
      // Has to come before the erase, which destroys the job and its callback.
      Complete(it->done, {DownloadOutcome::Cancelled, StorageError::Canceled, "cancelled before it started"});
      d.queue.erase(it);
      return;
    }
  }
}

}  // namespace eng
