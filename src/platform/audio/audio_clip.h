#pragma once
// A sound the game can play, by name: an effect ("ARROW_SHOT"), a cry ("Cry_2") or a music
// resource path ("Sound/Bgm/Bgm_Level", which is the clip "Bgm_Level"). Clips come from the sound
// bank's files in the cache folder; a clip is only made (rendered and written there) when
// something needs its samples or its length, so loading a clip by name costs nothing.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class AudioClip {
 public:
  /// The clip for an effect name or a resource path; null, with a warning naming it, when the
  /// game has no such sound. The same clip object answers every load of a name during a run.
  [[nodiscard]] static std::shared_ptr<const AudioClip> Load(std::string_view nameOrPath);
  /// Like Load, without the warning.
  [[nodiscard]] static std::shared_ptr<const AudioClip> Find(std::string_view nameOrPath);
  /// The bank's name for an effect name or a resource path ("" when there is none).
  [[nodiscard]] static std::string ClipNameFor(std::string_view nameOrPath);

  /// Where clip files live: the folder set by SetCacheFolder, else $TAVRIN_SOUND_CACHE, else
  /// the folder the build made (BuiltFolder) when it holds every clip by its current recipe,
  /// else "sound" in the data folder's cache.
  [[nodiscard]] static std::filesystem::path CacheFolder();
  /// Overrides the cache folder for this run (empty: back to the default).
  static void SetCacheFolder(std::filesystem::path folder);
  /// The folder into which the build makes every clip (empty when this build made none).
  [[nodiscard]] static std::filesystem::path BuiltFolder();
  /// Overrides BuiltFolder for this run; empty: none.
  static void SetBuiltFolder(std::filesystem::path folder);
  /// Makes every clip's file in the cache folder; once per folder and run. Safe on any thread:
  /// clips asked for meanwhile are found or made without waiting for the rest.
  static void PrepareAll();

  [[nodiscard]] const std::string& name() const { return m_name; }
  /// Seconds. Read from the clip's file, which is made first if needed.
  [[nodiscard]] double length() const;
  /// Whether the bank means the clip to loop (ambience and music).
  [[nodiscard]] bool loopsByDesign() const { return m_loopsByDesign; }
  /// A music track (streamed from its file where there is a sound device).
  [[nodiscard]] bool isMusic() const { return m_music; }
  /// The clip's file in the cache folder, made when missing; nothing (logged) when it cannot
  /// be written there.
  [[nodiscard]] std::optional<std::filesystem::path> file() const;

  explicit AudioClip(std::string name);

 private:
  std::string m_name;
  bool m_loopsByDesign = false;
  bool m_music = false;
  mutable std::once_flag m_lengthOnce;
  mutable double m_length = 0;
};

}  // namespace eng
