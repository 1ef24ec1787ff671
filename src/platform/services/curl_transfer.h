#pragma once
// One bounded transfer with libcurl, shared by the storage downloads and the remote settings:
// only the allowed protocols (redirects never to file://), connect and total timeouts, a size
// cap, and cancellation between received chunks. Blocking; run it on a worker thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace eng {

struct TransferLimits {
  std::string protocols = "http,https,file";  // comma-separated; only http, https and file count
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{60'000};
  int64_t maxBytes = 4 * 1024 * 1024;
  int maxRedirects = 3;
};

struct TransferOutcome {
  int curlCode = 0;     // CURLcode
  long httpStatus = 0;  // 0 for file://
  bool tooLarge = false;
  bool cancelled = false;
  std::string message;
  [[nodiscard]] bool ok() const {
    return curlCode == 0 && !tooLarge && !cancelled && (httpStatus == 0 || (httpStatus >= 200 && httpStatus < 300));
  }
};

/// The allowed subset of `list`, normalised ("https,file"); unknown names are logged and left out.
[[nodiscard]] std::string AllowedProtocols(std::string_view list);

/// `sink` receives the body in chunks and answers false to stop (a write error).
[[nodiscard]] TransferOutcome Transfer(const std::string& url, const TransferLimits& limits,
                                       const std::function<bool(const char*, size_t)>& sink,
                                       const std::atomic<bool>* cancel = nullptr);

#if defined(__EMSCRIPTEN__)
/// The web build's transfer: the browser's fetch, which cannot block its only thread. `done`
/// runs on the main thread with the outcome and the whole body (a cancelled transfer reports
/// itself cancelled). Only http and https; the browser follows redirects itself.
void TransferAsync(const std::string& url, const TransferLimits& limits,
                   std::shared_ptr<const std::atomic<bool>> cancel,
                   std::function<void(TransferOutcome, std::string)> done);
#endif

}  // namespace eng
