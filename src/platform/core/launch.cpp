/*
 * Keeps launch values as strings in one process-wide map, created on first use; GetInt parses on
 * each read.
 */
#include "platform/core/launch.h"

#include <charconv>

namespace eng {
namespace {
struct LaunchState {
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
};
LaunchState& L() {
  static LaunchState s;
  return s;
}
}  // namespace

void Launch::Set(std::string key, std::string value) { L().values[std::move(key)] = std::move(value); }
std::optional<std::string> Launch::Get(std::string_view key) {
  auto it = L().values.find(key);
  if (it == L().values.end()) return std::nullopt;
  return it->second;
}
std::optional<int> Launch::GetInt(std::string_view key) {
  auto v = Get(key);
  if (!v) return std::nullopt;
  int out = 0;
  auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
  // The whole text must be a number that fits int: "12" gives 12, "12x" gives nullopt.
  if (ec != std::errc() || p != v->data() + v->size()) return std::nullopt;
  return out;
}
void Launch::Clear() { L() = {}; }

}  // namespace eng
