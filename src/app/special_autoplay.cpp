#include "app/special_autoplay.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/autoplay.h"
#include "level/arrow.h"
#include "platform/core/game_object.h"
#include "platform/services/services.h"
#include "promo/service_settings.h"
#include "special/special_game1.h"
#include "special/special_game3.h"
#include "special/tavrin.h"

namespace tav::app {
namespace {

constexpr double kFrame = 1.0 / 60.0;
// The bowman needs a held frame to see the press and then turns with the drag.
constexpr int kPressToMoveFrames = 2;

double MidFrame(double t) { return (std::ceil(t / kFrame - 1e-6) + 0.5) * kFrame; }

struct Trial {
  bool started = false;
  double readyAt = 0;      // the bowman first ready (shots 0) or ready again after the last shot
  double score = -1;       // of the last shot
  bool lastArrow = false;  // the bowman has no arrow left
};

// One fresh headless run of the real game into `scene`, fed `script`; it watches for `shots`
// arrow stops and then for the bowman to be ready for the next one (or out of arrows).
Trial RunTrial(const std::string& scene, const std::vector<ScriptEvent>& script, int shots, double until,
               const SpecialScorer& scorer, const SpecialSearchOptions& so) {
  ScratchDir dir;
  dir.SeedFrom(so.seedDataDir);
  Options o;
  o.headless = true;
  o.dataDir = dir.path();
  o.scratchData = true;
  o.scene = scene;
  o.seed = so.seed;
  Trial out;
  int stops = 0;
  double stopAt = 0;
  {
    Runtime rt(o);
    // A provider of its own for each trial, made as a real run makes it (after the runtime, on
    // the trial's data folder): a provider kept from the last trial would find the player signed
    // in already, skip the sign-in and draw the game's random numbers in another order.
    eng::ServiceSettings services = MakeServiceSettings();
    services.service = {};  // trial runs never reach the online service
    eng::Services::InstallDefaults(services);
    eng::Engine& engine = rt.engine();
    eng::EventSubscription stopSub(Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([&](float v) {
      ++stops;
      stopAt = engine.time().time;
      if (stops == shots) out.score = scorer(v);
    }));
    rt.SetScript(script);
    if (rt.Start(std::nullopt)) {
      while (!engine.quitRequested() && !rt.startSceneFailed()) {
        rt.Frame();
        const double now = engine.time().time;
        const Tavrin* bowman = eng::FindObjectOfType<Tavrin>();
        if (bowman && bowman->READY() && !out.started) {
          out.started = true;
          out.readyAt = now;
          if (shots == 0) break;
        }
        if (bowman && shots > 0 && stops >= shots && now > stopAt) {
          out.lastArrow = bowman->ARROW_CNT() == 0;
          if (out.lastArrow || bowman->READY()) {
            out.readyAt = now;
            break;
          }
        }
        if (now >= until || (!out.started && now >= so.startCapSeconds)) break;
      }
    }
    rt.Shutdown();
    eng::Services::Reset();
  }
  return out;
}

struct Tried {
  SpecialShot shot;
  Trial trial;
  std::vector<ScriptEvent> script;
};

class ShotSearch {
 public:
  ShotSearch(const std::string& scene, const SpecialScorer& scorer, const SpecialSearchOptions& so, SpecialPlan& plan)
      : m_scene(scene), m_scorer(scorer), m_so(so), m_plan(plan) {}

  // The shot after `prefix`, pressed from `pressAt` on; shot number `shotNo` (1-based).
  std::optional<Tried> Try(const std::vector<ScriptEvent>& prefix, double pressAt, int shotNo, const SpecialShot& s) {
    std::vector<ScriptEvent> script = prefix;
    const auto events = SpecialShotEvents(s, pressAt, m_so);
    script.insert(script.end(), events.begin(), events.end());
    // What autoplay plays is the printed script: try exactly that.
    std::string error;
    auto parsed = ParseInputScript(FormatInputScript(script), "special search", &error);
    if (!parsed) {
      m_plan.message = error;
      return std::nullopt;
    }
    Tried t{s, RunTrial(m_scene, *parsed, shotNo, events.back().time + m_so.shotCapSeconds, m_scorer, m_so),
            std::move(*parsed)};
    ++m_plan.simulations;
    return t;
  }

