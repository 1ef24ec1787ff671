/*
 * Looks recipes up by name, renders them, and keeps a folder of WAV files in step with them.
 * upToDate decides whether a clip is current, writeClip makes one, and writeCache picks out the
 * stale ones and shares them among threads. A cached clip is two files, the WAV and a stamp; both
 * go through a temporary and a rename, and upToDate relies on the stamp coming second.
 */
#include "platform/audio/sound_bank.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/core/log.h"

#include "platform/audio/synth/recipes.h"
#include "platform/audio/synth/wav.h"

namespace eng {

namespace {

const synth::Recipe* find(std::string_view name) {
  const auto all = synth::recipes();
  const auto it = std::find_if(all.begin(), all.end(), [&](const synth::Recipe& r) { return r.name == name; });
  return it == all.end() ? nullptr : &*it;
}

std::filesystem::path versionFile(const std::filesystem::path& folder, std::string_view name) {
  return folder / (std::string(name) + ".version");
}

// Holds both versions, so raising the synthesiser's makes every clip stale and raising a recipe's
// only its own: versions 3 and 2 give "synth 3 recipe 2" and a newline.
std::string versionStamp(const synth::Recipe& recipe) {
  return "synth " + std::to_string(synth::kSynthVersion) + " recipe " + std::to_string(recipe.version) + "\n";
}

// A file that cannot be opened yields an empty string, which matches no stamp, so the clip counts
// as stale.
std::string readSmallFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

bool upToDate(const std::filesystem::path& folder, const synth::Recipe& recipe) {
  const auto wav = SoundBank::cachedFile(folder, recipe.name);
  std::error_code ec;
  if (!std::filesystem::exists(wav, ec) || readSmallFile(versionFile(folder, recipe.name)) != versionStamp(recipe)) {
    return false;
  }
  // A matching stamp is not enough: the WAV's header must be readable and show at least one frame.
  const auto info = synth::readWavInfo(wav);
  return info && info->frames > 0;
}

bool renameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  // The temporary lies in the same folder as its target, so the rename replaces an older file in
  // one step, without copying.
  std::filesystem::rename(from, to, ec);
  if (ec) {
    eng::log::warn("# sound cache: cannot move {} to {}: {}", from.string(), to.string(), ec.message());
    std::filesystem::remove(from, ec);
    return false;
  }
  return true;
}

// Unique per process and thread, so two writers filling one folder never share a temporary.
std::string tempSuffix() {
  return ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

bool writeClip(const std::filesystem::path& folder, const synth::Recipe& recipe) {
  const auto wav = SoundBank::cachedFile(folder, recipe.name);
  auto wavTemp = wav;
  wavTemp += tempSuffix();
  if (!synth::writeWav(wavTemp, recipe.render()) || !renameIntoPlace(wavTemp, wav)) {
    return false;
  }
  // The stamp goes last: until it is in place, the clip counts as not made.
  const auto stamp = versionFile(folder, recipe.name);
  auto stampTemp = stamp;
  stampTemp += tempSuffix();
  {
    // The inner scope closes the stream, so the stamp is written out before it is renamed.
    std::ofstream out(stampTemp, std::ios::binary | std::ios::trunc);
    out << versionStamp(recipe);
    if (!out) {
      eng::log::warn("# sound cache: cannot write {}", stampTemp.string());
      return false;
    }
  }
  return renameIntoPlace(stampTemp, stamp);
}

}  // namespace

std::vector<std::string> SoundBank::clipNames() {
  std::vector<std::string> names;
  for (const synth::Recipe& r : synth::recipes()) {
    names.emplace_back(r.name);
  }
  return names;
}

bool SoundBank::hasClip(std::string_view name) { return find(name) != nullptr; }

bool SoundBank::isLooping(std::string_view name) {
  const synth::Recipe* r = find(name);
  return r != nullptr && r->kind != synth::ClipKind::Effect;
}

synth::PcmBuffer SoundBank::render(std::string_view name) {
  const synth::Recipe* r = find(name);
  if (r == nullptr) {
    eng::log::warn("# sound bank: no clip named \"{}\"", name);
    return {};
  }
  return r->render();
}

std::filesystem::path SoundBank::cachedFile(const std::filesystem::path& folder, std::string_view name) {
  return folder / (std::string(name) + ".wav");
}

bool SoundBank::holdsEveryClip(const std::filesystem::path& folder) {
  const auto all = synth::recipes();
  return std::all_of(all.begin(), all.end(), [&](const synth::Recipe& r) { return upToDate(folder, r); });
}

SoundBank::CacheReport SoundBank::writeCache(const std::filesystem::path& folder, unsigned threads) {
  return writeCache(folder, synth::recipes(), threads);
}

SoundBank::CacheReport SoundBank::writeCache(const std::filesystem::path& folder, std::span<const synth::Recipe> all,
                                             unsigned maxThreads) {
  CacheReport report;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    eng::log::warn("# sound cache: cannot create the folder {}: {}", folder.string(), ec.message());
    // All clips count as failed here, so that written, kept and failed add up to the number of
    // recipes on this path as well.
    report.failed = static_cast<int>(all.size());
    return report;
  }

  std::vector<const synth::Recipe*> missing;
  for (const synth::Recipe& r : all) {
    if (upToDate(folder, r)) {
      ++report.kept;
    } else {
      missing.push_back(&r);
    }
  }
  if (missing.empty()) {
    return report;
  }
  eng::log::info("> sound cache: making {} clip(s) in {}", missing.size(), folder.string());

  // Longest first (the music), so the threads finish together.
  std::stable_sort(missing.begin(), missing.end(), [](const synth::Recipe* a, const synth::Recipe* b) {
    return (a->kind == synth::ClipKind::Music) > (b->kind == synth::ClipKind::Music);
  });
  std::atomic<std::size_t> next{0};
  std::atomic<int> written{0};
  std::atomic<int> failed{0};
  auto work = [&] {
    // Each next++ hands out an index once, so no two threads take the same clip, and a thread
    // stops when its index passes the end.
    for (std::size_t i = next++; i < missing.size(); i = next++) {
      (writeClip(folder, *missing[i]) ? written : failed)++;
    }
  };
  // hardware_concurrency may return 0, and clamp needs a low bound not above its high one, hence
  // the 1 and the max. With 16 cores and maxThreads 8 this gives 8.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, maxThreads));
  {
    std::vector<std::jthread> pool;
    // Counts from 1 because the calling thread works too: 3 missing clips and 8 threads start 2
    // helpers. Leaving the scope joins them, so the counts read below are final.
    for (unsigned t = 1; t < threads && t < missing.size(); ++t) {
      pool.emplace_back(work);
    }
    work();
  }
  report.written = written;
  report.failed = failed;
  return report;
}

}  // namespace eng
