// tavrin_solver: finds shots that win level stages and prints them as input scripts for
// `tavrin --input`, with the fewest arrows found, for stage design. Stages are solved side by
// side in worker processes, one per core this process may use unless --jobs says otherwise.
//
//   tavrin_solver [--stage N]... [--data-dir DIR] [--jobs N] [--share]
//   tavrin_solver --table FILE.md --plot FILE.svg [--jobs N]
//
// --share also measures each stage's winning share (see SolveResult::winningShare); --table
// and --plot solve every "Lv N" stage with it and write the stage table into FILE.md (between
// its markers) and the plot of difficulty along the stages into FILE.svg.
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "platform/core/log.h"
#include "stage_table.h"

namespace {

using nlohmann::json;

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
}

json Solve(int stage, const tav::app::SolverOptions& so) {
  const auto t0 = std::chrono::steady_clock::now();
  const tav::app::SolveResult r = tav::app::SolveStage(stage, so);
  json out = {{"stage", stage},
              {"won", r.won},
              {"message", r.message},
              {"allowed", r.arrowsAllowed},
              {"captives", r.captives},
              {"simulations", r.simulations},
              {"seconds", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()},
              {"script", tav::app::FormatInputScript(r.script)}};
  json shots = json::array();
  for (const tav::app::Shot& s : r.shots) shots.push_back({s.angleDeg, s.draw});
  out["shots"] = shots;
  int tried = 0, winning = 0;
  for (const tav::app::StepFigure& f : r.steps) tried += f.tried, winning += f.winning;
  out["tried"] = tried;
  out["winning"] = winning;
  return out;
}

// Solves every stage in up to `jobs` worker processes at once; answers in stage order.
std::vector<json> SolveAll(const std::vector<int>& stages, const tav::app::SolverOptions& so, int jobs) {
  tav::app::WarmCaches();  // once, before the workers fork, so that none loads them again
  char pattern[] = "/tmp/tavrin-solver-run.XXXXXX";
  const char* work = ::mkdtemp(pattern);
  std::vector<json> results(stages.size());
  if (!work) {
    for (size_t i = 0; i < stages.size(); ++i) results[i] = Solve(stages[i], so);
    return results;
  }
  const auto fileOf = [&](size_t i) { return std::string(work) + "/" + std::to_string(i) + ".json"; };
  std::map<pid_t, size_t> running;
  size_t next = 0;
  std::fflush(nullptr);
  while (next < stages.size() || !running.empty()) {
    while (next < stages.size() && static_cast<int>(running.size()) < jobs) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        std::ofstream(fileOf(next)) << Solve(stages[next], so).dump();
        std::fflush(nullptr);
        ::_exit(0);
      }
      if (pid < 0) {
        results[next] = Solve(stages[next], so);
      } else {
        running[pid] = next;
      }
      ++next;
    }
    if (running.empty()) continue;
    int status = 0;
    const pid_t done = ::wait(&status);
    if (done < 0) break;
    const auto it = running.find(done);
    if (it == running.end()) continue;
    const size_t i = it->second;
    running.erase(it);
    std::ifstream in(fileOf(i));
    results[i] = json::parse(in, nullptr, false);
    if (results[i].is_discarded())
      results[i] = {{"stage", stages[i]}, {"won", false},   {"message", "its worker process died"},
                    {"simulations", 0},   {"seconds", 0.0}, {"allowed", 0},
                    {"captives", 0},      {"tried", 0},     {"winning", 0}};
    std::remove(fileOf(i).c_str());
  }
  ::rmdir(work);
  return results;
}

