/*
 * Ties each clip name to its version, its kind and the function that renders it. Reading the table
 * renders nothing: a caller walks the span and calls `render` on the entries it wants, and each
 * call hands back a PcmBuffer by value.
 */
#include "platform/audio/synth/recipes.h"

namespace eng::synth {

std::span<const Recipe> recipes() {
  using K = ClipKind;
  // Static, because the returned span only points at the rows and would dangle if they lived on
  // the stack. The effects follow the order of their sound ids, so a row put in or moved among
  // them shifts the position of those after it.
  static constexpr Recipe kRecipes[] = {
      {"UI_CLICK", 1, K::Effect, recipe::uiClick},
      {"UI_SUCCESS", 1, K::Effect, recipe::uiSuccess},
      {"UI_CONTINUE", 1, K::Effect, recipe::uiContinue},
      {"UI_PERFECT", 1, K::Effect, recipe::uiPerfect},
      {"UI_SPECIAL_RESULT", 1, K::Effect, recipe::uiSpecialResult},
      {"UI_READY", 1, K::Effect, recipe::uiReady},
      {"UI_START", 1, K::Effect, recipe::uiStart},
      {"ENV_WIND_LOOP", 1, K::Loop, recipe::windLoop},
      {"ENV_BIRD_LOOP", 1, K::Loop, recipe::birdLoop},
      {"ENV_BIRD_DEAD", 1, K::Effect, recipe::birdDead},
      {"ENV_SHEEP_HIT", 1, K::Effect, recipe::sheepHit},
      {"ENV_COW_HIT", 1, K::Effect, recipe::cowHit},
      {"ENV_WATER_SPLASH", 1, K::Effect, recipe::waterSplash},
      {"EXPLODE", 1, K::Effect, recipe::explode},
      {"ARROW_SHOT", 1, K::Effect, recipe::arrowShot},
      {"ARROW_ROPE", 1, K::Effect, recipe::arrowRope},
      {"ARROW_TELEPORT", 1, K::Effect, recipe::arrowTeleport},
      {"ARROW_FRUIT", 1, K::Effect, recipe::arrowFruit},
      {"ARROW_DEFAULT", 1, K::Effect, recipe::arrowDefault},
      {"BOW_PULLBACK", 1, K::Effect, recipe::bowPullback},
      {"BOW_PULLBACK_2SEC", 1, K::Effect, recipe::bowPullback2Sec},
      {"ARROW_WOOD", 1, K::Effect, recipe::arrowWood},
      {"ARROW_STONE", 1, K::Effect, recipe::arrowStone},
      {"ARROW_CREATURE", 1, K::Effect, recipe::arrowCreature},
      {"LEVEL_RESCUE", 1, K::Effect, recipe::levelRescue},
      {"LEVEL_STAR", 1, K::Effect, recipe::levelStar},
      {"LEVEL_STAR_LAST", 1, K::Effect, recipe::levelStarLast},
      {"LEVEL_DEATH", 1, K::Effect, recipe::levelDeath},
      {"Cry_1", 1, K::Effect, recipe::cryOuch},
      {"Cry_2", 1, K::Effect, recipe::cryOhNo},
      {"Cry_3", 1, K::Effect, recipe::cryEek},
      {"Bgm_Level", 1, K::Music, recipe::bgmLevel},
      {"Bgm_Bonus", 1, K::Music, recipe::bgmBonus},
      {"Bgm_Special", 1, K::Music, recipe::bgmSpecial},
  };
  // The span takes its length from the array, so a new row needs no count changed here.
  return kRecipes;
}

}  // namespace eng::synth
