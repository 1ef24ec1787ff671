/*
 * Finds the resource and data folders and does whole-file reads and writes below the rest of the
 * engine. Each folder is worked out on first use and kept until its setter replaces it. Resource
 * lookups go through Find, which refuses paths that step out of the root before it touches the
 * disk.
 */
#include "platform/core/resources.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/core/log.h"

namespace fs = std::filesystem;

namespace eng {
namespace {

// Asks the Linux /proc link for the running binary; an empty path means it could not be read.
fs::path ExecutableDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe.parent_path();
}

fs::path FindRoot() {
  // An override from the environment is taken without checking that the folder exists; an empty
  // value counts as unset.
  if (const char* env = std::getenv("TAVRIN_RESOURCES"); env && *env) return env;
  const fs::path exeDir = ExecutableDir();
  // For /opt/g/bin/app this tries /opt/g/bin/resources, then /opt/g/resources. A folder counts
  // only if it holds "scenes", so an unrelated one of the same name is passed over.
  for (const fs::path& candidate : {exeDir / "resources", exeDir.parent_path() / "resources"}) {
    std::error_code ec;
    if (!exeDir.empty() && fs::is_directory(candidate / "scenes", ec)) return candidate;
  }
#ifdef TAVRIN_SOURCE_RESOURCES
  return TAVRIN_SOURCE_RESOURCES;
#else
  return "resources";
#endif
}

fs::path& RootRef() {
  static fs::path root = FindRoot();
  return root;
}

fs::path& DataRef() {
  static fs::path dir = Paths::DefaultDataDir();
  return dir;
}

bool IsSafeRelative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  // Compares whole path parts, so "a..b" is accepted and "a/../b" is refused.
  for (const auto& part : fs::path(path))
    if (part == "..") return false;
  return true;
}

}  // namespace

const fs::path& Resources::Root() { return RootRef(); }
void Resources::SetRoot(fs::path root) { RootRef() = std::move(root); }

std::optional<fs::path> Resources::Find(std::string_view path, std::initializer_list<std::string_view> exts) {
  if (!IsSafeRelative(path)) {
    log::warn("# resource path refused: '{}'", path);
    return std::nullopt;
  }
  for (std::string_view ext : exts) {
    // The extension is appended, not substituted, so a dot already in the name stays. The first
    // regular file wins, in the order of exts.
    fs::path p = Root() / (std::string(path) + std::string(ext));
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::ReadText(std::string_view path, std::initializer_list<std::string_view> exts) {
  auto file = Find(path, exts);
  if (!file) {
    log::error("resource '{}' not found under {}", path, Root().string());
    return std::nullopt;
  }
  auto text = ReadFile(*file);
  if (!text) log::error("resource '{}' could not be read ({})", path, file->string());
  return text;
}

std::optional<std::string> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets the fail bit on ss, not on in, so it is returned as an empty string and not
  // as an error.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

bool WriteFileAtomic(const fs::path& file, std::string_view data) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  // The temporary file sits in the target's own folder because a rename can't cross file systems;
  // the process id keeps two processes from sharing it.
  fs::path tmp = file;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Flushed and checked before the rename, so a failed write, such as on a full disk, leaves the
    // old file in place.
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, file, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

const fs::path& Paths::DataDir() { return DataRef(); }
namespace {
bool g_scratchData = false;
}
void Paths::SetDataDir(fs::path dir, bool scratch) {
  DataRef() = std::move(dir);
  g_scratchData = scratch;
}
bool Paths::scratchData() { return g_scratchData; }

fs::path Paths::DefaultDataDir() {
  // Empty variables count as unset; with none of them usable, the folder is relative to the
  // working directory.
  if (const char* env = std::getenv("TAVRIN_DATA_DIR"); env && *env) return env;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "tavrin";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/tavrin";
  return fs::path(".tavrin-data");
}

}  // namespace eng
