#include "app/autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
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
#include "stage/animals.h"
#include "stage/arrow_helpers.h"
#include "stage/explosives.h"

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

// What a shot may change in a stage besides freeing captives. A shot that frees nobody but
// changes one of these (the bow teleported, a launcher fired, a crate or dynamite blown, a
// helper set off, a bird brought down) may open the way for the next one.
struct StageMarks {
  long bowX = 0, bowY = 0;  // the bow's place in tenths of a unit
  int launchersFired = 0;
  int crates = 0;
  int dynamite = 0;
  int helpers = 0;
  int deadBirds = 0;
  auto operator<=>(const StageMarks&) const = default;
};

StageMarks ReadMarks() {
  StageMarks m;
  if (const BowControl* bow = eng::FindObjectOfType<BowControl>()) {
    m.bowX = std::lround(bow->transform().position().x * 10);
    m.bowY = std::lround(bow->transform().position().y * 10);
  }
  for (const LauncherTrigger* t : eng::FindObjectsOfType<LauncherTrigger>()) m.launchersFired += t->used() ? 1 : 0;
  m.crates = static_cast<int>(eng::FindObjectsOfType<BreakableBox>().size());
  m.dynamite = static_cast<int>(eng::FindObjectsOfType<TNTBomb>().size());
  for (const ArrowHelperBase* h : eng::FindObjectsOfType<ArrowHelperBase>()) m.helpers += h->triggered() ? 0 : 1;
  for (const Bird* b : eng::FindObjectsOfType<Bird>()) m.deadBirds += b->dead() ? 1 : 0;
  return m;
}

// Something the shot set off is still on its way: a thrown bomb, a catapult about to let go.
bool StageBusy() {
  if (!eng::FindObjectsOfType<Bomb>().empty()) return true;
  for (const LauncherTrigger* t : eng::FindObjectsOfType<LauncherTrigger>())
    if (t->releasePending()) return true;
  return false;
}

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
  double endedAt = 0;     // game seconds when the trial stopped watching
  StageMarks marks;       // the stage as the trial left it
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

bool AnyArrowFlying() {
  for (Arrow* arrow : eng::FindObjectsOfType<Arrow>())
    if (arrow->IS_FLYING()) return true;
  return false;
}

// One trial: a fresh run of the real game headless, straight into the stage, fed `script`.
// It ends `settle` seconds after the `shots`-th arrow stopped, when the stage is decided, or
// at `until` game seconds; near misses count from `missFrom` on.
Outcome Trial(int stage, const std::vector<ScriptEvent>& script, int shots, double missFrom, double until,
              const SolverOptions& so) {
  ScratchDir dir;
  dir.SeedFrom(so.seedDataDir);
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
          // A helper bowman's arrows fly after the shot that set him off has stopped.
          if (stops >= shots && now >= stopAt + so.settleSeconds && !AnyArrowFlying() && !StageBusy()) break;
        }
        if (now >= until || (!out.started && now >= so.startCapSeconds)) break;
      }
      out.endedAt = engine.time().time;
      out.marks = ReadMarks();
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

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  m_path = std::filesystem::temp_directory_path() / fmt::format("tavrin-solver-{}-{}", ::getpid(), counter++);
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
  std::filesystem::create_directories(m_path, ec);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(m_path, ec);
}

void ScratchDir::SeedFrom(const std::filesystem::path& dataDir) const {
  if (dataDir.empty()) return;
  std::error_code ec;
  const auto prefs = dataDir / "prefs.db";
  if (std::filesystem::exists(prefs, ec))
    std::filesystem::copy_file(prefs, m_path / "prefs.db", std::filesystem::copy_options::overwrite_existing, ec);
}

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
      case ScriptEvent::Kind::Press:
        out += fmt::format("{:.4f} press {:.2f} {:.2f}\n", e.time, e.x, e.y);
        break;
      case ScriptEvent::Kind::Move:
        out += fmt::format("{:.4f} move {:.2f} {:.2f}\n", e.time, e.x, e.y);
        break;
      case ScriptEvent::Kind::Release:
        out += fmt::format("{:.4f} release\n", e.time);
        break;
      case ScriptEvent::Kind::Back:
        out += fmt::format("{:.4f} back\n", e.time);
        break;
      case ScriptEvent::Kind::Quit:
        out += fmt::format("{:.4f} quit\n", e.time);
        break;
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

