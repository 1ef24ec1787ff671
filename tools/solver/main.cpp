// tavrin_solver: finds shots that win level stages and prints them as input scripts for
// `tavrin --input`, with the fewest arrows found, for stage design.
//
//   tavrin_solver [--stage N]... [--data-dir DIR]    (no --stage: every "Lv N" scene)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "platform/core/log.h"

int main(int argc, char** argv) {
  std::vector<int> stages;
  tav::app::SolverOptions so;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stage" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || n < 1 || n > 90) {
        std::fprintf(stderr, "tavrin_solver: --stage needs a stage number from 1 to 90\n");
        return 2;
      }
      stages.push_back(static_cast<int>(n));
    } else if (a == "--data-dir" && i + 1 < argc) {
      so.seedDataDir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tavrin_solver [--stage N]... [--data-dir DIR]\n");
      return a == "--help" ? 0 : 2;
    }
  }
  if (stages.empty()) stages = tav::app::StageScenes();
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::log::SetConsole(false);
  int unsolved = 0;
  for (int stage : stages) {
    const auto t0 = std::chrono::steady_clock::now();
    const tav::app::SolveResult r = tav::app::SolveStage(stage, so);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.won) {
      ++unsolved;
      std::printf("# stage %d: NOT WON (%s); %d trial runs, %.1f s\n", stage, r.message.c_str(), r.simulations, secs);
      continue;
    }
    std::printf("# stage %d: won with %zu of %d arrows (fewest found); %d trial runs, %.1f s\n", stage, r.shots.size(),
                r.arrowsAllowed, r.simulations, secs);
    for (const tav::app::Shot& s : r.shots) std::printf("#   shot: angle %.1f deg, draw %.2f\n", s.angleDeg, s.draw);
    std::fputs(tav::app::FormatInputScript(r.script).c_str(), stdout);
  }
  return unsolved == 0 ? 0 : 1;
}
