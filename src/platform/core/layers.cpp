/*
 * Translates between layer names and indices through one table, built on first use and fixed
 * afterwards. Built-in names come first, then entries from the config file replace them by index.
 */
#include "platform/core/layers.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace eng {
namespace {
const std::array<std::string, Layers::kCount>& Names() {
  static const std::array<std::string, Layers::kCount> names = [] {
    std::array<std::string, Layers::kCount> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    auto text = Resources::ReadText("config/layers", {".json"});
    if (!text) return n;
    // The false turns parse exceptions off; bad JSON comes back as discarded and the built-in
    // names stay.
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.contains("layers") || !j["layers"].is_array()) {
      log::error("# config/layers.json: expected an object with an array \"layers\"");
      return n;
    }
    const auto& list = j["layers"];
    for (size_t i = 0; i < list.size() && i < n.size(); ++i)
      if (list[i].is_string()) n[i] = list[i].get<std::string>();
    return n;
  }();
  return names;
}
}  // namespace

int Layers::NameToLayer(std::string_view name) {
  const auto& n = Names();
  // Unnamed slots never match, and the lowest index wins when names repeat.
  for (int i = 0; i < kCount; ++i)
    if (!n[static_cast<size_t>(i)].empty() && n[static_cast<size_t>(i)] == name) return i;
  return -1;
}

std::string Layers::LayerToName(int layer) {
  return layer >= 0 && layer < kCount ? Names()[static_cast<size_t>(layer)] : std::string{};
}

}  // namespace eng
