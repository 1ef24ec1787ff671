#pragma once
// Limits on outside data, checked before any work is done on it: how large a file may be and
// how deeply its elements may nest. Parsers recurse over nesting and builders walk it, so an
// unchecked depth is a stack overflow or a quadratic build.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

namespace limits {
/// Scenes, templates, tables, configuration and remote settings.
inline constexpr std::size_t kMaxDataFileBytes = 16u << 20;
/// Objects, arrays and elements inside one another.
inline constexpr int kMaxNesting = 256;
}  // namespace limits

/// Reads a whole regular file of at most `maxBytes`. On failure nullopt, with `why` saying
/// what is wrong ("is a folder", "is larger than ... bytes", "cannot be read").
[[nodiscard]] std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, std::size_t maxBytes,
                                                        std::string* why);

/// Empty when JSON text nests no deeper than `maxDepth`; else a message with the line.
/// Brackets inside strings do not count.
[[nodiscard]] std::string JsonNestingProblem(std::string_view text, int maxDepth = limits::kMaxNesting);

}  // namespace eng
