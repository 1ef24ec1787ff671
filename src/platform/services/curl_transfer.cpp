/*
 * Runs one blocking libcurl request under the caller's limits and hands the body on chunk by
 * chunk. Transfer first reduces the protocol list with AllowedProtocols, then sets up a fresh curl
 * handle whose callbacks share one Context on the stack. OnWrite feeds the sink and enforces the
 * size cap, while OnProgress watches the cancel flag. Once curl returns, its code and the Context
 * are merged into a TransferOutcome.
 */
#include "platform/services/curl_transfer.h"

#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "platform/core/log.h"

namespace eng {
namespace {

struct Context {
  const std::function<bool(const char*, size_t)>* sink;
  const std::atomic<bool>* cancel;
  int64_t maxBytes;
  int64_t received = 0;
  bool tooLarge = false;
  bool sinkFailed = false;
};

// Answering fewer bytes than were delivered makes curl stop with a write error, hence the 0 on
// refusal. The cap is tested before the sink is called: with maxBytes 100, chunks of 60 and 40
// pass, and one further byte ends the transfer unseen by the sink.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& ctx = *static_cast<Context*>(user);
  const size_t n = size * count;
  ctx.received += static_cast<int64_t>(n);
  if (ctx.received > ctx.maxBytes) {
    ctx.tooLarge = true;
    return 0;
  }
  if (!(*ctx.sink)(data, n)) {
    ctx.sinkFailed = true;
    return 0;
  }
  return n;
}

// A non-zero answer makes curl abort with CURLE_ABORTED_BY_CALLBACK, which Transfer reports as
// cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& ctx = *static_cast<Context*>(user);
  return ctx.cancel && ctx.cancel->load() ? 1 : 0;
}

// Several worker threads may start their first transfer together, and curl's global setup must run
// once before them.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string AllowedProtocols(std::string_view list) {
  std::string out;
  size_t pos = 0;
  // The last name ends at list.size(), which moves pos one past it and ends the loop. " https ,
  // ftp,file" gives "https,file" and a warning about ftp.
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view name = list.substr(pos, end - pos);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == "http" || name == "https" || name == "file") {
      if (!out.empty()) out += ',';
      out += name;
    } else if (!name.empty()) {
      log::warn("# Download protocol \"{}\" is not supported and stays off (allowed: http, https, file)", name);
    }
    pos = end + 1;
  }
  return out;
}

TransferOutcome Transfer(const std::string& url, const TransferLimits& limits,
                         const std::function<bool(const char*, size_t)>& sink, const std::atomic<bool>* cancel) {
  GlobalInit();
  TransferOutcome out;
  const std::string protocols = AllowedProtocols(limits.protocols);
  std::string redirects;
  // The added commas make whole names match: "http" is not found inside ",https,file,".
  for (std::string_view p : {"http", "https"})
    if (("," + protocols + ",").find("," + std::string(p) + ",") != std::string::npos)
      redirects += (redirects.empty() ? "" : ",") + std::string(p);
  if (protocols.empty()) {
    out.curlCode = CURLE_UNSUPPORTED_PROTOCOL;
    out.message = "no download protocol is allowed";
    return out;
  }

  CURL* curl = curl_easy_init();
  if (!curl) {
    out.curlCode = CURLE_FAILED_INIT;
    out.message = "curl_easy_init failed";
    return out;
  }
  Context ctx{&sink, cancel, limits.maxBytes};
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols.c_str());
  // An empty list would allow every protocol; without http(s) redirects are simply not followed.
  if (!redirects.empty()) {
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, redirects.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(limits.maxRedirects));
  }
  // Without this curl may use signals for timeouts, which is unsafe in a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
  // Refuses a size that is known up front; OnWrite catches a body whose length was not announced.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ctx);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ctx);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "tavrin");

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.httpStatus);
  curl_easy_cleanup(curl);

  out.curlCode = code;
  out.tooLarge = ctx.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  out.cancelled = code == CURLE_ABORTED_BY_CALLBACK;
  if (out.tooLarge) {
    out.message = "larger than the limit of " + std::to_string(limits.maxBytes) + " bytes";
  } else if (code != CURLE_OK) {
    out.message = errorText[0] ? errorText : curl_easy_strerror(code);
  } else if (!out.ok()) {
    // An error page such as a 404 is a completed transfer for curl, so its body has already
    // reached the sink. Callers must check ok() before using what they collected.
    out.message = "HTTP status " + std::to_string(out.httpStatus);
  }
  return out;
}

}  // namespace eng
