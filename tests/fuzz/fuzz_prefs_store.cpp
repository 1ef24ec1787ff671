// The settings store file: opened, or moved aside intact with a fresh store in its place.
#include <filesystem>

#include "fuzz.h"
#include "platform/store/settings_store.h"

TAVRIN_FUZZ_TARGET(prefs_store) {
  tav::fuzz::Quiet();
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(tav::fuzz::ScratchDir()) / "store";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path file = folder / "prefs.db";
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  eng::SettingsStore store;
  eng::SettingsStore::Options quick;
  quick.busyTimeout = std::chrono::milliseconds(0);
  if (store.Open(file, quick)) {
    for (const auto& e : store.Entries()) (void)store.GetString(e.key);
    (void)store.GetInt("DB_USER_LEVEL", 1);
    tav::fuzz::Expect(store.SetInt("fuzz", 1), "an opened store must take a write");
    tav::fuzz::Expect(store.GetInt("fuzz") == 1, "an opened store must read back its write");
  }
  store.Close();
  // Whatever was there is kept: either still the store, or moved aside.
  tav::fuzz::Expect(size == 0 || fs::exists(file) || !fs::is_empty(folder), "the file was lost");
  return 0;
}
