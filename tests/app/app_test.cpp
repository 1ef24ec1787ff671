// The command line, input scripts, and repeatable headless runs of the real binary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "platform/core/resources.h"
#include "platform/input/input.h"
#include "support/harness.h"

namespace {

// Builds an argv whose pointers lead into `args`, taken by value so that the characters are
// writable and live until the parser returns. No null pointer closes the array, so the count alone
// marks its end.
std::optional<tav::app::Options> Parse(std::vector<std::string> args, std::string* err) {
  std::vector<char*> argv;
  static std::string prog = "tavrin";
  argv.push_back(prog.data());
  for (auto& a : args) argv.push_back(a.data());
  return tav::app::ParseOptions(static_cast<int>(argv.size()), argv.data(), err);
}

TEST(OptionsTest, ParsesEveryOption) {
  std::string err;
  auto o = Parse({"--headless", "--data-dir", "/tmp/d", "--scene", "Lobby", "--frames", "12", "--seconds", "2.5",
                  "--input", "in.txt", "--dump", "out.json", "--screenshot", "s.png", "--size", "1920x1080"},
                 &err);
  ASSERT_TRUE(o) << err;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->dataDir, "/tmp/d");
  EXPECT_EQ(o->scene, "Lobby");
  EXPECT_EQ(o->frames, 12u);
  EXPECT_DOUBLE_EQ(*o->seconds, 2.5);
  EXPECT_EQ(o->width, 1920);
  EXPECT_EQ(o->height, 1080);
}

TEST(OptionsTest, BadArgumentsSayWhat) {
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  };
  // Each message is searched for as a part of the error text, so words around it may change. "-1"
  // is a number, yet a negative duration has to be refused with the same message as text would be.
  for (const Case& c : std::vector<Case>{{{"--frames", "ten"}, "--frames needs a whole number"},
                                         {{"--seconds", "-1"}, "--seconds needs a number"},
                                         {{"--frames"}, "--frames needs a value"},
                                         {{"--size", "big"}, "--size needs WIDTHxHEIGHT"},
                                         {{"--bogus"}, "unknown option '--bogus'"}}) {
    std::string err;
    EXPECT_FALSE(Parse(c.args, &err));
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
  }
}

TEST(OptionsTest, SeedIsGivenFixedHeadlessAndFreshInAWindow) {
  std::string err;
  auto given = Parse({"--seed", "42"}, &err);
  ASSERT_TRUE(given) << err;
  EXPECT_EQ(tav::app::RunSeed(*given), 42u);
  EXPECT_FALSE(Parse({"--seed", "-3"}, &err));
  EXPECT_NE(err.find("--seed needs a whole number"), std::string::npos) << err;

  // With no seed given, the headless flag alone decides whether two calls agree.
  tav::app::Options headless;
  headless.headless = true;
  EXPECT_EQ(tav::app::RunSeed(headless), tav::app::RunSeed(headless)) << "headless runs repeat";
  const tav::app::Options window;
  EXPECT_NE(tav::app::RunSeed(window), tav::app::RunSeed(window)) << "each windowed launch plays differently";

  // The engine of a run draws from the run's seed.
  tav::test::TempDir dir;
  // The copy keeps seed 42 from the parsed options and adds a temporary data folder.
  tav::app::Options o = *given;
  o.headless = true;
  o.dataDir = dir.path();
  tav::app::Runtime rt(o);
  eng::Rng expected(42);
  // Comparing the first draw also means that building the runtime must not use up a number from
  // this generator.
  EXPECT_EQ(rt.engine().rng().Next(), expected.Next());
}

