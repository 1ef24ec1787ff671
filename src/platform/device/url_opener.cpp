#include "platform/device/url_opener.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/core/log.h"

extern char** environ;

namespace eng {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsWordChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

#if defined(__EMSCRIPTEN__)
// No programs to start in a browser: the page opens the address (the last argument) in a new
// tab, which hands a store address to whatever the system has for it.
// clang-format off
EM_JS(int, OpenInNewTab, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener");
  return 1;
});
// clang-format on
bool SpawnDetached(const std::vector<std::string>& args) {
  return !args.empty() && OpenInNewTab(args.back().c_str()) != 0;
}
#else
bool SpawnDetached(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int err = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (err != 0) {
    log::warn("# Cannot start {}: {}", args[0], std::strerror(err));
    return false;
  }
  // Reaped in the background so the opener never leaves a zombie and never blocks the frame.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
#endif

UrlLauncher& Launcher() {
  static UrlLauncher launcher = SpawnDetached;
  return launcher;
}

}  // namespace

bool IsStorePackageId(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  int parts = 0;
  bool partStart = true;
  for (char c : id) {
    if (c == '.') {
      if (partStart) return false;
      partStart = true;
    } else if (partStart) {
      if (!IsLetter(c)) return false;
      partStart = false;
      ++parts;
    } else if (!IsWordChar(c)) {
      return false;
    }
  }
  return !partStart && parts >= 2;
}

bool IsStoreAddress(std::string_view url) {
  return url.starts_with(kStoreAddressPrefix) && IsStorePackageId(url.substr(kStoreAddressPrefix.size()));
}

void SetUrlLauncher(UrlLauncher launcher) { Launcher() = launcher ? std::move(launcher) : UrlLauncher(SpawnDetached); }

bool OpenURL(std::string_view url) {
  if (!IsStoreAddress(url)) {
    log::warn("# OpenURL refused \"{}\": only {}<package id> is opened", url, kStoreAddressPrefix);
    return false;
  }
  log::info("> OpenURL {}", url);
  return Launcher()({"xdg-open", std::string(url)});
}

}  // namespace eng
