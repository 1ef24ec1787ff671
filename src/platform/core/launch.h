#pragma once
// Named values the command line hands to the game, such as a stage number or the
// configuration file. The scene to start in is the engine's StartRequest.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class Launch {
 public:
  static void Set(std::string key, std::string value);
  [[nodiscard]] static std::optional<std::string> Get(std::string_view key);
  [[nodiscard]] static std::optional<int> GetInt(std::string_view key);
  static void Clear();
};

}  // namespace eng