int Usage(bool asked) {
  std::fprintf(asked ? stdout : stderr,
               "usage: tavrin_solver [--stage N]... [--data-dir DIR] [--jobs N] [--share]\n"
               "       tavrin_solver --table FILE.md --plot FILE.svg [--jobs N]\n");
  return asked ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Every forked trial would resolve the lazily bound library calls it makes afresh, each
  // resolution copying a page of the tables; bound once at start they are shared by all.
  if (!std::getenv("LD_BIND_NOW")) {
    ::setenv("LD_BIND_NOW", "1", 1);
    ::execv("/proc/self/exe", argv);  // on failure, go on lazily bound
  }
  std::vector<int> stages;
  tav::app::SolverOptions so;
  int jobs = UsableCores();
  std::string tableFile, plotFile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto number = [&](long lo, long hi, long& n) {
      char* end = nullptr;
      n = std::strtol(argv[++i], &end, 10);
      return *end == '\0' && n >= lo && n <= hi;
    };
    long n = 0;
    if (a == "--stage" && i + 1 < argc) {
      if (!number(1, 90, n)) {
        std::fprintf(stderr, "tavrin_solver: --stage needs a stage number from 1 to 90\n");
        return 2;
      }
      stages.push_back(static_cast<int>(n));
    } else if (a == "--jobs" && i + 1 < argc) {
      if (!number(1, 256, n)) {
        std::fprintf(stderr, "tavrin_solver: --jobs needs a number from 1 to 256\n");
        return 2;
      }
      jobs = static_cast<int>(n);
    } else if (a == "--data-dir" && i + 1 < argc) {
      so.seedDataDir = argv[++i];
    } else if (a == "--share") {
      so.measureWinningShare = true;
    } else if (a == "--table" && i + 1 < argc) {
      tableFile = argv[++i];
    } else if (a == "--plot" && i + 1 < argc) {
      plotFile = argv[++i];
    } else {
      return Usage(a == "--help");
    }
  }
  const bool table = !tableFile.empty() || !plotFile.empty();
  if (table && (tableFile.empty() || plotFile.empty() || !stages.empty())) {
    std::fprintf(stderr, "tavrin_solver: --table and --plot go together, over every stage (no --stage)\n");
    return 2;
  }
  if (table) so.measureWinningShare = true;
  if (stages.empty()) stages = tav::app::StageScenes();
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::log::SetConsole(false);

  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<json> results = SolveAll(stages, so, jobs);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int unsolved = 0;
  std::vector<tav::tools::StageRow> rows;
  for (const json& r : results) {
    const int stage = r.at("stage");
    const double secs = r.at("seconds");
    if (!r.at("won").get<bool>()) {
      ++unsolved;
      std::printf("# stage %d: NOT WON (%s); %d trial runs, %.1f s\n", stage,
                  r.at("message").get<std::string>().c_str(), r.at("simulations").get<int>(), secs);
    } else {
      std::printf("# stage %d: won with %zu of %d arrows (fewest found); %d trial runs, %.1f s", stage,
                  r.at("shots").size(), r.at("allowed").get<int>(), r.at("simulations").get<int>(), secs);
      if (so.measureWinningShare)
        std::printf("; winning share %d of %d", r.at("winning").get<int>(), r.at("tried").get<int>());
      std::printf("\n");
      for (const json& s : r.at("shots"))
        std::printf("#   shot: angle %.1f deg, draw %.2f\n", s.at(0).get<double>(), s.at(1).get<double>());
      std::fputs(r.at("script").get<std::string>().c_str(), stdout);
    }
    tav::tools::StageRow row;
    row.stage = stage;
    row.won = r.at("won");
    row.fewestArrows = row.won ? static_cast<int>(r.at("shots").size()) : 0;
    row.tried = r.at("tried");
    row.winning = r.at("winning");
    rows.push_back(row);
  }
  std::printf("# %zu stages, %d not won; %.1f s with %d worker process(es)\n", results.size(), unsolved, wall, jobs);
  if (table) {
    std::string error;
    if (!tav::tools::WriteStageTable(tableFile, rows, &error) ||
        !tav::tools::WriteDifficultyPlot(plotFile, rows, &error)) {
      std::fprintf(stderr, "tavrin_solver: %s\n", error.c_str());
      return 1;
    }
  }
  return unsolved == 0 ? 0 : 1;
}
