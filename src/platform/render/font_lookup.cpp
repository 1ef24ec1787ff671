/*
 * Turns a family name into a font file path through fontconfig. One shared future, guarded by a
 * mutex, stands for the library's set-up, so a set-up begun early on another thread and a lookup
 * that needs it now wait on the same result. Releasing takes that future away before the library
 * is shut down.
 */
#include "platform/render/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <future>
#include <mutex>

namespace eng {
namespace {

std::mutex g_lock;
std::shared_future<bool> g_ready;  // fontconfig's set-up: under way, done, or not asked for yet

bool IsBold(std::string_view family) { return family.size() > 5 && family.substr(family.size() - 5) == " Bold"; }

// Starts fontconfig's set-up with `policy` unless it was started already; its outcome.
std::shared_future<bool> Setup(std::launch policy) {
  const std::lock_guard lock(g_lock);
  // A deferred start runs FcInit inside the first get(), on that caller's thread and outside this
  // lock.
  if (!g_ready.valid()) g_ready = std::async(policy, [] { return FcInit() != 0; }).share();
  return g_ready;
}

}  // namespace

void PrepareFontLookup() { (void)Setup(std::launch::async); }

std::string FindFontFile(std::string_view family) {
  std::string pattern(family);
  // "NanumGothic Bold" becomes "NanumGothic:style=Bold".
  if (IsBold(family)) pattern = std::string(family.substr(0, family.size() - 5)) + ":style=Bold";
  if (!Setup(std::launch::deferred).get()) return {};
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (!pat) return {};
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &res);
  std::string file;
  if (match) {
    FcChar8* f = nullptr;
    // The string belongs to `match`, so it is copied before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &f) == FcResultMatch && f) file = reinterpret_cast<const char*>(f);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pat);
  return file;
}

void ReleaseFontLookup() {
  std::shared_future<bool> ready;
  {
    const std::lock_guard lock(g_lock);
    ready = std::move(g_ready);
    g_ready = {};
  }
  if (ready.valid() && ready.get()) FcFini();
}

}  // namespace eng
