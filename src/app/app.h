#pragma once
// The application: command line, configuration, the engine with its systems, the frame loop.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/event.h"

namespace tav::app {

struct Options {
  bool headless = false;
  bool help = false;
  std::filesystem::path dataDir;
  bool scratchData = false;  // the data folder is thrown away after the run (solver trials)
  std::optional<std::string> scene;
  std::optional<uint64_t> frames;
  std::optional<double> seconds;
  std::filesystem::path inputScript;
  std::filesystem::path dumpFile;
  std::filesystem::path screenshotFile;
  std::filesystem::path configFile;
  int width = 1280, height = 720;
  std::optional<int> stage;          // the level stage the scene "LevelGame" opens first
  bool autoplay = false;             // solve that stage and play the found shots
  std::optional<uint64_t> seed;      // random numbers; default: fixed headless, from the system in a window
  std::vector<std::string> command;  // a sub-command such as "prefs list"
};

/// The seed of the engine's random numbers for a run: the given one, else a fixed one headless
/// (runs repeat), else one from the operating system (each launch plays differently).
uint64_t RunSeed(const Options& options);

/// Parses argv; on bad arguments returns nullopt and fills `error`.
std::optional<Options> ParseOptions(int argc, char** argv, std::string* error);
std::string UsageText();

/// One scripted input event: at `time` game seconds.
struct ScriptEvent {
  enum class Kind { Press, Move, Release, Back, Quit } kind;
  double time = 0;
  float x = 0, y = 0;  // reference-screen pixels, origin top left
};
/// Parses an input script; nullopt and a message naming the line on error.
std::optional<std::vector<ScriptEvent>> ParseInputScript(std::string_view text, std::string_view file,
                                                         std::string* error);

/// Everything a running game needs: the engine and its systems, wired the same way for the
/// game, the tests, the tools and the benchmarks.
class Runtime {
 public:
  explicit Runtime(const Options& options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  [[nodiscard]] eng::Engine& engine() { return *m_engine; }
  [[nodiscard]] const Options& options() const { return m_options; }
  /// Loads the first scene (the start-up scene), or `name` when given.
  bool Start(const std::optional<std::string>& name);
  /// One frame; headless advances by the fixed frame time.
  void Frame();
  /// Feeds script events that are due at the current game time.
  void FeedScript();
  void SetScript(std::vector<ScriptEvent> events) {
    m_script = std::move(events);
    m_nextEvent = 0;
  }
  /// Pointer at reference-screen pixels (origin top left), scaled to the real screen.
  void Press(float x, float y);
  void Move(float x, float y);
  void Release();
  void Back();
  [[nodiscard]] std::string DumpJson() const;
  /// True once a scene asked for on the command line has failed to load.
  [[nodiscard]] bool startSceneFailed() const { return m_engine->startRequest().failed(); }
  void Shutdown();

 private:
  Options m_options;
  std::unique_ptr<eng::Engine> m_engine;
  std::vector<ScriptEvent> m_script;
  size_t m_nextEvent = 0;
  float m_lastX = 0, m_lastY = 0;
  bool m_shutDown = false;
  eng::EventSubscription m_stageHook;
};

/// The name of the scene the engine opens first.
inline constexpr const char* kFirstScene = "Start";
/// The level game's own scene, which --stage and --autoplay act on.
inline constexpr const char* kLevelScene = "LevelGame";

int Main(int argc, char** argv);

}  // namespace tav::app
