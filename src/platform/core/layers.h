#pragma once
// The 32 object layers by name, read from resources/config/layers.json ("layers": names by
// index). Physics reads its collision matrix from the same file.
#include <string>
#include <string_view>

namespace eng {

class Layers {
 public:
  /// -1 when no layer has that name.
  [[nodiscard]] static int NameToLayer(std::string_view name);
  [[nodiscard]] static std::string LayerToName(int layer);
  static constexpr int kCount = 32;
};

}  // namespace eng
