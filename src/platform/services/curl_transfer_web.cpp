#include <emscripten/fetch.h>

#include <cstring>
#include <memory>

#include "platform/core/log.h"
#include "platform/services/curl_transfer.h"

namespace eng {
namespace {

struct Pending {
  std::string url;
  int64_t maxBytes = 0;
  std::shared_ptr<const std::atomic<bool>> cancel;
  std::function<void(TransferOutcome, std::string)> done;
};

void Finish(emscripten_fetch_t* fetch, bool transported) {
  std::unique_ptr<Pending> p(static_cast<Pending*>(fetch->userData));
  TransferOutcome out;
  std::string body;
  out.httpStatus = fetch->status;
  if (p->cancel && p->cancel->load()) {
    out.cancelled = true;
    out.message = "cancelled";
  } else if (!transported || fetch->status == 0) {
    out.curlCode = 1;  // any failure of the transport: no curl here, only "it did not arrive"
    out.message = p->url + ": no answer (network error or refused by the browser)";
  } else if (static_cast<int64_t>(fetch->numBytes) > p->maxBytes) {
    // The browser holds the body before the page sees it; the cap still keeps it out.
    out.tooLarge = true;
    out.message = p->url + ": larger than " + std::to_string(p->maxBytes) + " bytes";
  } else {
    body.assign(fetch->data, static_cast<size_t>(fetch->numBytes));
    if (!out.ok()) out.message = p->url + ": HTTP status " + std::to_string(fetch->status);
  }
  emscripten_fetch_close(fetch);
  p->done(std::move(out), std::move(body));
}

}  // namespace

std::string AllowedProtocols(std::string_view list) {
  std::string out;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view name = list.substr(pos, end - pos);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name == "http" || name == "https") {
      if (!out.empty()) out += ',';
      out += name;
    } else if (name == "file") {
      // A page reaches no files of its machine: file://, on in the default list, stays off.
    } else if (!name.empty()) {
      log::warn("# Download protocol \"{}\" is not supported in the browser and stays off (allowed: http, https)",
                name);
    }
    pos = end + 1;
  }
  return out;
}

void TransferAsync(const std::string& url, const TransferLimits& limits,
                   std::shared_ptr<const std::atomic<bool>> cancel,
                   std::function<void(TransferOutcome, std::string)> done) {
  const size_t colon = url.find("://");
  const std::string scheme = colon == std::string::npos ? std::string() : url.substr(0, colon);
  const std::string allowed = "," + AllowedProtocols(limits.protocols) + ",";
  if (scheme.empty() || allowed.find("," + scheme + ",") == std::string::npos) {
    TransferOutcome out;
    out.curlCode = 1;
    out.message = url + ": protocol \"" + scheme + "\" is not allowed";
    done(std::move(out), {});
    return;
  }
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::strcpy(attr.requestMethod, "GET");
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.timeoutMSecs = static_cast<unsigned long>(limits.totalTimeout.count());
  attr.userData = new Pending{url, limits.maxBytes, std::move(cancel), std::move(done)};
  attr.onsuccess = [](emscripten_fetch_t* f) { Finish(f, true); };
  attr.onerror = [](emscripten_fetch_t* f) { Finish(f, f->status != 0); };
  emscripten_fetch(&attr, url.c_str());
}

}  // namespace eng

namespace eng {

// The blocking form needs a worker thread, which the browser does not give: the web build's
// callers use TransferAsync, and anything else learns at once that nothing was fetched.
TransferOutcome Transfer(const std::string& url, const TransferLimits&, const std::function<bool(const char*, size_t)>&,
                         const std::atomic<bool>*) {
  TransferOutcome out;
  out.curlCode = 1;
  out.message = url + ": a blocking transfer cannot run in the browser";
  return out;
}

}  // namespace eng
