#pragma once

// Turns the texts of the content tables into rows. Every problem is appended to `diag` as
// "file:line: message"; a faulty row is left out and every other row still loads. Rows come in
// document order with unique keys (the first row of a repeated key wins).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/table_rows.h"
#include "content/xml_table.h"

namespace tav {

// "Table/tb_bow": nID (key), szName, nForce, nCoolTime, nPrice, nImageNo, bSell, nID_New.
[[nodiscard]] std::vector<tbBow> ParseBowTable(std::string_view xml, std::string_view fileName, Diagnostics& diag);

// "Table/tb_bonus_stage": nStageNo (key), nBomb, nFruit1, nFruit2, nFruit3, fInterval,
// nFireMin, nFireMax.
[[nodiscard]] std::vector<tbBonusStage> ParseBonusStageTable(std::string_view xml, std::string_view fileName,
                                                             Diagnostics& diag);

// "Table/tb_gamestring": nID (key) → szMessage, with every backslash-n made a line break.
[[nodiscard]] std::map<int, std::string> ParseGameStringTable(std::string_view xml, std::string_view fileName,
                                                              Diagnostics& diag);

// Replaces every two-character sequence backslash, 'n' with a line break.
[[nodiscard]] std::string ExpandLineBreaks(std::string_view text);

}  // namespace tav
