#pragma once
// Fuzz targets of the loaders of outside input. Each target file defines one with
//
//   TAVRIN_FUZZ_TARGET(scene) { ...; return 0; }
//
// and is built two ways: alone with libFuzzer (scripts/fuzz), and together with every other
// target into one replay program that the normal test run uses to pass each target over its
// corpus once (tests/fuzz/CMakeLists.txt).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tav::fuzz {

using Target = int (*)(const uint8_t* data, size_t size);

struct Registrar {
  Registrar(const char* name, Target target);
};
[[nodiscard]] const std::vector<std::pair<std::string, Target>>& Targets();

/// A fault the loader let through: ends the run with a report, as a sanitizer would.
[[noreturn]] void Fail(std::string_view what);
inline void Expect(bool ok, std::string_view what) {
  if (!ok) Fail(what);
}

/// A private scratch folder for targets that must go through a file.
[[nodiscard]] const std::string& ScratchDir();
/// Writes the input to `name` in the scratch folder and answers its path.
std::string WriteScratch(std::string_view name, const uint8_t* data, size_t size);

/// Quiet logs: a fuzzer's inputs are bad by design.
void Quiet();

}  // namespace tav::fuzz

#define TAVRIN_FUZZ_TARGET(name)                                                      \
  static int FuzzOne_##name(const uint8_t* data, size_t size);                        \
  static const ::tav::fuzz::Registrar s_fuzzRegistrar_##name(#name, &FuzzOne_##name); \
  static int FuzzOne_##name(const uint8_t* data, size_t size)
