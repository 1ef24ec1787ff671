/*
 * Turns the command line into one run of the game. Options are checked first; then either a prefs
 * command answers and ends the program, or a script of timed input is read from a file or worked
 * out by autoplay, and a Runtime plays it frame by frame until the engine is asked to quit or a
 * limit is reached. The Runtime owns the engine and pushes due script events into its input just
 * before the frame that follows. Order matters: the configuration is named before it is read, and
 * the dump and screenshot are taken before shutdown.
 */
#include "app/app.h"

#include <SDL.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/special_autoplay.h"
#include "base/config.h"
#include "base/game_settings.h"
#include "data/prefs_cli.h"
#include "platform/core/data_limits.h"
#include "platform/core/launch.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/core/system_registry.h"
#include "platform/render/font_lookup.h"
#include "platform/services/services.h"
#include "promo/service_settings.h"

namespace tav::app {
namespace {

// Accepts the text only if the number uses all of it: "12x", " 12" and "+12" are refused, as is a
// value too large for T, and a minus sign when T is unsigned. On failure out may already have
// changed ("12x" leaves 12), so callers must not use it then.
template <class T>
bool ParseNumber(std::string_view s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Four decimals keep noise in the last digits out of the dump, so that two dumps can be compared:
// 1.23456 becomes 1.2346.
double Round4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Milliseconds this thread has run on the CPU.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000 ns give 2000.5. Only the
  // difference of two readings is used.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Limit for script coordinates on either side of zero, in reference pixels.
constexpr float kMaxScriptPixel = 100000.0f;
// 8 MiB; a longer input script is refused when it is read.
constexpr size_t kMaxScriptBytes = 8u << 20;

}  // namespace

std::string UsageText() {
  return R"(Usage: tavrin [options]
  (no option)          play in a window (1280 x 720, resizable; F11 or Alt+Enter: full screen)
  --headless           no window and no sound device; fixed frame time 1/60 s, repeatable
  --data-dir DIR       where progress, caches and logs go (default $XDG_DATA_HOME/tavrin)
  --config FILE        deployment settings, key by key over resources/config/tavrin.json
  --scene NAME         start in that scene (the start-up still runs first)
  --frames N           stop after N frames
  --seconds S          stop after S seconds of game time
  --input FILE         input script, one event a line:
                         <seconds> press <x> <y> | move <x> <y> | release | back | quit
                       x, y in reference-screen pixels (1280 x 720, origin top left)
  --dump FILE          at the end, write every loaded scene's objects as JSON
  --screenshot FILE    at the end, write the last frame as PNG
  --size WxH           screen size in pixels (headless default 1280x720)
  --stage N            the level stage (1 ... 90) the scene LevelGame opens first
  --seed N             random numbers from seed N (headless runs use a fixed seed by default;
                       a window draws one from the system at every launch)
  --autoplay           with --scene LevelGame: find shots that win the stage, print them
                       as an input script and play them (not with --input); with the scene
                       of a special game (SpecialGame1_1, SpecialGame1_2, SpecialGame3_1):
                       find a shot for every arrow, best score first, print and play them
  --help               this text
Commands:
  prefs list           every stored setting with its type and value, and whether the
                       integrity tag of each protected setting checks (honours --data-dir)
  prefs get KEY        one stored setting
Exit status: 0 at a normal end, 2 for bad arguments or a bad input script, 1 for an error.
)";
}

// Stops at the first bad argument: the answer is then empty and *error holds the message, which
// Main prints before it ends with status 2. A later use of an option overrides an earlier one.
// Checks that involve several options wait until the loop is over, so the order on the command
// line does not matter to them.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error) {
  Options o;
  // Takes the next argument as the value and moves the loop's own index past it. The value may
  // begin with a dash: "--frames --headless" takes "--headless" as the value, which then fails as
  // a number.
  auto need = [&](int& i, std::string_view flag) -> std::optional<std::string_view> {
    if (i + 1 >= argc) {
      *error = std::string(flag) + " needs a value";
      return std::nullopt;
    }
    return std::string_view(argv[++i]);
  };
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--data-dir" || a == "--scene" || a == "--input" || a == "--dump" || a == "--screenshot" ||
               a == "--config") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      // An empty path means "not given" everywhere else in this file, so accepting one here would
      // silently drop the option.
      if (v->empty()) {
        *error = std::string(a) + " needs a non-empty value";
        return std::nullopt;
      }
      if (a == "--data-dir") o.dataDir = *v;
      if (a == "--scene") o.scene = std::string(*v);
      if (a == "--input") o.inputScript = *v;
      if (a == "--dump") o.dumpFile = *v;
      if (a == "--screenshot") o.screenshotFile = *v;
      if (a == "--config") o.configFile = *v;
    } else if (a == "--frames") {
      auto v = need(i, a);
      uint64_t n = 0;
      if (!v || !ParseNumber(*v, n)) {
        // Without a value, need has already written the message, and it must not be replaced by
        // this one.
        if (v) *error = "--frames needs a whole number, not '" + std::string(*v) + "'";
        return std::nullopt;
      }
      o.frames = n;
    } else if (a == "--seconds") {
      auto v = need(i, a);
      double s = 0;
      // from_chars also reads "inf" and "nan" as numbers, and nan passes the test for s < 0, so
      // isfinite has to refuse them.
      if (!v || !ParseNumber(*v, s) || s < 0 || !std::isfinite(s)) {
        if (v) *error = "--seconds needs a number of at least 0, not '" + std::string(*v) + "'";
        return std::nullopt;
      }
      o.seconds = s;
    } else if (a == "--stage") {
      auto v = need(i, a);
      int n = 0;
      if (!v || !ParseNumber(*v, n) || n < 1 || n > GameSettings::MAX_LEVEL) {
        if (v)
          *error = "--stage needs a stage number from 1 to " + std::to_string(GameSettings::MAX_LEVEL) + ", not '" +
                   std::string(*v) + "'";
        return std::nullopt;
      }
      o.stage = n;
    } else if (a == "--seed") {
      auto v = need(i, a);
      uint64_t n = 0;
      if (!v || !ParseNumber(*v, n)) {
        if (v) *error = "--seed needs a whole number of at least 0, not '" + std::string(*v) + "'";
        return std::nullopt;
      }
      o.seed = n;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--size") {
      auto v = need(i, a);
      if (!v) return std::nullopt;
      const size_t x = v->find('x');
      int w = 0, h = 0;
      // The missing-x test must come first, since the substr calls rely on a real position. Both
      // halves must be whole numbers, so "1920x1080x2" fails on "1080x2". Each side may be 16 to
      // 16384 pixels.
      if (x == std::string_view::npos || !ParseNumber(v->substr(0, x), w) || !ParseNumber(v->substr(x + 1), h) ||
          w < 16 || h < 16 || w > 16384 || h > 16384) {
        *error = "--size needs WIDTHxHEIGHT, for example 1920x1080";
        return std::nullopt;
      }
      o.width = w;
      o.height = h;
    } else if (!a.starts_with("-") || !o.command.empty()) {
      // Once there is a first command word, unknown arguments are collected too, even with a dash
      // in front, and left for the command to judge. Known options are matched earlier, so "prefs
      // list --data-dir DIR" still sets the folder.
      o.command.emplace_back(a);
    } else {
      *error = "unknown option '" + std::string(a) + "' (see --help)";
      return std::nullopt;
    }
  }
  // Main dereferences the scene in its autoplay branch without asking whether it is set; this
  // check is what allows that. An unset scene compares unequal to kLevelScene and then fails the
  // second test.
  if (o.autoplay && o.scene != kLevelScene && !(o.scene && SpecialScorerFor(*o.scene))) {
    *error = std::string("--autoplay needs --scene ") + kLevelScene + " or a special game's scene";
    return std::nullopt;
  }
  if (o.autoplay && !o.inputScript.empty()) {
    *error = "--autoplay makes its own input; leave out --input";
    return std::nullopt;
  }
  return o;
}