TEST(InputScriptTest, ParsesEventsAndNamesTheBadLine) {
  std::string err;
  // Seven lines give five events: the comment line and the blank one yield nothing, and the
  // trailing comment is cut off the move.
  auto ok = tav::app::ParseInputScript(
      "# a comment\n0.5 press 10 20\n0.6 move 11 21  # trailing\n\n0.7 release\n1 back\n2 quit\n", "s.txt", &err);
  ASSERT_TRUE(ok) << err;
  // Stops the test here on a wrong count, because the checks below index up to 4.
  ASSERT_EQ(ok->size(), 5u);
  EXPECT_EQ((*ok)[0].kind, tav::app::ScriptEvent::Kind::Press);
  EXPECT_FLOAT_EQ((*ok)[1].x, 11);
  EXPECT_EQ((*ok)[4].kind, tav::app::ScriptEvent::Kind::Quit);

  struct Case {
    const char* text;
    const char* expect;
  };
  for (const Case& c : std::vector<Case>{{"0.5 press 10\n", "s.txt:1: 'press' takes 2 values"},
                                         {"0.1 release\nsoon press 1 2\n", "s.txt:2: expected a time"},
                                         {"0.5 jump\n", "s.txt:1: unknown event 'jump'"},
                                         {"1 release\n0.5 release\n", "s.txt:2: times must not go backwards"},
                                         {"0.5 press a b\n", "s.txt:1: expected x and y"}}) {
    EXPECT_FALSE(tav::app::ParseInputScript(c.text, "s.txt", &err));
    EXPECT_NE(err.find(c.expect), std::string::npos) << err;
  }
}

// Runs the binary through the shell, with `env` in front as variable assignments for that one
// command, and returns its exit status. A run killed by a signal gives -1, or 128 plus the signal
// number when the shell reports it (139 for a segmentation fault), so a crash cannot pass for the
// 0, 1 or 2 expected below.
int RunTavrin(const std::string& args, const std::string& env = "") {
  const std::string cmd = env + " " + std::string(TAVRIN_BINARY) + " " + args + " >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST(BinaryTest, ExitStatusAndRepeatableDumps) {
  tav::test::TempDir dir;
  const auto d = dir.path();
  {
    // The unnamed streams are destroyed at the end of each statement, which flushes and closes the
    // files before the binary reads them.
    std::ofstream(d / "in.txt") << "0.1 press 640 360\n0.3 move 500 400\n0.5 release\n0.8 back\n";
    std::ofstream(d / "bad.txt") << "0.1 press 640\n";
  }
  EXPECT_EQ(RunTavrin("--help"), 0);
  EXPECT_EQ(RunTavrin("--frames x"), 2);
  EXPECT_EQ(RunTavrin("--headless --input " + (d / "bad.txt").string()), 2);
  // The arguments themselves are valid here, so the failure belongs to the run and gives 1 rather
  // than 2.
  EXPECT_EQ(RunTavrin("--headless --data-dir " + (d / "data").string() + " --scene NoSuchScene --frames 3"), 1);
  {
    // A scene file that exists but does not load is as much an error as a missing one.
    const auto res = d / "res";
    // Builds a stand-alone resource tree out of links. `scenes` is made as a real folder and its
    // entries are linked one by one; were the folder itself a link, Broken.json would be written
    // into the real resources.
    std::filesystem::create_directories(res / "scenes");
    for (const auto& entry : std::filesystem::directory_iterator(eng::Resources::Root()))
      if (entry.path().filename() != "scenes")
        std::filesystem::create_symlink(entry.path(), res / entry.path().filename());
    for (const auto& entry : std::filesystem::directory_iterator(eng::Resources::Root() / "scenes"))
      std::filesystem::create_symlink(entry.path(), res / "scenes" / entry.path().filename());
    // The text is well-formed JSON, so the error has to come from loading the scene's contents,
    // not from parsing.
    std::ofstream(res / "scenes" / "Broken.json") << R"({"objects": [{"name": "A", "bogus": 1}]})";
    // The variable is set for the child process only; this test process keeps its own resource
    // root.
    EXPECT_EQ(RunTavrin("--headless --data-dir " + (d / "data").string() + " --scene Broken --frames 30",
                        "TAVRIN_RESOURCES=" + res.string()),
              1);
  }
  // Both runs share one data folder, so whatever the first leaves there must not change the
  // second's dump either. The script's last event is at 0.8 s, well inside the 1.5 s run.
  const std::string common = "--headless --data-dir " + (d / "data").string() + " --seconds 1.5 --input " +
                             (d / "in.txt").string() + " --dump ";
  ASSERT_EQ(RunTavrin(common + (d / "a.json").string()), 0);
  ASSERT_EQ(RunTavrin(common + (d / "b.json").string()), 0);
  auto a = eng::ReadFile(d / "a.json");
  auto b = eng::ReadFile(d / "b.json");
  ASSERT_TRUE(a && b);
  // Without this check two equally empty dumps would count as a match.
  EXPECT_NE(a->find("\"scenes\""), std::string::npos);
  EXPECT_EQ(*a, *b) << "two headless runs of the same script must dump the same";
}