  std::optional<Tried> Best(const std::vector<ScriptEvent>& prefix, double pressAt, int shotNo, double goal,
                            const std::optional<SpecialShot>& repeat) {
    std::optional<Tried> best;
    auto consider = [&](const SpecialShot& s) {
      auto t = Try(prefix, pressAt, shotNo, s);
      if (t && (!best || t->trial.score > best->trial.score)) best = std::move(t);
    };
    if (repeat) {
      consider(*repeat);
      if (best && best->trial.score >= goal) return best;
    }
    std::vector<std::pair<double, SpecialShot>> coarse;
    for (double hold : m_so.holds)
      for (float d = m_so.minDrag; d <= m_so.maxDrag + 1e-3f; d += m_so.dragStep) {
        auto t = Try(prefix, pressAt, shotNo, {d, hold});
        if (!t) return best;
        coarse.emplace_back(t->trial.score, t->shot);
        if (!best || t->trial.score > best->trial.score) best = std::move(t);
      }
    std::stable_sort(coarse.begin(), coarse.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto seeds = std::min<std::ptrdiff_t>(m_so.refineSeeds, std::ssize(coarse));
    for (std::ptrdiff_t k = 0; k < seeds; ++k) {
      const SpecialShot seed = coarse[static_cast<size_t>(k)].second;
      for (float d = seed.drag - m_so.dragStep + m_so.refineStep; d < seed.drag + m_so.dragStep - 1e-3f;
           d += m_so.refineStep)
        if (std::fabs(d - seed.drag) > 1e-3f) consider({d, seed.hold});
    }
    return best;
  }

 private:
  const std::string& m_scene;
  const SpecialScorer& m_scorer;
  const SpecialSearchOptions& m_so;
  SpecialPlan& m_plan;
};

}  // namespace

std::vector<ScriptEvent> SpecialShotEvents(const SpecialShot& shot, double pressAt, const SpecialSearchOptions& so) {
  const double press = MidFrame(pressAt);
  const double move = press + kPressToMoveFrames * kFrame;
  const double release = std::max(move + kFrame, MidFrame(press + shot.hold));
  // Reference pixels have y down: a drag up is a smaller y.
  return {{ScriptEvent::Kind::Press, press, so.pressX, so.pressY},
          {ScriptEvent::Kind::Move, move, so.pressX, so.pressY - shot.drag},
          {ScriptEvent::Kind::Release, release, 0, 0}};
}

SpecialPlan PlanSpecialGame(const std::string& scene, const SpecialScorer& scorer, double goal,
                            const SpecialSearchOptions& options) {
  SpecialPlan plan;
  const Trial probe = RunTrial(scene, {}, 0, options.startCapSeconds, scorer, options);
  ++plan.simulations;
  if (!probe.started) {
    plan.message = fmt::format("the bowman of \"{}\" was never ready within {} s", scene, options.startCapSeconds);
    return plan;
  }
  ShotSearch search(scene, scorer, options, plan);
  double pressAt = probe.readyAt + kFrame;
  std::optional<SpecialShot> repeat;
  for (int shotNo = 1;; ++shotNo) {
    // The bow comes back to the angle of the last shot: holding still repeats it.
    auto best = search.Best(plan.script, pressAt, shotNo, goal,
                            repeat ? std::optional<SpecialShot>({0, repeat->hold}) : std::nullopt);
    if (!best || best->trial.score < 0) {
      if (plan.message.empty()) plan.message = fmt::format("shot {} never stopped within the time", shotNo);
      return plan;
    }
    plan.shots.push_back(best->shot);
    plan.scores.push_back(best->trial.score);
    plan.script = std::move(best->script);
    repeat = best->shot;
    pressAt = best->trial.readyAt + kFrame;
    if (best->trial.lastArrow) break;
  }
  plan.found = std::all_of(plan.scores.begin(), plan.scores.end(), [&](double s) { return s >= goal; });
  if (!plan.found) plan.message = fmt::format("not every shot reached {}", goal);
  return plan;
}

SpecialScorer SpecialScorerFor(const std::string& scene) {
  if (scene.starts_with("SpecialGame1_"))
    return [](float stop) {
      const SpecialGame1* game = eng::FindObjectOfType<SpecialGame1>();
      return game ? static_cast<double>(SpecialGame1::ShotScore(stop, game->paperHeight() / 2)) : -1.0;
    };
  if (scene == "SpecialGame3_1")
    return [](float stop) {
      const Tavrin* bowman = eng::FindObjectOfType<Tavrin>();
      return bowman ? static_cast<double>(SpecialGame3::ShotScore(stop, bowman->transform().position().x)) : -1.0;
    };
  return {};
}

double SpecialGoalFor(const std::string& scene) {
  return scene.starts_with("SpecialGame1_") || scene == "SpecialGame3_1" ? 900 : 0;
}

SpecialSearchOptions SpecialSearchFor(const std::string& scene) {
  SpecialSearchOptions so;
  if (scene == "SpecialGame3_1") {
    // Full power comes after 2 s of holding, and a release seen a frame later is over-drawn
    // already: holds just short of it. The farthest throws leave at 40° to 45°, a drag of 400
    // to 530 pixels up from the first 23°.
    so.holds = {1.98, 1.95, 1.85};
    so.minDrag = -96;
    so.maxDrag = 600;
    so.dragStep = 24;
    so.refineStep = 4;
  }
  return so;
}

}  // namespace tav::app
