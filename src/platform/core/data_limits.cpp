/*
 * Checks outside data before it is parsed: one function reads a file under a size cap, the other
 * scans JSON text for excessive nesting in a single pass without recursion. Both report a problem
 * as text and leave the choice of what to do to the caller.
 */
#include "platform/core/data_limits.h"

#include <fstream>
#include <system_error>

namespace eng {

std::optional<std::string> ReadFileCapped(const std::filesystem::path& file, std::size_t maxBytes, std::string* why) {
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) {
    if (why) *why = "no such file";
    return std::nullopt;
  }
  if (std::filesystem::is_directory(status)) {
    if (why) *why = "is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot be read";
    return std::nullopt;
  }
  // Read in pieces up to one byte past the cap: devices and pipes have no size to ask for.
  std::string text;
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Checked after each piece, so at most one 64 KiB chunk is held beyond the cap. A file of
    // exactly `maxBytes` passes.
    if (text.size() > maxBytes) {
      if (why) *why = "is larger than " + std::to_string(maxBytes) + " bytes";
      return std::nullopt;
    }
  }
  // The loop also ends on a plain end of file, so only `bad()` tells a read error apart.
  if (in.bad()) {
    if (why) *why = "cannot be read";
    return std::nullopt;
  }
  return text;
}

std::string JsonNestingProblem(std::string_view text, int maxDepth) {
  int depth = 0;
  int line = 1;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (c == '\n') ++line;
    // Inside a string only an unescaped quote matters. In `"a\"["` the escaped quote does not end
    // the string, so the bracket is not counted.
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With `maxDepth` 2, `[[` passes and the third `[` returns the message.
      if (++depth > maxDepth)
        return "line " + std::to_string(line) + ": nested more than " + std::to_string(maxDepth) + " deep";
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

}  // namespace eng
