#include "app/autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "level/arrow.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/physics/rigidbody2d.h"

namespace tav::app {
namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr float kRefWidth = 1280, kRefHeight = 720;
// Frames between press and move and between move and release: the bow needs a held frame to
// see the press and one to take the dragged angle.
constexpr int kPressToMoveFrames = 3, kMoveToReleaseFrames = 6;
// Extra time after the reload before the next press.
constexpr double kReloadMargin = 0.25;
// The finer search around a near miss tries draws this close to the miss's own.
constexpr float kRefineDrawReach = 0.13f;

// Event times sit in the middle of a frame, so printing them with four decimals cannot move
// an event to another frame.
double MidFrame(double t) { return (std::ceil(t / kFrame - 1e-6) + 0.5) * kFrame; }

class ScratchDir {
 public:
  ScratchDir() {
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path() /
             fmt::format("tavrin-solver-{}-{}", ::getpid(), counter++);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
    std::filesystem::create_directories(m_path, ec);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

struct Outcome {
  bool started = false;
  LevelGame::GameState state = LevelGame::GameState::None;
  int rescued = 0;
  int captives = 0;
  int arrows = 0;
  float coolTime = 1;
  float dragToDraw = 0;
  double playStartsAt = 0;
  double lastStopAt = 0;  // when the last arrow reported its stop
  // How close the arrows came to a rope of a captive not yet freed, in world units: where a
  // finer search looks first.
  float nearestMiss = 1e9f;
};

float NearestRope(eng::Vec2 at) {
  float best = 1e9f;
  for (Victim* v : eng::FindObjectsOfType<Victim>()) {
    if (v->rescued() || !v->alive()) continue;
    for (eng::Transform* part : v->transform().children()) {
      if (!part->gameObject()->name().starts_with("Rope")) continue;
      best = std::min(best, eng::Vec2::Distance(part->position(), at));
      for (eng::Transform* seg : part->children()) best = std::min(best, eng::Vec2::Distance(seg->position(), at));
    }
  }
  return best;
}

// One trial: a fresh run of the real game headless, straight into the stage, fed `script`.
// It ends `settle` seconds after the `shots`-th arrow stopped, when the stage is decided, or
// at `until` game seconds; near misses count from `missFrom` on.
Outcome Trial(int stage, const std::vector<ScriptEvent>& script, int shots, double missFrom, double until,
              const SolverOptions& so) {
  ScratchDir dir;
  if (!so.seedDataDir.empty()) {
    std::error_code ec;
    const auto prefs = so.seedDataDir / "prefs.db";
    if (std::filesystem::exists(prefs, ec))
      std::filesystem::copy_file(prefs, dir.path() / "prefs.db", std::filesystem::copy_options::overwrite_existing,
                                 ec);
  }
  Options o;
  o.headless = true;
  o.dataDir = dir.path();
  o.scratchData = true;
  o.scene = kLevelScene;
  o.stage = stage;
  Outcome out;
  int stops = 0;
  double stopAt = 0;
  {
    Runtime rt(o);
    eng::Engine& engine = rt.engine();
    eng::EventSubscription stopSub(Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([&](float) {
      ++stops;
      stopAt = engine.time().time;
    }));
    rt.SetScript(script);
    if (rt.Start(std::nullopt)) {
      while (!engine.quitRequested() && !rt.startSceneFailed()) {
        rt.Frame();
        const double now = engine.time().time;
        LevelGame* game = LevelGame::existing();
        if (game && game->IS_PLAYING() && game->stageData() && !out.started) {
          out.started = true;
          out.playStartsAt = now;
          out.captives = game->stageData()->nSaveCnt;
          out.arrows = game->stageData()->nArrowCnt;
          if (const BowControl* bow = game->BOW.Get()) {
            out.coolTime = bow->coolTime();
            out.dragToDraw = bow->mulDistaceDrag;
          }
        }
        if (game && out.started) {
          // Only arrows in flight: those of the earlier shots lie stuck where they ended.
          if (now >= missFrom)
            for (Arrow* arrow : eng::FindObjectsOfType<Arrow>())
              if (const auto* body = arrow->GetComponent<eng::Rigidbody2D>(); body && body->velocity().Length() > 1)
                out.nearestMiss = std::min(out.nearestMiss, NearestRope(arrow->transform().position()));
          out.state = game->STATUS();
          out.rescued = out.captives - game->saveCountLeft();
          if (out.state == LevelGame::GameState::Success || out.state == LevelGame::GameState::Fail) break;
          if (shots == 0) break;
          if (stops >= shots && now >= stopAt + so.settleSeconds) break;
        }
        if (now >= until || (!out.started && now >= so.startCapSeconds)) break;
      }
    }
    rt.Shutdown();
  }
  out.lastStopAt = stopAt;
  return out;
}

// The grid, strongest draws first: a full draw flies flattest and is the likeliest straight hit.
std::vector<Shot> Candidates(float step, const std::vector<float>& draws, const SolverOptions& so) {
  std::vector<Shot> out;
  for (float draw : draws)
    for (float a = so.minAngle; a <= so.maxAngle + 1e-3f; a += step) out.push_back({a, draw});
  return out;
}

}  // namespace

std::vector<ScriptEvent> ShotEvents(const Shot& shot, double pressAt, const SolverOptions& so) {
  const double press = MidFrame(pressAt);
  const double move = press + kPressToMoveFrames * kFrame;
  const double release = move + kMoveToReleaseFrames * kFrame;
  // The bow aims from the release point back towards the press, in screen coordinates
  // normalised by width and height (y up); reference pixels have y down.
  const float rad = shot.angleDeg * 3.14159265358979f / 180.0f;
  const float len = shot.draw / so.dragToDraw;
  const float x = so.pressX - len * std::cos(rad) * kRefWidth;
  const float y = so.pressY + len * std::sin(rad) * kRefHeight;
  return {{ScriptEvent::Kind::Press, press, so.pressX, so.pressY},
          {ScriptEvent::Kind::Move, move, x, y},
          {ScriptEvent::Kind::Release, release, 0, 0}};
}

std::string FormatInputScript(const std::vector<ScriptEvent>& events) {
  std::string out;
  for (const ScriptEvent& e : events) {
    switch (e.kind) {
      case ScriptEvent::Kind::Press: out += fmt::format("{:.4f} press {:.2f} {:.2f}\n", e.time, e.x, e.y); break;
      case ScriptEvent::Kind::Move: out += fmt::format("{:.4f} move {:.2f} {:.2f}\n", e.time, e.x, e.y); break;
      case ScriptEvent::Kind::Release: out += fmt::format("{:.4f} release\n", e.time); break;
      case ScriptEvent::Kind::Back: out += fmt::format("{:.4f} back\n", e.time); break;
      case ScriptEvent::Kind::Quit: out += fmt::format("{:.4f} quit\n", e.time); break;
    }
  }
  return out;
}

std::vector<int> StageScenes() {
  std::vector<int> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(eng::Resources::Root() / "scenes", ec)) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    if (!name.starts_with("Lv ")) continue;
    const int n = LevelGame::StageNoFromSceneName(name);
    // "Lv 3_test" and the like are work copies, not stages.
    if (n > 0 && name == fmt::format("Lv {}", n)) out.push_back(n);
  }
  std::sort(out.begin(), out.end());
  return out;
}