// Reads one event per line and skips blank lines and # comments. The events come back with times
// that do not decrease, which FeedScript depends on. The first bad line ends the parse with its
// file and line number in *error; an empty text is a valid script without events.
std::optional<std::vector<ScriptEvent>> ParseInputScript(std::string_view text, std::string_view file,
                                                         std::string* error) {
  std::vector<ScriptEvent> events;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // On the last line this puts pos beyond the end of the text, so the loop also ends when that
    // line is blank and skipped by the continue below.
    pos = end + 1;
    ++lineNo;
    // The comment is cut before the split, so "1.5 release # done" is left with just two words.
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      size_t j = i;
      while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
      if (j > i) words.push_back(line.substr(i, j - i));
      i = j;
    }
    if (words.empty()) continue;
    auto fail = [&](const std::string& what) {
      *error = std::string(file) + ":" + std::to_string(lineNo) + ": " + what;
      return std::nullopt;
    };
    ScriptEvent e{};
    if (!ParseNumber(words[0], e.time) || e.time < 0 || !std::isfinite(e.time))
      return fail("expected a time in seconds first, not '" + std::string(words[0]) + "'");
    if (words.size() < 2) return fail("expected an event after the time");
    const std::string_view kind = words[1];
    size_t wantArgs = 0;
    if (kind == "press")
      e.kind = ScriptEvent::Kind::Press, wantArgs = 2;
    else if (kind == "move")
      e.kind = ScriptEvent::Kind::Move, wantArgs = 2;
    else if (kind == "release")
      e.kind = ScriptEvent::Kind::Release;
    else if (kind == "back")
      e.kind = ScriptEvent::Kind::Back;
    else if (kind == "quit")
      e.kind = ScriptEvent::Kind::Quit;
    else
      return fail("unknown event '" + std::string(kind) + "' (press, move, release, back, quit)");
    // The count must match exactly: "0.5 press 10" lacks a value, and "0.5 release 3" has one too
    // many.
    if (words.size() != 2 + wantArgs)
      return fail("'" + std::string(kind) + "' takes " + std::to_string(wantArgs) + " values");
    // Pointers far off the screen are still fine; not-a-number and infinity would reach the
    // physics as positions.
    const auto pixel = [](std::string_view w, float& v) {
      return ParseNumber(w, v) && std::isfinite(v) && std::fabs(v) <= kMaxScriptPixel;
    };
    if (wantArgs == 2 && (!pixel(words[2], e.x) || !pixel(words[3], e.y)))
      return fail("expected x and y in pixels (finite numbers within ±" + std::to_string(int(kMaxScriptPixel)) + ")");
    // Equal times are allowed and keep their order in the file, so a press and a release at the
    // same time go into the same frame in that order.
    if (!events.empty() && e.time < events.back().time) return fail("times must not go backwards");
    events.push_back(e);
    if (end == text.size()) break;
  }
  return events;
}

