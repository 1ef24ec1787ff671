#pragma once
// Gold prices, level limits and the stage to play, handed from scene to scene across a scene
// change. Nothing here is persisted.
#include <string>

#include "platform/core/singleton.h"

namespace tav {

class GameSettings : public eng::Singleton<GameSettings> {
  ENG_COMPONENT(GameSettings)

 public:
  // Stored and compared by value: the tens digit is the special game, the units its stage.
  enum class eSpecial { Stage_11 = 11, Stage_12 = 12, Stage_21 = 21, Stage_31 = 31 };

  static constexpr int MAX_LEVEL = 90;
  static constexpr int GOLD_SPECIAL_PLAY = 300;
  static constexpr int GOLD_SPECIAL_MULLIGAN = 900;
  static constexpr int GOLD_ONE_MORE_TIME = 300;
  static constexpr int GOLD_BOW_AIM_HELPER = 200;
  static constexpr int COUNT_SCORE_RANK_PER_PAGE = 7;
  // Added to the stored last special stage when the player leaves the special games.
  static constexpr int DEFINE_LEVEL_LOBBY = 100;

  [[nodiscard]] static int STAGE_NO() { return s_nStageNo; }
  static void STAGE_NO(int nStageNo) { s_nStageNo = nStageNo; }
  [[nodiscard]] static int BONUS_STAGE_NO() { return s_nBonusStageNo; }
  static void BONUS_STAGE_NO(int nStageNo) { s_nBonusStageNo = nStageNo; }
  [[nodiscard]] static eSpecial SPECIAL_eNO() { return s_eSpecialNo; }
  static void SPECIAL_eNO(eSpecial eNo) { s_eSpecialNo = eNo; }

  // The layout scene of the level stage: "Lv 12".
  [[nodiscard]] static std::string STAGE_NAME();
  // The layout scene of any stage number ("Lv 12").
  [[nodiscard]] static std::string STAGE_NAME(int nStageNo);
  // "Bonus 3".
  [[nodiscard]] static std::string STAGE_BONUS();

  void SetStageNo(int nLevel);
  void InitGameSettings();

 private:
  static inline int s_nStageNo = 1;
  static inline int s_nBonusStageNo = 1;
  static inline eSpecial s_eSpecialNo = eSpecial::Stage_11;
};

}  // namespace tav
