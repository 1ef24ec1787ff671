/*
 * Keeps the table of fuzz targets and the helpers they share. The static Registrar objects made by
 * TAVRIN_FUZZ_TARGET fill the table, and the entry programs read it through Targets(). Inputs that
 * must go through a file are written to one scratch folder per process, made on first use.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz.h"
#include "platform/core/log.h"

namespace tav::fuzz {
namespace {
std::vector<std::pair<std::string, Target>>& Table() {
  // Built on first call, because registrars in other source files may run before this file's own
  // statics are initialised.
  static std::vector<std::pair<std::string, Target>> targets;
  return targets;
}
}  // namespace

Registrar::Registrar(const char* name, Target target) { Table().emplace_back(name, target); }
const std::vector<std::pair<std::string, Target>>& Targets() { return Table(); }

void Fail(std::string_view what) {
  std::fprintf(stderr, "fuzz target fault: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

const std::string& ScratchDir() {
  // Removed when the program ends, however many inputs it ran.
  struct Scratch {
    std::string path;
    Scratch() {
      // The process id keeps fuzzers running side by side out of each other's folder.
      const auto d = std::filesystem::temp_directory_path() / ("tavrin-fuzz-" + std::to_string(::getpid()));
      std::filesystem::create_directories(d);
      path = d.string();
    }
    ~Scratch() {
      // The error_code overload reports failure without throwing, which would end the program
      // inside a destructor.
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Scratch scratch;
  return scratch.path;
}

std::string WriteScratch(std::string_view name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + std::string(name);
  // The temporary stream closes at the end of this statement, so the data is flushed before the
  // caller opens the path.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

void Quiet() {
  static const bool once = [] {
    eng::log::SetConsole(false);
    return true;
  }();
  (void)once;
}

}  // namespace tav::fuzz
