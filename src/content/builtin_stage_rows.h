#pragma once

// The special-stage table is not a data file: its rows come from these two arrays, row k taking
// element k of each, in the special lobby's button order.

#include <array>
#include <string_view>
#include <vector>

#include "content/table_rows.h"

namespace tav {

inline constexpr std::array<std::string_view, 3> SPECIAL_NAME{"Robin Hood", "Ulysses", "Heracles"};
// GameSettings::eSpecial values: Stage_11, Stage_12, Stage_31. Stage_21 has a scene but no
// button, so it has no row.
inline constexpr std::array<int, 3> SPECIAL_NO{11, 12, 31};

// Rows with Id 0, 1, 2.
[[nodiscard]] std::vector<tbSpecialStage> BuildSpecialStageRows();

}  // namespace tav
