#pragma once
// The shot search of the special games, behind --autoplay with a special game's scene: like the
// stage solver it tries shots on the real scene in fresh headless runs, fed through the normal
// input path as a player would give them (press on the pad, drag up or down, hold, release),
// and keeps the best. Each game says how a shot scores through a scorer read inside the trial
// run once the shot's arrow has stopped.
//
//   SpecialScorer paper = [](float stop) { ... return shot score; };
//   SpecialPlan plan = PlanSpecialGame("SpecialGame1_1", paper, 900);
//   if (plan.found) std::cout << FormatInputScript(plan.script);
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace tav::app {

/// One shot in the player's terms: press on the pad, drag `drag` reference pixels up (negative:
/// down; a whole screen height turns the bow 30°), hold `hold` seconds in all, release.
struct SpecialShot {
  float drag = 0;
  double hold = 0.1;
};

struct SpecialSearchOptions {
  float minDrag = -240, maxDrag = 240, dragStep = 12;
  // Around the best coarse shots, every `refineStep` pixels within one coarse step.
  float refineStep = 1;
  int refineSeeds = 3;
  std::vector<double> holds = {0.1};  // a gauge game searches hold times too
  float pressX = 640, pressY = 470;   // clear of every button of the special games
  double startCapSeconds = 15, shotCapSeconds = 10;
  std::optional<uint64_t> seed;       // the real run must use the trials' seed
  std::filesystem::path seedDataDir;  // the player's progress to start from; empty: a new player
};

/// A shot's score, read in the trial run when its arrow stops (the stop value of the arrow);
/// higher is better.
using SpecialScorer = std::function<double(float stopValue)>;

struct SpecialPlan {
  bool found = false;  // every shot reached the goal
  std::string message;
  std::vector<SpecialShot> shots;
  std::vector<double> scores;
  std::vector<ScriptEvent> script;
  int simulations = 0;
};

/// The press, drag and release of one shot, pressed at the first frame from `pressAt` on.
[[nodiscard]] std::vector<ScriptEvent> SpecialShotEvents(const SpecialShot& shot, double pressAt,
                                                         const SpecialSearchOptions& options);

/// Plans every arrow of a game in turn: each shot is searched on the scene as the earlier shots
/// left it (a repeat of the last input is tried first), best score first. `goal` is the score
/// each shot should reach; the plan says whether all did.
[[nodiscard]] SpecialPlan PlanSpecialGame(const std::string& scene, const SpecialScorer& scorer, double goal,
                                          const SpecialSearchOptions& options = {});

/// The scorer of a scene, or empty when the scene is no special game the search knows.
[[nodiscard]] SpecialScorer SpecialScorerFor(const std::string& scene);
/// The goal per shot of a scene's scorer (9.00 on the paper target, 90.0 on the distance shot).
[[nodiscard]] double SpecialGoalFor(const std::string& scene);
/// The search's grid for a scene: the defaults, or for the distance shot hold times about the
/// gauge's full power and drags that raise the bow from its first 23° to the long throws.
[[nodiscard]] SpecialSearchOptions SpecialSearchFor(const std::string& scene);

}  // namespace tav::app
