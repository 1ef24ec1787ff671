/*
 * Builds stage scene names from the current numbers and resets them for a new session; the numbers
 * are static, so they outlive the scene that set them.
 */
#include "base/game_settings.h"

#include <fmt/format.h>

#include "platform/core/component_registry.h"

namespace tav {

std::string GameSettings::STAGE_NAME() { return STAGE_NAME(s_nStageNo); }
std::string GameSettings::STAGE_NAME(int nStageNo) { return fmt::format("Lv {}", nStageNo); }
std::string GameSettings::STAGE_BONUS() { return fmt::format("Bonus {}", s_nBonusStageNo); }

void GameSettings::SetStageNo(int nLevel) { STAGE_NO(nLevel); }

void GameSettings::InitGameSettings() {
  // All three selections go back to their first stage together, matching the initial values in the
  // class.
  BONUS_STAGE_NO(1);
  STAGE_NO(1);
  SPECIAL_eNO(eSpecial::Stage_11);
}

ENG_REGISTER_COMPONENT(GameSettings);

}  // namespace tav
