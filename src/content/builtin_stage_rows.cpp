/*
 * Pairs the two constant arrays by index, which also becomes the Id: index 2 gives Id 2,
 * "Heracles", 31.
 */
#include "content/builtin_stage_rows.h"

#include <string>

namespace tav {

std::vector<tbSpecialStage> BuildSpecialStageRows() {
  // A name without a number would make the loop read past SPECIAL_NO.
  static_assert(SPECIAL_NAME.size() == SPECIAL_NO.size());
  std::vector<tbSpecialStage> rows;
  rows.reserve(SPECIAL_NAME.size());
  for (std::size_t k = 0; k < SPECIAL_NAME.size(); ++k) {
    rows.push_back({static_cast<int>(k), std::string(SPECIAL_NAME[k]), SPECIAL_NO[k]});
  }
  return rows;
}

}  // namespace tav
