#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "platform/audio/sound_bank.h"
#include "platform/audio/synth/recipes.h"
#include "platform/audio/synth/wav.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace eng {
namespace {

struct ClipCache {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> clips;
  std::filesystem::path folderOverride;
  // What has been made in which folder this run, so each check runs once.
  std::set<std::pair<std::string, std::string>> madeClips;
  std::set<std::string> madeFolders;
  std::set<std::string> preparedFolders;  // PrepareAll ran there, whatever came of it
#ifdef TAVRIN_BUILT_SOUNDS
  std::filesystem::path builtFolder = TAVRIN_BUILT_SOUNDS;
#else
  std::filesystem::path builtFolder;
#endif
  std::map<std::string, bool, std::less<>> builtComplete;  // checked once per folder and run
};

ClipCache& cache() {
  static ClipCache c;
  return c;
}

const synth::Recipe* recipeFor(std::string_view name) {
  const auto all = synth::recipes();
  const auto it = std::find_if(all.begin(), all.end(), [&](const synth::Recipe& r) { return r.name == name; });
  return it == all.end() ? nullptr : &*it;
}

}  // namespace

AudioClip::AudioClip(std::string name) : m_name(std::move(name)), m_loopsByDesign(SoundBank::isLooping(m_name)) {
  const synth::Recipe* recipe = recipeFor(m_name);
  m_music = recipe != nullptr && recipe->kind == synth::ClipKind::Music;
}

std::string AudioClip::ClipNameFor(std::string_view nameOrPath) {
  // Music is asked for by resource path; the bank knows only the file's own name.
  std::string_view name = nameOrPath.substr(nameOrPath.find_last_of('/') + 1);
  if (name.ends_with(".wav")) name.remove_suffix(4);
  return SoundBank::hasClip(name) ? std::string(name) : std::string();
}

std::shared_ptr<const AudioClip> AudioClip::Find(std::string_view nameOrPath) {
  std::string name = ClipNameFor(nameOrPath);
  if (name.empty()) return nullptr;
  ClipCache& c = cache();
  std::lock_guard lock(c.mutex);
  auto it = c.clips.find(name);
  if (it == c.clips.end()) it = c.clips.emplace(name, std::make_shared<AudioClip>(name)).first;
  return it->second;
}

std::shared_ptr<const AudioClip> AudioClip::Load(std::string_view nameOrPath) {
  auto clip = Find(nameOrPath);
  if (!clip) log::warn("# audio: there is no sound \"{}\"", nameOrPath);
  return clip;
}

std::filesystem::path AudioClip::CacheFolder() {
  {
    ClipCache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!c.folderOverride.empty()) return c.folderOverride;
  }
  if (const char* env = std::getenv("TAVRIN_SOUND_CACHE"); env != nullptr && *env != '\0') return env;
  if (const std::filesystem::path built = BuiltFolder(); !built.empty()) {
    ClipCache& c = cache();
    std::lock_guard lock(c.mutex);
    auto it = c.builtComplete.find(built.string());
    // A partial or stale folder (an interrupted build, an older recipe) is never half used.
    if (it == c.builtComplete.end())
      it = c.builtComplete.emplace(built.string(), SoundBank::holdsEveryClip(built)).first;
    if (it->second) return built;
  }
  return Paths::CacheDir() / "sound";
}

std::filesystem::path AudioClip::BuiltFolder() {
  ClipCache& c = cache();
  std::lock_guard lock(c.mutex);
  return c.builtFolder;
}

void AudioClip::SetBuiltFolder(std::filesystem::path folder) {
  ClipCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.builtFolder = std::move(folder);
}

void AudioClip::SetCacheFolder(std::filesystem::path folder) {
  ClipCache& c = cache();
  std::lock_guard lock(c.mutex);
  c.folderOverride = std::move(folder);
}

void AudioClip::PrepareAll() {
  const std::filesystem::path folder = CacheFolder();
  ClipCache& c = cache();
  {
    std::lock_guard lock(c.mutex);
    if (!c.preparedFolders.insert(folder.string()).second) return;
  }
  // Synthesis takes long, and the lock is not held through it: a clip wanted meanwhile is made
  // on its own (the cache writes under unique temporary names, so both writers are safe).
  // Two threads: this runs beside the game, which needs the rest of the machine and memory.
  const SoundBank::CacheReport report = SoundBank::writeCache(folder, 2);
  if (report.failed > 0) {
    log::warn("# audio: {} sound(s) could not be written to {}; check that the folder is writable", report.failed,
              folder.string());
    return;  // the clips that did get made are found one by one
  }
  std::lock_guard lock(c.mutex);
  c.madeFolders.insert(folder.string());
}

std::optional<std::filesystem::path> AudioClip::file() const {
  const std::filesystem::path folder = CacheFolder();
  const std::filesystem::path wav = SoundBank::cachedFile(folder, m_name);
  ClipCache& c = cache();
  auto key = std::make_pair(folder.string(), m_name);
  {
    std::lock_guard lock(c.mutex);
    if (c.madeFolders.contains(key.first) || c.madeClips.contains(key)) return wav;
  }
  const synth::Recipe* recipe = recipeFor(m_name);
  if (recipe == nullptr) return std::nullopt;  // not reached: clips exist only for bank names
  if (SoundBank::writeCache(folder, std::span(recipe, 1)).failed > 0) {
    log::warn("# audio: cannot write the sound \"{}\" to {}; check that the folder is writable", m_name,
              folder.string());
    return std::nullopt;
  }
  std::lock_guard lock(c.mutex);
  c.madeClips.insert(std::move(key));
  return wav;
}

double AudioClip::length() const {
  std::call_once(m_lengthOnce, [this] {
    if (auto wav = file()) {
      if (auto info = synth::readWavInfo(*wav); info && info->sampleRate > 0) {
        m_length = static_cast<double>(info->frames) / info->sampleRate;
        return;
      }
    }
    // Without a usable file the length still has to be right, or the silent timeline drifts.
    m_length = SoundBank::render(m_name).seconds();
  });
  return m_length;
}

}  // namespace eng
