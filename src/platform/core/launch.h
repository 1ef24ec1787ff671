#pragma once
// What the command line asked of the game's start-up: a scene to go to instead of the usual
// first one after the start-up has run, and named values such as a stage number. The start-up
// code takes the scene request; whatever it leaves, the app loads after the first frame.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

class Launch {
 public:
  static void RequestStartScene(std::string name);
  /// Takes the request (only once).
  [[nodiscard]] static std::optional<std::string> TakeStartScene();
  [[nodiscard]] static bool HasStartScene();
  static void Set(std::string key, std::string value);
  [[nodiscard]] static std::optional<std::string> Get(std::string_view key);
  [[nodiscard]] static std::optional<int> GetInt(std::string_view key);
  static void Clear();
};

}  // namespace eng
