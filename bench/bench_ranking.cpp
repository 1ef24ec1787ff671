// Cost of the score packing: every entry of every loaded leaderboard page is unpacked, and every
// report packs once.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "ranking/score_codec.h"

namespace {

constexpr std::array<std::string_view, 6> kCountries = {"KR", "US", "DE", "JP", "Empty", ""};

void BM_PackScore(benchmark::State& state) {
  std::int64_t score = 0;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tav::score_codec::Pack(score, kCountries[i]));
    score += 7919;
    i = (i + 1) % kCountries.size();
  }
}
BENCHMARK(BM_PackScore);

void BM_UnpackScore(benchmark::State& state) {
  std::int64_t value = 4730337;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tav::score_codec::Unpack(value));
    value += 7919;
  }
}
BENCHMARK(BM_UnpackScore);

// A page of the largest size the rank view asks for.
void BM_UnpackPage(benchmark::State& state) {
  std::array<std::int64_t, 25> page{};
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::int64_t>(900000 - 1000 * i) * 1000 + 337;
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::int64_t v : page) sum += tav::score_codec::Unpack(v)->nScore;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(BM_UnpackPage);

}  // namespace

BENCHMARK_MAIN();
