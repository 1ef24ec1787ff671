#include "data/prefs_store.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {
namespace {

struct Holder {
  eng::SettingsStore store;
  // The data folder the store was opened (or failed to open) for; empty when closed.
  std::string folder;
  bool readOnly = false;
};

Holder& TheHolder() {
  static Holder holder;
  return holder;
}

}  // namespace

std::filesystem::path PrefsStore::File() { return eng::Paths::DataDir() / "prefs.db"; }

eng::SettingsStore& PrefsStore::Get() {
  Holder& h = TheHolder();
  // Compared as text: this runs on every read.
  if (h.folder == eng::Paths::DataDir().native()) return h.store;
  h.store.Close();
  h.folder = eng::Paths::DataDir().native();
  eng::SettingsStore::Options options;
  options.readOnly = h.readOnly;
  options.durable = !eng::Paths::scratchData();
  options.inMemory = eng::Paths::scratchData();
  if (!h.store.Open(File(), options)) {
    if (!h.readOnly)
      eng::log::error("# settings store {} could not be opened: progress is neither read nor saved this run",
                      File().string());
    return h.store;
  }
  // Subscribed per opening: an engine that is destroyed without quitting takes its handlers
  // with it, so there is nothing to unsubscribe.
  if (eng::Engine* engine = eng::Engine::current()) engine->quitting().Subscribe([] { PrefsStore::Close(); });
  return h.store;
}

void PrefsStore::ReadOnly(bool on) {
  Close();
  TheHolder().readOnly = on;
}

void PrefsStore::Close() {
  Holder& h = TheHolder();
  h.store.Close();
  h.folder.clear();
}

}  // namespace tav
