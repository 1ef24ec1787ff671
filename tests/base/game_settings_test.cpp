/*
 * Checks the stage labels and the reset of the stage choice. The accessors set with an argument
 * and read without one; their values are static and outlive a test, so each test sets what it
 * reads.
 */
#include "base/game_settings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/engine.h"

namespace tav {
namespace {

TEST(GameSettingsTest, StageNamesCarryThePlainNumber) {
  struct Case {
    int stage;
    std::string name;
  };
  for (const Case& c : std::vector<Case>{{7, "Lv 7"}, {12, "Lv 12"}, {90, "Lv 90"}}) {
    GameSettings::STAGE_NO(c.stage);
    EXPECT_EQ(GameSettings::STAGE_NAME(), c.name);
  }
  for (const Case& c : std::vector<Case>{{3, "Bonus 3"}, {18, "Bonus 18"}}) {
    GameSettings::BONUS_STAGE_NO(c.stage);
    EXPECT_EQ(GameSettings::STAGE_BONUS(), c.name);
  }
}

TEST(GameSettingsTest, InitResetsTheStagesToPlay) {
  // The singleton lives on a game object, so an engine with a scene has to exist before instance()
  // is called.
  eng::Engine engine;
  engine.CreateScene("Test");
  GameSettings* settings = GameSettings::instance();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->gameObject()->name(), "Singleton GameSettings");
  settings->SetStageNo(33);
  EXPECT_EQ(GameSettings::STAGE_NO(), 33);
  GameSettings::BONUS_STAGE_NO(4);
  // All three values are moved off their defaults first, or the reset would prove nothing.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_31);
  settings->InitGameSettings();
  EXPECT_EQ(GameSettings::STAGE_NO(), 1);
  EXPECT_EQ(GameSettings::BONUS_STAGE_NO(), 1);
  EXPECT_EQ(GameSettings::SPECIAL_eNO(), GameSettings::eSpecial::Stage_11);
  EXPECT_EQ(static_cast<int>(GameSettings::eSpecial::Stage_21), 21);
}

}  // namespace
}  // namespace tav
