// The stage solver, --stage and --autoplay.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/single_threaded.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/autoplay.h"
#include "base/game_settings.h"
#include "level/level_game.h"
#include "platform/core/resources.h"
#include "support/harness.h"

#include <nlohmann/json.hpp>

namespace {

std::optional<tav::app::Options> Parse(std::vector<std::string> args, std::string* error) {
  args.insert(args.begin(), "tavrin");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return tav::app::ParseOptions(static_cast<int>(argv.size()), argv.data(), error);
}

// Trial copies leave out the libraries that only other libraries load: zlib comes in through
// the image and network libraries. Work that needs one anyway must still get its answer.
TEST(StageSolverTest, ATrialCopyThatNeedsALeftOutLibraryIsRunAgainInFull) {
  if (!__libc_single_threaded) GTEST_SKIP() << "trial copies are lean only in a single-threaded process";
  void* zlib = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(zlib, nullptr) << "zlib is not loaded here: take another library that only libraries load";
  const auto zlibVersion = reinterpret_cast<const char* (*)()>(::dlsym(zlib, "zlibVersion"));
  ASSERT_NE(zlibVersion, nullptr);
  const auto mappings = [] {
    std::ifstream in("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return std::to_string(n);
  };

  const auto lean = tav::app::RunTrialCopy(mappings);
  ASSERT_TRUE(lean);
  const int here = std::stoi(mappings());
  EXPECT_LT(std::stoi(*lean), here * 3 / 4) << "the copy kept nearly every mapping of this process";

  const auto answer = tav::app::RunTrialCopy([&] { return std::string(zlibVersion()); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, zlibVersion());
  const auto after = tav::app::RunTrialCopy(mappings);
  ASSERT_TRUE(after);
  EXPECT_GT(std::stoi(*after), std::stoi(*lean)) << "after a lean copy died, copies are full";

  EXPECT_FALSE(tav::app::RunTrialCopy([]() -> std::string { std::_Exit(3); })) << "a copy that dies answers nothing";
  ::dlclose(zlib);
}

// Runs of the real program.

struct RunResult {
  int status = -1;
  std::string out;
};

/// stdout is kept; stderr goes to `errFile` (a log of the run), or away.
RunResult RunTavrin(const std::string& args, const std::string& errFile = "/dev/null") {
  RunResult r;
  const std::string cmd = std::string(TAVRIN_BINARY) + " " + args + " 2>'" + errFile + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) r.out.append(buf.data(), n);
  const int rc = pclose(p);
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return r;
}

// One row of `prefs get KEY`: key, type, value and tag status.
std::vector<std::string> PrefsRow(const std::filesystem::path& dir, const std::string& key) {
  const RunResult r = RunTavrin("--data-dir " + dir.string() + " prefs get " + key);
  std::istringstream in(r.out);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST(StageOptionTest, TakesStagesInRangeAndAutoplayOnlyForTheLevelGame) {
  std::string error;
  auto ok = Parse({"--stage", "90", "--scene", "LevelGame", "--autoplay"}, &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ok->stage, 90);
  EXPECT_TRUE(ok->autoplay);

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{{{"--stage", "0"}, "from 1 to 90"},
                                         {{"--stage", "91"}, "from 1 to 90"},
                                         {{"--stage", "2x"}, "not '2x'"},
                                         {{"--stage"}, "needs a value"},
                                         {{"--autoplay"}, "--scene LevelGame"},
                                         {{"--scene", "Lobby", "--autoplay"}, "--scene LevelGame"},
                                         {{"--scene", "LevelGame", "--autoplay", "--input", "a.txt"}, "--input"}}) {
    error.clear();
    EXPECT_FALSE(Parse(c.args, &error)) << c.args.front();
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// The start-up resets the stage to 1 when Global wakes; the asked stage must survive that and
// be the one the level game opens.
TEST(StageOptionTest, TheLevelGameOpensTheAskedStageAfterTheStartUp) {
  tav::test::TempDir dir;
  tav::app::Options o;
  o.headless = true;
  o.dataDir = dir.path();
  o.scene = tav::app::kLevelScene;
  o.stage = 7;
  tav::app::Runtime rt(o);
  ASSERT_TRUE(rt.Start(std::nullopt));
  bool sawLevelGame = false;
  for (int i = 0; i < 240 && !sawLevelGame; ++i) {
    rt.Frame();
    sawLevelGame = tav::LevelGame::existing() != nullptr;
  }
  ASSERT_TRUE(sawLevelGame);
  rt.Frame();
  EXPECT_EQ(tav::GameSettings::STAGE_NO(), 7);
  EXPECT_EQ(tav::GameSettings::STAGE_NAME(), "Lv 7");
  rt.Shutdown();
}

// The solver's own runs (headless, scratch data) start no thread: its trial copies are lean
// only in a single-threaded process, and a stray thread doubles its time without a word.
TEST(StageSolverTest, AHeadlessScratchRunStaysSingleThreaded) {
  ASSERT_TRUE(__libc_single_threaded) << "this test process runs threads already";
  tav::test::TempDir dir;
  tav::app::Options o;
  o.headless = true;
  o.dataDir = dir.path();
  o.scratchData = true;
  o.scene = tav::app::kLevelScene;
  o.stage = 18;
  tav::app::Runtime rt(o);
  ASSERT_TRUE(rt.Start(std::nullopt));
  for (int i = 0; i < 240; ++i) rt.Frame();
  ASSERT_NE(tav::LevelGame::existing(), nullptr);
  EXPECT_TRUE(__libc_single_threaded) << "the start-up or the stage started a thread";
  rt.Shutdown();
}

TEST(StageSolverTest, TheScriptOfAShotReadsBackAndDragsTheBowsWay) {
  tav::app::SolverOptions so;
  const auto events = tav::app::ShotEvents({30, 0.45f}, 1.0, so);
  ASSERT_EQ(events.size(), 3u);
  std::string error;
  auto back = tav::app::ParseInputScript(tav::app::FormatInputScript(events), "solver", &error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ((*back)[i].kind, events[i].kind);
    // Printed times stay inside the same frame.
    EXPECT_EQ(static_cast<int>((*back)[i].time * 60), static_cast<int>(events[i].time * 60));
    EXPECT_NEAR((*back)[i].x, events[i].x, 0.01);
  }
  EXPECT_GE(events[0].time, 1.0);
  // Aiming up and to the right means dragging down and to the left of the press (y down).
  EXPECT_LT(events[1].x, so.pressX);
  EXPECT_GT(events[1].y, so.pressY);
  // In normalised screen terms the drag is draw / 4.5 long.
  const float nx = (so.pressX - events[1].x) / 1280.0f, ny = (events[1].y - so.pressY) / 720.0f;
  EXPECT_NEAR(std::hypot(nx, ny) * so.dragToDraw, 0.45f, 1e-4);
  EXPECT_NEAR(std::atan2(ny, nx) * 180 / 3.14159265f, 30, 1e-3);
}

// Stages made for the test in a copy of the resources: the shipped stage 1 with its captive
// moved or a second one added.
class MadeStageTest : public ::testing::Test {
 protected:
  MadeStageTest() : m_oldRoot(eng::Resources::Root()) {
    std::filesystem::copy(m_oldRoot, m_res.path(), std::filesystem::copy_options::recursive);
    eng::Resources::SetRoot(m_res.path());
  }
  ~MadeStageTest() override { eng::Resources::SetRoot(m_oldRoot); }

  /// "Lv `stage`": stage 1 with `captives` at those positions, `saveCnt` to free.
  void MakeStage(int stage, const std::vector<std::array<float, 2>>& captives, int saveCnt) {
    std::ifstream in(m_res.path() / "scenes" / "Lv 1.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    nlohmann::json& data = scene["objects"][0];
    data["components"][0]["nStageNo"] = stage;
    data["components"][0]["nSaveCnt"] = saveCnt;
    nlohmann::json kids = nlohmann::json::array();
    for (auto& kid : data["children"])
      if (kid.value("template", "") != "Captive") kids.push_back(kid);
    for (size_t i = 0; i < captives.size(); ++i)
      kids.push_back({{"template", "Captive"},
                      {"name", "Captive_" + std::to_string(i + 1)},
                      {"position", {captives[i][0], captives[i][1]}}});
    data["children"] = kids;
    std::ofstream(m_res.path() / "scenes" / ("Lv " + std::to_string(stage) + ".json")) << scene.dump(1);
  }

  void RemoveStage(int stage) {
    std::filesystem::remove(m_res.path() / "scenes" / ("Lv " + std::to_string(stage) + ".json"));
  }

 private:
  std::filesystem::path m_oldRoot;
  tav::test::TempDir m_res;
};

TEST_F(MadeStageTest, AStageThatDoesNotExistIsNotWon) {
  RemoveStage(89);
  tav::test::TempDir seed;
  tav::app::SolverOptions so;
  so.startCapSeconds = 3;
  so.seedDataDir = seed.path();
  const auto r = tav::app::SolveStage(89, so);
  EXPECT_FALSE(r.won);
  EXPECT_TRUE(r.script.empty());
  EXPECT_NE(r.message.find("stage 89"), std::string::npos) << r.message;
}

TEST_F(MadeStageTest, CaptivesOnBothSidesOfTheBowTakeTwoShots) {
  // No arrow flies both left and right of the bow.
  MakeStage(87, {{4.1f, 0.25f}, {-8.0f, 0.25f}}, 2);
  tav::app::SolverOptions so;
  so.maxAngle = 180, so.angleStep = 6, so.draws = {0.5f, 0.3f};
  const auto r = tav::app::SolveStage(87, so);
  ASSERT_TRUE(r.won) << r.message;
  EXPECT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.captives, 2);
  // The second press waits for the bow's reload after the first release.
  ASSERT_EQ(r.script.size(), 6u);
  EXPECT_GE(r.script[3].time - r.script[2].time, 1.0);
}

// The difficulty figure: the whole coarse grid is played at the winning step, and the share
// counts its winners.
TEST_F(MadeStageTest, TheWinningShareCountsTheWholeGridAtTheWinningStep) {
  MakeStage(86, {{4.1f, 0.25f}}, 1);
  tav::app::SolverOptions so;
  so.minAngle = -10, so.maxAngle = 50, so.angleStep = 5, so.draws = {0.5f, 0.3f};
  so.measureWinningShare = true;
  const auto r = tav::app::SolveStage(86, so);
  ASSERT_TRUE(r.won) << r.message;
  ASSERT_EQ(r.steps.size(), r.shots.size());
  ASSERT_EQ(r.shots.size(), 1u);
  const int grid = 13 * 2;
  EXPECT_EQ(r.steps[0].tried, grid);
  EXPECT_GE(r.steps[0].winning, 1);
  EXPECT_LT(r.steps[0].winning, grid);  // most of a 60° fan misses one captive
  EXPECT_DOUBLE_EQ(r.winningShare(), static_cast<double>(r.steps[0].winning) / grid);
  // The probe, the grid played out and the fresh replay of the script.
  EXPECT_EQ(r.simulations, 1 + grid + 1);
}

TEST_F(MadeStageTest, ACaptiveOutOfReachIsReportedAsNotWon) {
  MakeStage(88, {{4.1f, 60.0f}}, 1);
  tav::app::SolverOptions so;
  so.minAngle = 0, so.maxAngle = 60, so.angleStep = 30, so.draws = {0.5f};
  so.refineAngleStep = 30, so.refineDraws = {0.3f};
  const auto r = tav::app::SolveStage(88, so);
  EXPECT_FALSE(r.won);
  EXPECT_TRUE(r.shots.empty());
  EXPECT_NE(r.message.find("no shot"), std::string::npos) << r.message;
  EXPECT_EQ(r.simulations, 1 + 3 + 3);  // the first look, the coarse pass, the finer pass
}

// Runs `jobs` real-program runs a few at a time: they are independent processes, and a
// sanitizer build is slow.
void RunAtOnce(size_t count, const std::function<void(size_t)>& job) {
  constexpr size_t kAtOnce = 6;
  std::atomic<size_t> next{0};
  std::vector<std::future<void>> workers;
  for (size_t w = 0; w < std::min(kAtOnce, count); ++w)
    workers.push_back(std::async(std::launch::async, [&] {
      for (size_t i; (i = next++) < count;) job(i);
    }));
  for (auto& w : workers) w.get();
}

/// The lines of a run's log that the program itself wrote (its error messages).
std::string OwnErrors(const std::filesystem::path& errFile) {
  std::ifstream err(errFile);
  std::string line, why;
  while (std::getline(err, line))
    if (line.starts_with("tavrin:")) why += line + "\n";
  return why;
}

/// The stars stored for `stage` in a data folder: 1 … 3 with a tag that checks once it was won,
/// else 0.
int StoredStars(const std::filesystem::path& dir, int stage) {
  const auto row = PrefsRow(dir, "DB_USER_LEVEL_STAR_" + std::to_string(stage));
  if (row.size() != 5 || row[1] != "int" || row[3] != "tag" || row[4] != "ok") return 0;
  return std::stoi(row[2]);
}

int ArrowsOf(int stage) {
  std::ifstream in(eng::Resources::Root() / "scenes" / ("Lv " + std::to_string(stage) + ".json"));
  const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
  int arrows = -1;
  const std::function<void(const nlohmann::json&)> look = [&](const nlohmann::json& j) {
    if (j.is_object() && j.contains("nArrowCnt") && j["nArrowCnt"].is_number_integer())
      arrows = j["nArrowCnt"].get<int>();
    if (j.is_structured())
      for (const auto& kid : j) look(kid);
  };
  look(scene);
  return arrows;
}

// Every stage that ships must be winnable within its own arrows. Solving them all takes minutes,
// so the solver's winning scripts are kept as test data (scripts/solutions writes them) and
// each is played here by the real program through --input, as a new player; the stars stored
// afterwards say whether the stage was won. The same pass plays each stage with the script of
// the stage before it, which must not win: a stage that falls to the last one's shots adds
// nothing to the game.
TEST(AutoplayBinaryTest, EveryStageIsWonByItsCommittedScriptAndNotByTheOneBefore) {
  const std::vector<int> stages = tav::app::StageScenes();
  ASSERT_FALSE(stages.empty()) << "no \"Lv N\" scene under resources/scenes";
  const std::filesystem::path solutions = std::filesystem::path(TAVRIN_TEST_DATA) / "solutions";
  const auto scriptOf = [&](int stage) { return solutions / ("Lv " + std::to_string(stage) + ".txt"); };

  struct Play {
    int stage = 0;        // the stage played
    int scriptStage = 0;  // whose script
    std::vector<tav::app::ScriptEvent> script;
    RunResult run;
    int stars = 0;
  };
  std::vector<Play> plays;
  for (const int stage : stages) {
    for (const int from : {stage, stage - 1}) {
      if (from != stage && !std::binary_search(stages.begin(), stages.end(), from)) continue;
      std::ifstream in(scriptOf(from));
      if (!in) {
        if (from == stage)
          ADD_FAILURE() << "stage " << stage << " has no committed winning script " << scriptOf(stage)
                        << ": make it with `scripts/solutions " << stage << "` and commit it";
        continue;
      }
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      auto script = tav::app::ParseInputScript(text.str(), scriptOf(from).string(), &error);
      if (!script) {
        if (from == stage) ADD_FAILURE() << error;
        continue;
      }
      plays.push_back({stage, from, std::move(*script), {}, 0});
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(solutions)) {
    const std::string name = entry.path().filename().string();
    const bool known =
        std::any_of(stages.begin(), stages.end(), [&](int n) { return name == "Lv " + std::to_string(n) + ".txt"; });
    EXPECT_TRUE(known) << entry.path() << " is not the script of a shipped stage: remove it";
  }

  tav::test::TempDir dir;
  RunAtOnce(plays.size(), [&](size_t i) {
    Play& p = plays[i];
    const std::filesystem::path data = dir.path() / (std::to_string(p.stage) + "-" + std::to_string(p.scriptStage));
    // Long enough for the last arrow's flight and the success routine that stores the stars.
    const double seconds = (p.script.empty() ? 0 : p.script.back().time) + 10;
    p.run =
        RunTavrin("--headless --data-dir '" + data.string() + "' --scene LevelGame --stage " + std::to_string(p.stage) +
                      " --input '" + scriptOf(p.scriptStage).string() + "' --seconds " + std::to_string(seconds),
                  data.string() + ".err");
    p.stars = StoredStars(data, p.stage);
  });

  for (const Play& p : plays) {
    const std::string err =
        OwnErrors(dir.path() / (std::to_string(p.stage) + "-" + std::to_string(p.scriptStage) + ".err"));
    EXPECT_EQ(p.run.status, 0) << "stage " << p.stage << " with the script of stage " << p.scriptStage << ":\n" << err;
    if (p.scriptStage == p.stage) {
      const auto presses = std::count_if(p.script.begin(), p.script.end(),
                                         [](const auto& e) { return e.kind == tav::app::ScriptEvent::Kind::Press; });
      EXPECT_GE(presses, 1) << "stage " << p.stage;
      EXPECT_LE(presses, ArrowsOf(p.stage)) << "stage " << p.stage << " is won with more arrows than it gives";
      EXPECT_TRUE(p.stars >= 1 && p.stars <= 3)
          << "stage " << p.stage << " is not won by " << scriptOf(p.stage) << " (stars stored: " << p.stars
          << "); if the stage changed on purpose, make a new script with "
          << "`scripts/solutions " << p.stage << "` and commit it";
    } else {
      EXPECT_EQ(p.stars, 0) << "stage " << p.stage << " is won by the winning script of stage " << p.scriptStage
                            << ": make it ask for other shots";
    }
  }
}

// The solver itself, through the program's --autoplay, on the cheapest stages (in the sanitizer
// build) that still take it down its main roads: stage 1 falls to one shot of the first coarse
// grid; in stage 12 the shot only sets off a helper bowman, whose own arrows free the captive
// after the shot has stopped; stage 16 needs a set-up shot that frees nobody (the cannon blows
// the crates open), kept and searched on from. The teleport's road (the grid aimed back across
// the screen) is left to the tool run: its cheapest stage, 15, needs some 650 trial runs. The solver
// over every stage is tavrin_solver and bench/bench_solver.
TEST(AutoplayBinaryTest, SolvesAPlainStageAndStagesThatNeedASetUpShot) {
  const std::vector<int> stages = {1, 12, 16};
  tav::test::TempDir dir;
  std::vector<RunResult> runs(stages.size());
  RunAtOnce(stages.size(), [&](size_t i) {
    const std::string data = (dir.path() / std::to_string(stages[i])).string();
    runs[i] = RunTavrin("--headless --data-dir " + data + " --scene LevelGame --stage " + std::to_string(stages[i]) +
                            " --autoplay --seconds 0",
                        data + ".err");
  });
  for (size_t i = 0; i < stages.size(); ++i) {
    const int stage = stages[i];
    const RunResult& r = runs[i];
    int shownStage = 0, used = 0, allowed = 0;
    if (r.status != 0 || std::sscanf(r.out.c_str(), "# stage %d: %d of %d arrows", &shownStage, &used, &allowed) != 3) {
      ADD_FAILURE() << "stage " << stage << " cannot be won (exit " << r.status << "):\n"
                    << OwnErrors(dir.path() / (std::to_string(stage) + ".err")) << r.out;
      continue;
    }
    EXPECT_EQ(shownStage, stage);
    EXPECT_GE(used, 1) << "stage " << stage;
    EXPECT_LE(used, allowed) << "stage " << stage;
    std::string error;
    auto script = tav::app::ParseInputScript(r.out, "stdout", &error);
    ASSERT_TRUE(script) << error;
    EXPECT_EQ(script->size(), static_cast<size_t>(used) * 3) << "stage " << stage;
  }
}

TEST(AutoplayBinaryTest, WinsStageOneThroughTheInputPathAndSavesTheProgress) {
  tav::test::TempDir dir;
  const auto d = dir.path() / "data";
  EXPECT_EQ(RunTavrin("--headless --stage 0").status, 2);
  EXPECT_EQ(RunTavrin("--headless --autoplay").status, 2);

  const RunResult run =
      RunTavrin("--headless --data-dir " + d.string() + " --scene LevelGame --stage 1 --autoplay --seconds 60");
  ASSERT_EQ(run.status, 0) << run.out;
  // The script it played is printed and reads back as an input script.
  std::string error;
  auto script = tav::app::ParseInputScript(run.out, "stdout", &error);
  ASSERT_TRUE(script) << error << "\n" << run.out;
  ASSERT_FALSE(script->empty());
  EXPECT_EQ(script->front().kind, tav::app::ScriptEvent::Kind::Press);

  EXPECT_EQ(PrefsRow(d, "DB_USER_LEVEL"), (std::vector<std::string>{"DB_USER_LEVEL", "int", "2", "tag", "ok"}));
  // The stars and the best score of the stage, each with a tag that checks.
  for (const std::string key : {"DB_USER_LEVEL_STAR_1", "DB_USER_STAGE_SCORE_1"}) {
    const auto row = PrefsRow(d, key);
    ASSERT_EQ(row.size(), 5u) << key << ": " << ::testing::PrintToString(row);
    EXPECT_EQ(row[1], "int") << key;
    EXPECT_GT(std::stoi(row[2]), 0) << key;
    EXPECT_EQ(row[3] + " " + row[4], "tag ok") << key;
  }
  EXPECT_LE(std::stoi(PrefsRow(d, "DB_USER_LEVEL_STAR_1").at(2)), 3);
}

}  // namespace
