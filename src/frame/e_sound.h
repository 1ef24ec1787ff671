#pragma once

#include <array>
#include <string_view>

#include "platform/core/fields.h"

namespace tav {

// Sound effect ids; each is also the index of its clip in SoundManager::audioClips, whose clip
// names are these member names. 7, 8 and 15 are free. From 24 on they are the level stage's
// own answers to hits, rescues, stars and a captive's death.
enum class eSound : int {
  UI_CLICK = 0,
  UI_SUCCESS = 1,
  UI_CONTINUE = 2,
  UI_PERFECT = 3,
  UI_SPECIAL_RESULT = 4,
  UI_READY = 5,
  UI_START = 6,
  ENV_WIND_LOOP = 9,
  ENV_BIRD_LOOP = 10,
  ENV_BIRD_DEAD = 11,
  ENV_SHEEP_HIT = 12,
  ENV_COW_HIT = 13,
  ENV_WATER_SPLASH = 14,
  EXPLODE = 16,
  ARROW_SHOT = 17,
  ARROW_ROPE = 18,
  ARROW_TELEPORT = 19,
  ARROW_FRUIT = 20,
  ARROW_DEFAULT = 21,
  BOW_PULLBACK = 22,
  BOW_PULLBACK_2SEC = 23,
  ARROW_WOOD = 24,
  ARROW_STONE = 25,
  ARROW_CREATURE = 26,
  LEVEL_RESCUE = 27,
  LEVEL_STAR = 28,
  LEVEL_STAR_LAST = 29,
  LEVEL_DEATH = 30,
};

}  // namespace tav

// Stage data may name the ids ("ARROW_SHOT") as well as number them; free values are "".
template <>
struct eng::EnumNames<tav::eSound> {
  static constexpr std::string_view names[] = {"UI_CLICK",
                                               "UI_SUCCESS",
                                               "UI_CONTINUE",
                                               "UI_PERFECT",
                                               "UI_SPECIAL_RESULT",
                                               "UI_READY",
                                               "UI_START",
                                               "",
                                               "",
                                               "ENV_WIND_LOOP",
                                               "ENV_BIRD_LOOP",
                                               "ENV_BIRD_DEAD",
                                               "ENV_SHEEP_HIT",
                                               "ENV_COW_HIT",
                                               "ENV_WATER_SPLASH",
                                               "",
                                               "EXPLODE",
                                               "ARROW_SHOT",
                                               "ARROW_ROPE",
                                               "ARROW_TELEPORT",
                                               "ARROW_FRUIT",
                                               "ARROW_DEFAULT",
                                               "BOW_PULLBACK",
                                               "BOW_PULLBACK_2SEC",
                                               "ARROW_WOOD",
                                               "ARROW_STONE",
                                               "ARROW_CREATURE",
                                               "LEVEL_RESCUE",
                                               "LEVEL_STAR",
                                               "LEVEL_STAR_LAST",
                                               "LEVEL_DEATH"};
};
