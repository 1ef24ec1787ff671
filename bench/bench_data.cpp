// Cost of the player data's everyday calls on a real store file. A protected read is three
// store reads and an MD5; a protected write is one synced transaction of three rows, so its
// figure depends on the file system the temporary folder lives on (TMPDIR).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "base/config.h"
#include "base/game_settings.h"
#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "platform/core/launch.h"
#include "platform/core/resources.h"

namespace {

using tav::PrefsManager;

// A data folder of its own with the shipped key material (no deployment file of the machine).
class DataFolder {
 public:
  DataFolder()
      : m_folder(std::filesystem::temp_directory_path() / ("tavrin-bench-data-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    setenv("XDG_CONFIG_HOME", (m_folder / "config").c_str(), 1);
    eng::Launch::Clear();
    tav::Config::Reload();
    eng::Paths::SetDataDir(m_folder);
    if (!tav::PrefsStore::Get().IsOpen()) throw std::runtime_error("cannot open the store");
  }
  ~DataFolder() {
    tav::PrefsStore::Close();
    std::filesystem::remove_all(m_folder);
  }

 private:
  std::filesystem::path m_folder;
};

void BM_ProtectedIntRead(benchmark::State& state) {
  DataFolder folder;
  if (!PrefsManager::EncyptSetInt("DB_USER_GOLD", 12345)) state.SkipWithError("write failed");
  for (auto _ : state) benchmark::DoNotOptimize(PrefsManager::EncyptGetInt("DB_USER_GOLD", 0));
}
BENCHMARK(BM_ProtectedIntRead);

// The gold getter as the game calls it: a presence check for the older release's key first.
void BM_UserGoldRead(benchmark::State& state) {
  DataFolder folder;
  if (!PrefsManager::USER_GOLD(12345)) state.SkipWithError("write failed");
  for (auto _ : state) benchmark::DoNotOptimize(PrefsManager::USER_GOLD());
}
BENCHMARK(BM_UserGoldRead);

void BM_ProtectedIntWrite(benchmark::State& state) {
  DataFolder folder;
  int value = 0;
  for (auto _ : state) benchmark::DoNotOptimize(PrefsManager::EncyptSetInt("DB_USER_GOLD", ++value));
}
BENCHMARK(BM_ProtectedIntWrite)->Unit(benchmark::kMicrosecond);

// Every stage cleared: 90 protected scores summed, as the leaderboard submission does.
void BM_TotalLevelScoreAtLevel91(benchmark::State& state) {
  DataFolder folder;
  bool ok = PrefsManager::USER_LEVEL(tav::GameSettings::MAX_LEVEL + 1);
  for (int stage = 1; stage <= tav::GameSettings::MAX_LEVEL; ++stage) {
    tav::GameSettings::STAGE_NO(stage);
    ok = PrefsManager::USER_STAGE_BEST_SCORE(1000 + stage) && ok;
  }
  if (!ok) state.SkipWithError("setup write failed");
  for (auto _ : state) benchmark::DoNotOptimize(PrefsManager::GetTotalLevelScore());
}
BENCHMARK(BM_TotalLevelScoreAtLevel91)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