SolveResult SolveStage(int stage, const SolverOptions& options) {
  SolverOptions so = options;
  SolveResult result;
  result.stage = stage;
  const Outcome probe = Trial(stage, {}, 0, 0, so.startCapSeconds, so);
  ++result.simulations;
  if (!probe.started) {
    result.message = fmt::format("stage {} never started play within {} s (is there a scene \"Lv {}\"? see the log)",
                                 stage, so.startCapSeconds, stage);
    return result;
  }
  result.playStartsAt = probe.playStartsAt;
  result.arrowsAllowed = probe.arrows;
  result.captives = probe.captives;
  if (probe.dragToDraw > 0) so.dragToDraw = probe.dragToDraw;

  // Greedy over shots: each next shot is the first candidate that wins, else the one that frees
  // the most captives without losing the stage. When the coarse grid frees nobody, a finer grid
  // is tried around the coarse shots that came nearest to a rope, and only then everywhere.
  std::vector<ScriptEvent> prefix;
  int rescued = 0;
  double nextPressAt = probe.playStartsAt + kFrame;
  for (int shot = 1; shot <= probe.arrows; ++shot) {
    std::optional<Shot> best;
    std::vector<ScriptEvent> bestScript;
    Outcome bestOutcome;
    std::vector<std::pair<float, Shot>> misses;
    std::set<std::pair<long, long>> tried;
    std::string error;
    // Runs one candidate; false when the search must stop (won, or a broken script).
    auto attempt = [&](const Shot& c) {
      if (!tried.insert({std::lround(c.angleDeg * 100), std::lround(c.draw * 1000)}).second) return true;
      std::vector<ScriptEvent> script = prefix;
      const auto events = ShotEvents(c, nextPressAt, so);
      script.insert(script.end(), events.begin(), events.end());
      // What autoplay feeds is the printed script: simulate exactly that.
      auto parsed = ParseInputScript(FormatInputScript(script), "solver", &error);
      if (!parsed) return false;
      const Outcome o = Trial(stage, *parsed, shot, events.back().time, events.back().time + so.shotCapSeconds, so);
      ++result.simulations;
      if (o.state == LevelGame::GameState::Success) {
        result.shots.push_back(c);
        result.script = std::move(*parsed);
        result.won = true;
        return false;
      }
      if (o.state == LevelGame::GameState::Fail) return true;
      if (o.rescued > rescued && (!best || o.rescued > bestOutcome.rescued)) {
        best = c;
        bestScript = std::move(*parsed);
        bestOutcome = o;
      } else if (o.rescued <= rescued) {
        misses.emplace_back(o.nearestMiss, c);
      }
      return true;
    };
    bool going = true;
    for (const Shot& c : Candidates(so.angleStep, so.draws, so))
      if (going) going = attempt(c);
    if (going && !best) {
      std::stable_sort(misses.begin(), misses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      const auto seeds = std::vector<std::pair<float, Shot>>(
          misses.begin(), misses.begin() + std::min<std::ptrdiff_t>(so.refineSeeds, std::ssize(misses)));
      for (const auto& [miss, seed] : seeds) {
        for (float a = seed.angleDeg - so.angleStep; a <= seed.angleDeg + so.angleStep + 1e-3f && going && !best;
             a += so.refineAngleStep) {
          if (a < so.minAngle - 1e-3f || a > so.maxAngle + 1e-3f) continue;
          for (float d : so.refineDraws)
            if (going && !best && std::abs(d - seed.draw) <= kRefineDrawReach) going = attempt({a, d});
        }
      }
      for (const Shot& c : Candidates(so.refineAngleStep, so.refineDraws, so))
        if (going && !best) going = attempt(c);
    }
    if (!error.empty()) {
      result.message = error;
      return result;
    }
    if (result.won) return result;
    if (!best) break;
    result.shots.push_back(*best);
    prefix = std::move(bestScript);
    rescued = bestOutcome.rescued;
    nextPressAt = std::max(prefix.back().time + probe.coolTime, bestOutcome.lastStopAt) + kReloadMargin;
  }
  result.message = result.shots.empty()
                       ? fmt::format("no shot of the grid frees a captive of stage {}", stage)
                       : fmt::format("stage {}: {} of {} captives freed with {} arrows", stage, rescued,
                                     probe.captives, result.shots.size());
  result.shots.clear();
  result.script.clear();
  return result;
}

}  // namespace tav::app