// Bad files and folders named on the command line end the run before it starts: 2 for a bad
// argument or input script, 1 for a data folder that cannot be made. Never a signal.
TEST(BinaryTest, BadFilesOnTheCommandLineEndTheRunWithAStatus) {
  tav::test::TempDir dir;
  const auto d = dir.path();
  std::ofstream(d / "garbage.json") << "\x01\x02 not json";
  // 1e999 fits the JSON grammar but lies beyond the range of a double, which ends near 1.8e308.
  std::ofstream(d / "huge-number.json") << R"({"video_ads": {"countdown_seconds": 1e999}})";
  // The standard number conversions accept the words nan and inf, so a script reader has to refuse
  // such coordinates itself.
  std::ofstream(d / "nan.txt") << "0.1 press nan 300\n0.2 release\n";
  std::ofstream(d / "inf.txt") << "0.1 press 300 inf\n";
  // A plain file, used below as the parent of a data folder, so that creating the folder must
  // fail.
  std::ofstream(d / "a-file") << "x";
  const std::string run = "--headless --frames 2 --data-dir " + (d / "data").string() + " ";
  struct Case {
    std::string args;
    int status;
  };
  // Besides missing and malformed files, the cases pass a folder where a file is expected, and
  // /dev/zero, which never reaches an end, so the reader must give up by itself. The last case
  // leaves out `run` because it names its own data folder.
  const Case cases[] = {
      {run + "--config " + (d / "missing.json").string(), 2},
      {run + "--config " + d.string(), 2},
      {run + "--config " + (d / "garbage.json").string(), 2},
      {run + "--config " + (d / "huge-number.json").string(), 2},
      {run + "--input " + d.string(), 2},
      {run + "--input /dev/zero", 2},
      {run + "--input " + (d / "nan.txt").string(), 2},
      {run + "--input " + (d / "inf.txt").string(), 2},
      {"--headless --frames 2 --data-dir " + (d / "a-file" / "data").string(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(RunTavrin(c.args), c.status) << c.args;
}

// The solver's runs and the run it plays use the configuration given on the command line
// (here: where analytics lines go), not the one found before the option was taken in.
TEST(BinaryTest, AutoplayHonoursTheGivenConfiguration) {
  tav::test::TempDir dir;
  const auto d = dir.path();
  // The relative name is expected to land in the data folder. Finding it there after the run shows
  // that the given configuration was in force.
  std::ofstream(d / "config.json") << R"({"analytics": {"file": "mine.jsonl"}})";
  ASSERT_EQ(RunTavrin("--headless --scene LevelGame --stage 1 --autoplay --seconds 8 --config " +
                      (d / "config.json").string() + " --data-dir " + (d / "data").string()),
            0);
  EXPECT_TRUE(std::filesystem::exists(d / "data" / "mine.jsonl"));
}

TEST(HarnessTest, PointerReachesInputInScreenPixels) {
  tav::test::Harness h;
  ASSERT_TRUE(h.LoadScene(tav::app::kFirstScene));
  // The y axis flips on the way to the input: on a screen 720 high, 180 from the top is 540 from
  // the bottom.
  h.Press(640, 180);  // reference pixels, origin top left
  h.Frames(1);
  EXPECT_TRUE(eng::Input::GetMouseButtonDown(0));
  EXPECT_FLOAT_EQ(eng::Input::mousePosition().x, 640);
  EXPECT_FLOAT_EQ(eng::Input::mousePosition().y, 540) << "screen y grows upwards";
  // The down edge lasts a single frame, while the held state stays on until the release.
  h.Frames(1);
  EXPECT_FALSE(eng::Input::GetMouseButtonDown(0));
  EXPECT_TRUE(eng::Input::GetMouseButton(0));
  h.Release();
  h.Frames(1);
  EXPECT_TRUE(eng::Input::GetMouseButtonUp(0));
  // The back action arrives as the Escape key, so game code needs to watch only that key.
  h.Back();
  h.Frames(1);
  EXPECT_TRUE(eng::Input::GetKeyDown(eng::KeyCode::Escape));
}

}  // namespace
