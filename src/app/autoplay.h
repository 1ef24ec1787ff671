#pragma once
// The stage solver behind --autoplay and tools/solver: it tries shots on the real stage in a
// headless run, feeding each its input through the normal input path. The run is held at the
// moment before a shot and forked for every candidate, so no trial replays the start-up or the
// earlier shots; the sequence found is played once more afresh before it counts as a win.
// Shots that free nobody but change the stage (the bow teleported, a launcher fired, crates or
// dynamite blown, a helper set off, a bird shot down) are kept when the search goes on to a win.
//
//   auto result = tav::app::SolveStage(1);
//   if (result.won) std::cout << tav::app::FormatInputScript(result.script);
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"

namespace tav::app {

/// A trial run's own data folder, removed with the object; the player's progress (prefs.db) can
/// be copied in so that a trial plays with the player's bow.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
  void SeedFrom(const std::filesystem::path& dataDir) const;

 private:
  std::filesystem::path m_path;
};

/// One shot in the bow's own terms: the bow turns to `angleDeg` (0 along +x, counter-clockwise)
/// and draws `draw` (0 … 0.6; a release fires from 0.1, with full force from 0.5).
struct Shot {
  float angleDeg = 0;
  float draw = 0;
};

struct SolverOptions {
  // The coarse grid: every angle from minAngle to maxAngle in angleStep, at every draw.
  float minAngle = -30, maxAngle = 75, angleStep = 5;
  std::vector<float> draws = {0.5f, 0.35f, 0.22f};
  // When no shot of the coarse grid frees a captive: a finer grid, first within one coarse step
  // of the `refineSeeds` coarse shots that came nearest to a rope, then over the whole range.
  float refineAngleStep = 1.5f;
  std::vector<float> refineDraws = {0.5f, 0.44f, 0.38f, 0.32f, 0.26f, 0.2f, 0.15f};
  int refineSeeds = 4;
  // Shots that free nobody but change the stage (see the solver) searched on from one state,
  // and a cap on the trial runs of one solve.
  int changeBranches = 3;
  int maxSimulations = 3000;
  // Play out the rest of the coarse grid where a shot of it wins, for the winning share (costs
  // at most one grid of trials); without it the last step's figure counts only up to the win.
  bool measureWinningShare = false;
  // Where the drag starts, in reference pixels (1280 × 720, origin top left): clear of the
  // level game's buttons.
  float pressX = 700, pressY = 300;
  // Draw per unit of normalised drag; the solver reads the stage's bow and sets it.
  float dragToDraw = 4.5f;
  // A shot is over once its arrows stopped and the stage is still, at the latest this much
  // later, or at the cap.
  double settleSeconds = 0.6, shotCapSeconds = 6;
  // Seconds to wait for play to start.
  double startCapSeconds = 15;
  // The player's progress to play with (prefs.db is copied into every trial run); empty: a
  // new player.
  std::filesystem::path seedDataDir;
};

/// The winning share at one step of a solution: of the `tried` shots of the coarse grid fired
/// from where the solution's earlier shots left the stage, `winning` did what the solution's
/// own shot did there (won the stage; freed at least as many captives; or, for a set-up shot,
/// changed the stage the same way and freed nobody). A solution's shot that is not on the
/// coarse grid (the finer search found it) counts as one more tried shot, a winning one.
struct StepFigure {
  int tried = 0;
  int winning = 0;
};

struct SolveResult {
  int stage = 0;
  bool won = false;
  std::string message;      // why not, when not won
  int arrowsAllowed = 0;    // the stage's arrows
  int captives = 0;         // captives to free
  std::vector<Shot> shots;  // the fewest found; shots.size() is the arrows needed
  std::vector<ScriptEvent> script;
  double playStartsAt = 0;        // game seconds at which the stage first takes input
  int simulations = 0;            // trial runs made
  std::vector<StepFigure> steps;  // one per shot of `shots`

  /// The difficulty figure: winning shots over tried shots, summed over the steps (0 … 1).
  [[nodiscard]] double winningShare() const;
};

[[nodiscard]] SolveResult SolveStage(int stage, const SolverOptions& options = {});

/// Loads every picture and sound into this process's caches, once: the solver's forked trials
/// then find them there instead of each loading them again. SolveStage calls it; a program that
/// forks workers calls it before it does.
void WarmCaches();

/// Runs `work` in a forked copy of this process, as the solver runs a trial, and answers what
/// it returned; nothing when the copy died. The copy leaves out the libraries that only other
/// libraries load (fork and exit then cost about half); a lean copy that dies is run again as a
/// full one, and the process forks full copies from then on.
[[nodiscard]] std::optional<std::string> RunTrialCopy(const std::function<std::string()>& work);

/// Press, drag and release for one shot, pressed at the first frame from `pressAt` on.
[[nodiscard]] std::vector<ScriptEvent> ShotEvents(const Shot& shot, double pressAt, const SolverOptions& options);

/// The script text ParseInputScript reads back to the same events.
[[nodiscard]] std::string FormatInputScript(const std::vector<ScriptEvent>& events);

/// Stage numbers of every "Lv N" scene under the resource folders, ascending.
[[nodiscard]] std::vector<int> StageScenes();

}  // namespace tav::app
