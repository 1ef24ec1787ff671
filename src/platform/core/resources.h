#pragma once
// Resources by path under resources/: text, tables, templates, scenes, art, sound. The folder is
// found from $TAVRIN_RESOURCES, next to the executable, or in the source tree it was built from.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class Resources {
 public:
  [[nodiscard]] static const std::filesystem::path& Root();
  static void SetRoot(std::filesystem::path root);
  /// The file for a resource path such as "Table/tb_bow", trying each extension in turn
  /// ("" means the path as given). Paths that leave the folder are refused.
  [[nodiscard]] static std::optional<std::filesystem::path> Find(std::string_view path,
                                                                 std::initializer_list<std::string_view> extensions = {
                                                                     "", ".xml", ".json", ".txt"});
  /// The text of a resource; logs a clear error naming the path when it is missing.
  [[nodiscard]] static std::optional<std::string> ReadText(std::string_view path,
                                                           std::initializer_list<std::string_view> extensions = {
                                                               "", ".xml", ".json", ".txt"});
};

/// Reads a whole file; nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> ReadFile(const std::filesystem::path& file);
/// Writes through a temporary file and a rename, so a reader never sees half a file.
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view data);

/// The persistent data folder (settings store, caches, leaderboards, analytics, logs).
class Paths {
 public:
  [[nodiscard]] static const std::filesystem::path& DataDir();
  /// `scratch`: the folder is thrown away after the run (trials of the stage solver), so its
  /// stores need not reach the disk before a write returns.
  static void SetDataDir(std::filesystem::path dir, bool scratch = false);
  [[nodiscard]] static bool scratchData();
  /// $TAVRIN_DATA_DIR, else $XDG_DATA_HOME/tavrin, else ~/.local/share/tavrin.
  [[nodiscard]] static std::filesystem::path DefaultDataDir();
  [[nodiscard]] static std::filesystem::path CacheDir() { return DataDir() / "cache"; }
};

}  // namespace eng
