#pragma once
// The one settings store of the game: "prefs.db" in the persistent data folder. Opened on first
// use (and again when the data folder changes), closed when the engine quits; a read or write
// after that opens it again.
#include <filesystem>

#include "platform/store/settings_store.h"

namespace tav {

class PrefsStore {
 public:
  // The open store. When it cannot be opened it stays closed (reads answer their defaults,
  // writes answer false) and opening is not retried until Close() or a new data folder.
  [[nodiscard]] static eng::SettingsStore& Get();
  static void Close();
  // While on, the store is opened only to be read (the save inspector): never created,
  // changed or moved aside. Either way the store is closed, to be opened again on next use.
  static void ReadOnly(bool on);
  [[nodiscard]] static std::filesystem::path File();
};

}  // namespace tav