namespace {

// The search over shots. Each shot is picked on the real stage as the earlier shots left it:
// the first candidate that wins, else the one that frees the most captives, searched on
// greedily. When no shot frees anybody, or freeing ones lead nowhere, the shots that changed
// the stage in some other way are searched on in turn, one per distinct change, so a set-up
// shot (teleporting the bow, firing a launcher, blowing crates) is kept when it leads to a win.
class Search {
 public:
  Search(int stage, const SolverOptions& so, SolveResult& result, const Outcome& probe)
      : m_stage(stage), m_so(so), m_result(result), m_probe(probe) {}

  struct Node {
    std::vector<ScriptEvent> prefix;
    std::vector<Shot> shots;
    int rescued = 0;
    double nextPressAt = 0;
    StageMarks marks;
  };

  // True when won; m_result then holds the shots. `error` stops the whole search.
  bool Solve(const Node& node) {
    const int shotNo = static_cast<int>(node.shots.size()) + 1;
    if (shotNo > m_probe.arrows || !m_error.empty() || m_result.simulations >= m_so.maxSimulations) return false;
    // Two orders of set-up shots that end in the same state need one search.
    const auto key = std::make_pair(node.rescued, node.marks);
    if (auto it = m_visited.find(key); it != m_visited.end() && it->second <= shotNo) return false;
    m_visited[key] = shotNo;
    Pass pass;
    for (const Shot& c : Candidates(m_so.angleStep, m_so.draws, m_so))
      if (!Attempt(node, c, pass)) return m_result.won;
    if (pass.best && Solve(Next(node, *pass.best))) return true;
    if (!m_error.empty()) return false;
    if (TryChanges(node, pass)) return true;
    if (pass.best || !m_error.empty()) return false;
    // Nothing of the coarse grid helped: a finer grid near the coarse shots that came nearest
    // to a rope, then over the whole range.
    std::stable_sort(pass.misses.begin(), pass.misses.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto seeds = std::vector<std::pair<float, Shot>>(
        pass.misses.begin(), pass.misses.begin() + std::min<std::ptrdiff_t>(m_so.refineSeeds, std::ssize(pass.misses)));
    const size_t changesBefore = pass.changes.size();
    for (const auto& [miss, seed] : seeds) {
      for (float a = seed.angleDeg - m_so.angleStep; a <= seed.angleDeg + m_so.angleStep + 1e-3f && !pass.best;
           a += m_so.refineAngleStep) {
        if (a < m_so.minAngle - 1e-3f || a > m_so.maxAngle + 1e-3f) continue;
        for (float d : m_so.refineDraws)
          if (!pass.best && std::abs(d - seed.draw) <= kRefineDrawReach && !Attempt(node, {a, d}, pass))
            return m_result.won;
      }
    }
    for (const Shot& c : Candidates(m_so.refineAngleStep, m_so.refineDraws, m_so))
      if (!pass.best && !Attempt(node, c, pass)) return m_result.won;
    if (pass.best && Solve(Next(node, *pass.best))) return true;
    pass.changes.erase(pass.changes.begin(), pass.changes.begin() + static_cast<std::ptrdiff_t>(changesBefore));
    return TryChanges(node, pass);
  }

  [[nodiscard]] const std::string& error() const { return m_error; }
  [[nodiscard]] int mostRescued() const { return m_mostRescued; }
  [[nodiscard]] int mostShots() const { return m_mostShots; }

 private:
  struct Tried {
    Shot shot;
    std::vector<ScriptEvent> script;
    Outcome outcome;
  };
  struct Pass {
    std::optional<Tried> best;
    std::vector<Tried> changes;  // one per distinct change of the stage, in the order found
    std::vector<std::pair<float, Shot>> misses;
    std::set<std::pair<long, long>> tried;
    std::set<StageMarks> seenChanges;
  };

  Node Next(const Node& node, const Tried& t) const {
    Node n;
    n.prefix = t.script;
    n.shots = node.shots;
    n.shots.push_back(t.shot);
    n.rescued = t.outcome.rescued;
    n.marks = t.outcome.marks;
    // The next press waits for the reload, the arrows and whatever the shot set off.
    n.nextPressAt =
        std::max({t.script.back().time + m_probe.coolTime, t.outcome.lastStopAt, t.outcome.endedAt}) + kReloadMargin;
    return n;
  }

  bool TryChanges(const Node& node, Pass& pass) {
    int branches = 0;
    for (const Tried& t : pass.changes) {
      if (branches++ >= m_so.changeBranches || !m_error.empty()) break;
      if (Solve(Next(node, t))) return true;
    }
    pass.changes.clear();
    return false;
  }

  // Runs one candidate after the node's shots; false when the search must stop (won, or a
  // broken script).
  bool Attempt(const Node& node, const Shot& c, Pass& pass) {
    if (!pass.tried.insert({std::lround(c.angleDeg * 100), std::lround(c.draw * 1000)}).second) return true;
    if (m_result.simulations >= m_so.maxSimulations) return false;
    const int shotNo = static_cast<int>(node.shots.size()) + 1;
    std::vector<ScriptEvent> script = node.prefix;
    // A bow teleported to the right half aims back across the screen: the grid mirrored.
    const Shot aim = node.marks.bowX > 0 ? Shot{180 - c.angleDeg, c.draw} : c;
    const auto events = ShotEvents(aim, node.nextPressAt, m_so);
    script.insert(script.end(), events.begin(), events.end());
    // What autoplay feeds is the printed script: simulate exactly that.
    auto parsed = ParseInputScript(FormatInputScript(script), "solver", &m_error);
    if (!parsed) return false;
    const Outcome o =
        Trial(m_stage, *parsed, shotNo, events.back().time, events.back().time + m_so.shotCapSeconds, m_so);
    ++m_result.simulations;
    m_mostRescued = std::max(m_mostRescued, o.rescued);
    m_mostShots = std::max(m_mostShots, shotNo);
    if (o.state == LevelGame::GameState::Success) {
      m_result.shots = node.shots;
      m_result.shots.push_back(aim);
      m_result.script = std::move(*parsed);
      m_result.won = true;
      return false;
    }
    if (o.state == LevelGame::GameState::Fail) return true;
    if (o.rescued > node.rescued) {
      if (!pass.best || o.rescued > pass.best->outcome.rescued) pass.best = Tried{aim, std::move(*parsed), o};
    } else {
      if (o.marks != node.marks && pass.seenChanges.insert(o.marks).second)
        pass.changes.push_back(Tried{aim, std::move(*parsed), o});
      pass.misses.emplace_back(o.nearestMiss, c);
    }
    return true;
  }

  int m_stage;
  const SolverOptions& m_so;
  SolveResult& m_result;
  const Outcome& m_probe;
  std::string m_error;
  int m_mostRescued = 0;
  int m_mostShots = 0;
  // States already searched from, with the shot number they were searched from.
  std::map<std::pair<int, StageMarks>, int> m_visited;
};

}  // namespace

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

  Search search(stage, so, result, probe);
  Search::Node root;
  root.nextPressAt = probe.playStartsAt + kFrame;
  root.marks = probe.marks;
  if (search.Solve(root)) return result;
  if (!search.error().empty())
    result.message = search.error();
  else if (search.mostRescued() == 0)
    result.message = fmt::format("no shot of the grid frees a captive of stage {}", stage);
  else
    result.message = fmt::format("stage {}: at most {} of {} captives freed within {} arrows", stage,
                                 search.mostRescued(), probe.captives, probe.arrows);
  if (result.simulations >= so.maxSimulations)
    result.message += fmt::format(" (stopped after {} trial runs)", result.simulations);
  result.shots.clear();
  result.script.clear();
  return result;
}

}  // namespace tav::app