// A seed from the command line wins, and 0 counts as one because the test is whether a value is
// present. Without it, headless runs share the engine's default and so repeat, while a windowed
// run draws a new one.
uint64_t RunSeed(const Options& options) {
  if (options.seed) return *options.seed;
  if (options.headless) return eng::EngineConfig{}.seed;
  std::random_device device;
  // One draw fills the upper 32 bits and the other the lower 32. The shift leaves the lower half
  // zero, so the xor simply joins them.
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// -----------------------------------------------------------------------------------------------

Runtime::Runtime(const Options& options) : m_options(options) {
  // Comes first because the log file below is placed under DataDir().
  eng::Paths::SetDataDir(options.dataDir.empty() ? eng::Paths::DefaultDataDir() : options.dataDir, options.scratchData);
  std::error_code ec;
  std::filesystem::create_directories(eng::Paths::DataDir(), ec);
  eng::log::OpenFile(eng::Paths::DataDir() / "logs" / "tavrin.log");
  // Set before the engine is made, so that it starts with the requested size.
  eng::Screen::SetSize(options.width, options.height);
  // Meanwhile the window opens and the first scene is built: fontconfig is ready by the first text.
  // Headless runs stay single-threaded (the stage solver forks lean copies only then) and set
  // it up at the first text.
  if (!options.headless) eng::PrepareFontLookup();
  eng::EngineConfig cfg;
  cfg.headless = options.headless;
  cfg.seed = RunSeed(options);
  m_engine = std::make_unique<eng::Engine>(cfg);
  eng::CreateRegisteredSystems(*m_engine);
  // Only a request: the first scene still loads, and Frame takes up what the game has left of the
  // request after frame 1.
  if (options.scene) m_engine->startRequest().Ask(*options.scene);
  if (!options.configFile.empty()) eng::Launch::Set("config", options.configFile.string());
  if (options.stage) {
    // The start-up (Global waking) resets the stage to 1, and the level game reads it when it
    // starts. The scene-loaded event comes after every object of the new scene has woken and
    // before any starts, so setting it there wins over the reset. Only the first opening of the
    // level game takes it: later ones go on to whatever stage the game chose.
    const int stage = *options.stage;
    eng::Launch::Set("stage", std::to_string(stage));
    auto& loaded = eng::SceneManager::sceneLoaded();
    m_stageHook = eng::EventSubscription(loaded, loaded.Subscribe([this, stage](eng::Scene* scene, eng::LoadSceneMode) {
      // sceneLoaded() is reached without going through an engine, so the handler checks that the
      // current engine is its own before it changes the stage.
      if (!scene || scene->name() != kLevelScene || m_engine.get() != eng::Engine::current()) return;
      tav::GameSettings::STAGE_NO(stage);
      // Ends the subscription from inside its own handler, so it comes last: nothing captured is
      // used after it.
      m_stageHook.Reset();
    }));
  }
}

// Shutdown does nothing if it has already run. The engine is destroyed here in the body, so it
// goes before the remaining members whatever order they are declared in.
Runtime::~Runtime() {
  Shutdown();
  m_engine.reset();
}

// Without a name it loads kFirstScene. Main uses it that way even with --scene, so the normal
// start-up runs before the requested scene. False means that the scene could not be loaded.
bool Runtime::Start(const std::optional<std::string>& name) {
  m_engine->MakeCurrent();
  const std::string first = name.value_or(kFirstScene);
  if (!m_engine->LoadSceneNow(first, eng::LoadSceneMode::Single)) return false;
  return true;
}

// Makes its engine current again each time, as another one may have been current since. Script
// events are pushed before the engine's frame so that this very frame can react to them.
void Runtime::Frame() {
  m_engine->MakeCurrent();
  FeedScript();
  m_engine->Frame();
  // Whatever start-up scene request the game did not take, the app honours itself.
  if (m_engine->time().frameCount == 1)
    if (auto scene = m_engine->startRequest().Take()) eng::SceneManager::LoadScene(*scene);
}

// Pushes the events due by the clock as the last frame left it. m_nextEvent only moves forward, so
// an event is delivered once, and the loop stops at the first one still to come, which is right
// only for a script sorted by time. The 1e-9 absorbs rounding: thirty steps of 1/60 s may add up
// to slightly less than 0.5, and an event at 0.5 must not slip a frame.
void Runtime::FeedScript() {
  const double now = m_engine->time().time;
  while (m_nextEvent < m_script.size() && m_script[m_nextEvent].time <= now + 1e-9) {
    const ScriptEvent& e = m_script[m_nextEvent++];
    switch (e.kind) {
      case ScriptEvent::Kind::Press:
        Press(e.x, e.y);
        break;
      case ScriptEvent::Kind::Move:
        Move(e.x, e.y);
        break;
      case ScriptEvent::Kind::Release:
        Release();
        break;
      case ScriptEvent::Kind::Back:
        Back();
        break;
      case ScriptEvent::Kind::Quit:
        m_engine->RequestQuit();
        break;
    }
  }
}

namespace {
// Scales the 1280 x 720 reference to the real screen and flips y, as scripts count down from the
// top and the engine up from the bottom. On a 1920 x 1080 screen the factor is 1.5, so (640, 180)
// becomes (960, 810).
eng::Vec2 RefToScreen(float x, float y) {
  const float sx = static_cast<float>(eng::Screen::width()) / 1280.0f;
  const float sy = static_cast<float>(eng::Screen::height()) / 720.0f;
  return {x * sx, (720.0f - y) * sy};
}
}  // namespace

// Remembers the point in reference pixels, because a later Release has no position of its own.
void Runtime::Press(float x, float y) {
  m_lastX = x;
  m_lastY = y;
  m_engine->input().Push({eng::InputEvent::Kind::PointerDown, RefToScreen(x, y)});
}
void Runtime::Move(float x, float y) {
  m_lastX = x;
  m_lastY = y;
  m_engine->input().Push({eng::InputEvent::Kind::PointerMove, RefToScreen(x, y)});
}
// Lifts the pointer where the last Press or Move left it.
void Runtime::Release() { m_engine->input().Push({eng::InputEvent::Kind::PointerUp, RefToScreen(m_lastX, m_lastY)}); }
// Sends the key down and up together, so Escape is not left held after the event.
void Runtime::Back() {
  m_engine->input().Push({eng::InputEvent::Kind::KeyDown, {}, eng::KeyCode::Escape});
  m_engine->input().Push({eng::InputEvent::Kind::KeyUp, {}, eng::KeyCode::Escape});
}

// Lists every object of the loaded scenes, then of the persistent scene. The walk is depth first
// with a stack of its own: a parent comes before its children, and brothers keep their order, so
// equal states give equally ordered dumps.
std::string Runtime::DumpJson() const {
  using nlohmann::json;
  json scenes = json::array();
  std::vector<eng::Scene*> order;
  for (auto& s : m_engine->scenes()) order.push_back(s.get());
  order.push_back(m_engine->persistentScene());
  for (eng::Scene* s : order) {
    json objects = json::array();
    std::vector<eng::GameObject*> stack;
    for (eng::GameObject* root : s->rootObjects()) {
      stack.assign(1, root);
      while (!stack.empty()) {
        eng::GameObject* go = stack.back();
        stack.pop_back();
        json o;
        o["path"] = go->path();
        o["tag"] = go->tag();
        o["active"] = go->activeInHierarchy();
        const eng::Vec2 p = go->transform().position();
        o["position"] = {Round4(p.x), Round4(p.y)};
        // Components write into the same JSON object, so a key used by two of them would hold the
        // later value.
        for (auto& c : go->components()) c->Describe(o);
        objects.push_back(std::move(o));
        const auto& kids = go->transform().children();
        // Pushed backwards because the stack hands out the last one first: with children A and B,
        // A and its whole subtree are listed before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back((*it)->gameObject());
      }
    }
    scenes.push_back({{"name", s->name()}, {"objects", std::move(objects)}});
  }
  return json{{"frame", m_engine->time().frameCount}, {"time", Round4(m_engine->time().time)}, {"scenes", scenes}}.dump(
      2);
}

// May be called more than once: Main calls it before it resets the services, and the destructor
// calls it again. The flag is set before the engine is touched, so a nested call returns at once.
void Runtime::Shutdown() {
  if (m_shutDown || !m_engine) return;
  m_shutDown = true;
  m_engine->MakeCurrent();
  m_engine->Shutdown();
}

// -----------------------------------------------------------------------------------------------

int Main(int argc, char** argv) {
  std::string error;
  auto options = ParseOptions(argc, argv, &error);
  if (!options) {
    std::fprintf(stderr, "tavrin: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  // Before anything reads the configuration: it is read once and kept for the run. A file
  // named on the command line that is not a configuration is a bad argument.
  if (!options->configFile.empty()) {
    // Checked before the run so that a bad file ends with status 2 and its reason.
    if (const std::string problem = Config::FileProblem(options->configFile); !problem.empty()) {
      std::fprintf(stderr, "tavrin: --config %s\n", problem.c_str());
      return 2;
    }
    eng::Launch::Set("config", options->configFile.string());
  }
  if (!options->command.empty()) {
    if (options->command.front() != "prefs") {
      std::fprintf(stderr, "tavrin: unknown command '%s' (see --help)\n", options->command.front().c_str());
      return 2;
    }
    // Keeps log lines off the console, so that only the command's own answer appears there.
    eng::log::SetConsole(false);
    // No Runtime is built for a command, so the data folder has to be set here.
    eng::Paths::SetDataDir(options->dataDir.empty() ? eng::Paths::DefaultDataDir() : options->dataDir);
    return tav::RunPrefsCommand(options->command, std::cout, std::cerr);
  }
  std::vector<ScriptEvent> script;
  if (!options->inputScript.empty()) {
    std::string why;
    // Read and parsed before a window opens, so a mistake in the script ends the program straight
    // away with status 2.
    auto text = eng::ReadFileCapped(options->inputScript, kMaxScriptBytes, &why);
    if (!text) {
      std::fprintf(stderr, "tavrin: the input script %s %s\n", options->inputScript.c_str(), why.c_str());
      return 2;
    }
    auto parsed = ParseInputScript(*text, options->inputScript.string(), &error);
    if (!parsed) {
      std::fprintf(stderr, "tavrin: %s\n", error.c_str());
      return 2;
    }
    script = std::move(*parsed);
  }
  if (options->headless) {
    // Must be in place before SDL starts its video and sound, as it picks its drivers then. The 1
    // replaces a value the user may have set.
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  if (options->autoplay) {
    // Solved in runs of their own, on a copy of this player's progress, before the real run
    // begins; the trial runs' log lines would drown the script, so only the outcome is shown.
    std::vector<std::pair<const char*, std::optional<std::string>>> env;
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) {
      const char* was = std::getenv(name);
      // Remembers whether the variable was unset or had a value, even an empty one, so that the
      // exact state can be put back after the trial runs.
      env.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      ::setenv(name, "dummy", 1);
    }
    // The configuration is read once and kept: it must name the deployment's file already.
    if (!options->configFile.empty()) eng::Launch::Set("config", options->configFile.string());
    eng::ServiceSettings trialServices = tav::MakeServiceSettings();
    trialServices.service = {};  // the trial runs' wins are not the player's: they never reach the online service
    eng::Services::InstallDefaults(trialServices);
    // The folder that the real run will use; the solver takes it as the source of the progress it
    // starts from.
    const std::filesystem::path seedData = options->dataDir.empty() ? eng::Paths::DefaultDataDir() : options->dataDir;
    std::optional<std::vector<ScriptEvent>> found;
    std::string failure;
    eng::log::SetConsole(false);
    if (options->scene == kLevelScene) {
      SolverOptions so;
      so.seedDataDir = seedData;
      const int stage = options->stage.value_or(1);
      SolveResult solved = SolveStage(stage, so);
      if (solved.won) {
        // The leading # makes this line a comment to ParseInputScript, so the printed output can
        // be saved and given back with --input.
        std::printf("# stage %d: %zu of %d arrows\n", stage, solved.shots.size(), solved.arrowsAllowed);
        found = std::move(solved.script);
      }
      failure = "autoplay found no win: " + solved.message;
    } else {
      SpecialSearchOptions so = SpecialSearchFor(*options->scene);
      so.seedDataDir = seedData;
      so.seed = options->seed;
      SpecialPlan plan =
          PlanSpecialGame(*options->scene, SpecialScorerFor(*options->scene), SpecialGoalFor(*options->scene), so);
      // A plan may have shots without reaching the goal for all of them. It is still printed and
      // played, and the heading says so.
      if (!plan.shots.empty()) {
        std::string scores;
        for (double v : plan.scores) scores += fmt::format(" {}", v);
        std::printf("# %s: %zu shots scoring%s (%d trial runs)%s\n", options->scene->c_str(), plan.shots.size(),
                    scores.c_str(), plan.simulations, plan.found ? "" : ", not all at the goal");
        found = std::move(plan.script);
      }
      failure = "autoplay found no shot: " + plan.message;
    }
    eng::log::SetConsole(true);
    // Puts the drivers back before the real run: left at "dummy", a run meant for a window would
    // not show one.
    for (const auto& [name, was] : env) {
      if (was)
        ::setenv(name, was->c_str(), 1);
      else
        ::unsetenv(name);
    }
    if (!found) {
      std::fprintf(stderr, "tavrin: %s\n", failure.c_str());
      return 1;
    }
    std::printf("%s", FormatInputScript(*found).c_str());
    // Gets the script out before the game starts, even when the output goes to a file or a pipe,
    // where it would otherwise wait in the buffer.
    std::fflush(stdout);
    script = std::move(*found);
  }

  {
    const std::filesystem::path data = options->dataDir.empty() ? eng::Paths::DefaultDataDir() : options->dataDir;
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    // The test of the folder decides, not the result of creating it: an existing folder is fine,
    // and an ordinary file of that name is not. It also writes ec anew, which selects the message
    // below.
    if (!std::filesystem::is_directory(data, ec)) {
      std::fprintf(stderr, "tavrin: the data folder %s cannot be made: %s\n", data.c_str(),
                   ec ? ec.message().c_str() : "a file is in its place");
      return 1;
    }
  }
  Runtime rt(*options);
  // After --autoplay this replaces the trial runs' services, whose online part was blanked, with
  // the full settings for the real run.
  eng::Services::InstallDefaults(tav::MakeServiceSettings());
  rt.SetScript(std::move(script));
  eng::Engine& engine = rt.engine();
  // Asked before the first frame, a quit request can only come from setting up the engine, so it
  // is reported as a failure and not as a normal end.
  if (engine.quitRequested()) {
    std::fprintf(stderr, "tavrin: no window could be opened (see the log); try --headless\n");
    return 1;
  }
  if (!rt.Start(std::nullopt)) {
    std::fprintf(stderr, "tavrin: the first scene could not be loaded (see the log)\n");
    return 1;
  }
  // The longest frame of the run, in wall-clock time, logged at the end: a stall (a picture
  // rasterised, a clip made, a stage built) shows there. Its time on the CPU tells work from
  // waiting (a disk that is slow to sync, a busy machine).
  double longest = 0, longestCpu = 0;
  uint64_t longestAt = 0;
  // The limits are tested after the frame, so at least one frame runs even with --frames 0 or
  // --seconds 0.
  while (!engine.quitRequested()) {
    const auto before = std::chrono::steady_clock::now();
    const double cpuBefore = ThreadCpuMs();
    rt.Frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    // Only a strictly longer frame replaces the record, so of equal ones the first is kept.
    if (ms > longest) {
      longest = ms;
      longestCpu = ThreadCpuMs() - cpuBefore;
      longestAt = engine.time().frameCount;
    }
    if (rt.startSceneFailed()) {
      std::fprintf(stderr, "tavrin: the scene '%s' could not be loaded (see the log)\n", options->scene->c_str());
      rt.Shutdown();
      return 1;
    }
    if (options->frames && engine.time().frameCount >= *options->frames) break;
    // Sixty frames of 1/60 s may add up to slightly less than 1, and the small margin keeps
    // --seconds 1 from running one frame more.
    if (options->seconds && engine.time().time + 1e-9 >= *options->seconds) break;
  }

  eng::log::info("> longest frame: {:.1f} ms (frame {} of {}, {:.1f} ms of it on the CPU)", longest, longestAt,
                 engine.time().frameCount, longestCpu);
  int status = 0;
  if (!options->dumpFile.empty()) {
    // A failed write only sets the exit status: the screenshot is still tried and the shutdown
    // still runs in full.
    if (!eng::WriteFileAtomic(options->dumpFile, rt.DumpJson() + "\n")) {
      std::fprintf(stderr, "tavrin: cannot write the dump %s\n", options->dumpFile.c_str());
      status = 1;
    }
  }
  if (!options->screenshotFile.empty()) {
    auto* capture = engine.GetSystem<eng::ScreenCapture>();
    if (!capture || !capture->SaveScreenshot(options->screenshotFile.string())) {
      std::fprintf(stderr, "tavrin: cannot write the screenshot %s\n", options->screenshotFile.c_str());
      status = 1;
    }
  }
  // Follows the dump and the screenshot, which need the scenes and systems still alive.
  rt.Shutdown();
  // The providers end here, while everything they use still lives: the online service's link
  // hands over what it still holds before its worker stops.
  eng::Services::Reset();
  return status;
}

}  // namespace tav::app
