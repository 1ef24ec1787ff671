// Cost of the settings store's everyday calls. A write returns once it is in the operating
// system; its sync to the disk runs on the store's flusher thread beside the loop, so the write
// figures still depend a little on the file system the temporary folder lives on (TMPDIR).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/store/settings_store.h"

namespace {

class StoreFile {
 public:
  StoreFile()
      : m_folder(std::filesystem::temp_directory_path() / ("tavrin-bench-store-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_folder);
    if (!store.Open(m_folder / "prefs.db")) throw std::runtime_error("cannot open the store");
  }
  ~StoreFile() {
    store.Close();
    std::filesystem::remove_all(m_folder);
  }

  eng::SettingsStore store;

 private:
  std::filesystem::path m_folder;
};

void BM_StoreSetInt(benchmark::State& state) {
  StoreFile file;
  int value = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.store.SetInt("DB_USER_GOLD", ++value));
  }
}
BENCHMARK(BM_StoreSetInt);

// A tagged value is three entries saved together.
void BM_StoreTaggedSaveBatch(benchmark::State& state) {
  StoreFile file;
  int value = 0;
  for (auto _ : state) {
    ++value;
    benchmark::DoNotOptimize(file.store.WriteBatch([&] {
      (void)file.store.SetInt("DB_USER_GOLD", value);
      (void)file.store.SetString("DB_USER_GOLD_encryption_check", "0123456789abcdef0123456789abcdef");
      (void)file.store.SetInt("DB_USER_GOLD_used_key", value % 5);
    }));
  }
}
BENCHMARK(BM_StoreTaggedSaveBatch);

void BM_StoreGetInt(benchmark::State& state) {
  StoreFile file;
  for (int i = 0; i < state.range(0); ++i) {
    (void)file.store.SetInt("DB_USER_STAGE_SCORE_" + std::to_string(i), i);
  }
  (void)file.store.SetInt("DB_USER_GOLD", 1500);
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.store.GetInt("DB_USER_GOLD"));
  }
}
// With an empty store and with one about as full as a finished game (90 stages, 3 entries each).
BENCHMARK(BM_StoreGetInt)->Arg(0)->Arg(300);

void BM_StoreHasKeyMissing(benchmark::State& state) {
  StoreFile file;
  for (auto _ : state) {
    benchmark::DoNotOptimize(file.store.HasKey("DB_USER_BOW_7"));
  }
}
BENCHMARK(BM_StoreHasKeyMissing);

}  // namespace

BENCHMARK_MAIN();
