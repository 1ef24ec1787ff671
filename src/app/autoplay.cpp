#include "app/autoplay.h"

#include <sys/wait.h>
#include <unistd.h>

// Lean trial forks need glibc on Linux (its loader's library list, _Fork); elsewhere (the
// browser build) every fork is a full one.
#if defined(__linux__) && defined(__GLIBC__)
#define TAVRIN_LEAN_FORKS 1
#include <link.h>
#include <sys/mman.h>
#include <sys/single_threaded.h>
#else
#define TAVRIN_LEAN_FORKS 0
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "level/arrow.h"
#include "level/bow_control.h"
#include "level/level_game.h"
#include "level/victim.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/sound_bank.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/picture.h"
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
// A shot is watched at least this long after its arrows stopped, and until no body but a
// captive moves faster than these (units/s, degrees/s), or the settle time is over.
constexpr double kLeastSettle = 0.15;
constexpr float kStillSpeed = 0.3f, kStillSpin = 20;
// The end of a shot is looked for every few frames: each look walks the whole stage.
constexpr int kLookEvery = 3;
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

// The stage objects the solver watches, kept as the engine adds and removes components: a trial
// looks at them every frame, and walking the whole scene for them each time cost more than the
// physics. A list answers what FindObjectsOfType would, in creation order instead of scene order
// (every use below is a count, a minimum or an any).
class StageWatch : public eng::EngineSystem {
 public:
  template <class T>
  [[nodiscard]] std::vector<T*> Live() const {
    std::vector<T*> out;
    for (T* c : std::get<std::vector<T*>>(m_lists))
      if (!c->destroyPending() && c->gameObject()->activeInHierarchy()) out.push_back(c);
    return out;
  }

  // What was made before the watch was added.
  void Seed() {
    std::apply([](auto&... list) { (SeedList(list), ...); }, m_lists);
  }

  void OnComponentAdded(eng::Component* c) override {
    std::apply([c](auto&... list) { (Keep(list, c), ...); }, m_lists);
  }
  void OnComponentRemoved(eng::Component* c) override {
    std::apply([c](auto&... list) { (Drop(list, c), ...); }, m_lists);
  }

 private:
  template <class T>
  static void SeedList(std::vector<T*>& list) {
    list = eng::FindObjectsOfType<T>(true);
  }
  template <class T>
  static void Keep(std::vector<T*>& list, eng::Component* c) {
    if (T* t = dynamic_cast<T*>(c)) list.push_back(t);
  }
  template <class T>
  static void Drop(std::vector<T*>& list, eng::Component* c) {
    std::erase_if(list, [c](T* t) { return static_cast<eng::Component*>(t) == c; });
  }

  std::tuple<std::vector<Arrow*>, std::vector<Victim*>, std::vector<eng::Rigidbody2D*>, std::vector<BowControl*>,
             std::vector<LauncherTrigger*>, std::vector<BreakableBox*>, std::vector<TNTBomb*>, std::vector<Bomb*>,
             std::vector<ArrowHelperBase*>, std::vector<Bird*>>
      m_lists;
};

StageMarks ReadMarks(const StageWatch& w) {
  StageMarks m;
  if (const std::vector<BowControl*> bows = w.Live<BowControl>(); !bows.empty()) {
    m.bowX = std::lround(bows.front()->transform().position().x * 10);
    m.bowY = std::lround(bows.front()->transform().position().y * 10);
  }
  for (const LauncherTrigger* t : w.Live<LauncherTrigger>()) m.launchersFired += t->used() ? 1 : 0;
  m.crates = static_cast<int>(w.Live<BreakableBox>().size());
  m.dynamite = static_cast<int>(w.Live<TNTBomb>().size());
  for (const ArrowHelperBase* h : w.Live<ArrowHelperBase>()) m.helpers += h->triggered() ? 0 : 1;
  for (const Bird* b : w.Live<Bird>()) m.deadBirds += b->dead() ? 1 : 0;
  return m;
}

// Something the shot set off is still on its way: a thrown bomb, a catapult about to let go.
bool StageBusy(const StageWatch& w) {
  if (!w.Live<Bomb>().empty()) return true;
  for (const LauncherTrigger* t : w.Live<LauncherTrigger>())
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
// Outcomes cross from a forked trial to its parent as bytes.
static_assert(std::is_trivially_copyable_v<Outcome>);

bool AnyArrowFlying(const StageWatch& w) {
  for (Arrow* arrow : w.Live<Arrow>())
    if (arrow->IS_FLYING()) return true;
  return false;
}

// Nothing moves but the captives (who swing once freed): whatever the shot set going has come
// to rest.
bool StageStill(const StageWatch& w) {
  for (const eng::Rigidbody2D* body : w.Live<eng::Rigidbody2D>()) {
    if (body->bodyType() != eng::RigidbodyType2D::Dynamic || !body->simulated() || body->IsSleeping()) continue;
    if (body->velocity().Length() < kStillSpeed && std::abs(body->angularVelocity()) < kStillSpin) continue;
    if (body->gameObject()->GetComponentInParent<Victim>()) continue;
    return false;
  }
  return true;
}

// The ropes of the captives not yet freed: where a near miss is measured from.
std::vector<eng::Transform*> OpenRopes(const StageWatch& w) {
  std::vector<eng::Transform*> out;
  for (Victim* v : w.Live<Victim>()) {
    if (v->rescued() || !v->alive()) continue;
    for (eng::Transform* part : v->transform().children()) {
      if (!part->gameObject()->name().starts_with("Rope")) continue;
      out.push_back(part);
      for (eng::Transform* seg : part->children()) out.push_back(seg);
    }
  }
  return out;
}

bool SameEvent(const ScriptEvent& a, const ScriptEvent& b) {
  return a.kind == b.kind && a.time == b.time && a.x == b.x && a.y == b.y;
}

// One live headless run of the real game, straight into the stage. The search holds it at the
// moment before a shot and forks it for every candidate: each fork plays on from exactly the
// state a fresh run fed the same script would reach (headless runs repeat), without replaying
// the start-up and the earlier shots. Every trial's data folder is scratch and its stores live
// in memory, so forks change only their own copies.
class Session {
 public:
  Session(int stage, const SolverOptions& so) : m_so(so) {
    m_dir.SeedFrom(so.seedDataDir);
    Options o;
    o.headless = true;
    o.dataDir = m_dir.path();
    o.scratchData = true;
    o.scene = kLevelScene;
    o.stage = stage;
    m_rt = std::make_unique<Runtime>(o);
    eng::Engine& engine = m_rt->engine();
    // Added before the stage loads; Seed takes in what the runtime made already.
    m_watch = engine.AddSystem(std::make_unique<StageWatch>());
    engine.MakeCurrent();
    m_watch->Seed();
    m_stopSub = eng::EventSubscription(Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float) {
      m_stopAt = m_rt->engine().time().time;
      if (m_stopAt >= m_countFrom) ++m_stops;
    }));
    m_running = m_rt->Start(std::nullopt);
  }
  ~Session() {
    m_stopSub.Reset();
    if (m_rt) m_rt->Shutdown();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] double now() { return m_rt->engine().time().time; }

  // Runs until the stage takes input: the facts every shot starts from.
  Outcome WaitForPlay() {
    Outcome out;
    while (Running()) {
      m_rt->Frame();
      LevelGame* game = LevelGame::existing();
      if (game && game->IS_PLAYING() && game->stageData()) {
        out.started = true;
        out.playStartsAt = now();
        out.captives = game->stageData()->nSaveCnt;
        out.arrows = game->stageData()->nArrowCnt;
        out.state = game->STATUS();
        if (const BowControl* bow = game->BOW.Get()) {
          out.coolTime = bow->coolTime();
          out.dragToDraw = bow->mulDistaceDrag;
        }
        break;
      }
      if (now() >= m_so.startCapSeconds) break;
    }
    out.endedAt = now();
    out.marks = ReadMarks(*m_watch);
    m_base = out;
    return out;
  }

  // Feeds `events` (all still ahead) and watches until `shots` arrows stopped from `missFrom` on
  // (the last release) and the stage settled, the stage is decided, or `until` game seconds;
  // near misses count from `missFrom` on too.
  Outcome Play(std::vector<ScriptEvent> events, int shots, double missFrom, double until) {
    Outcome out = m_base;
    m_stops = 0;
    m_countFrom = missFrom;
    int sinceLook = kLookEvery;
    if (m_pressedAhead && !events.empty() && SameEvent(events.front(), *m_pressedAhead)) events.erase(events.begin());
    m_pressedAhead.reset();
    m_rt->SetScript(std::move(events));
    // Decided while the press was played ahead: the shot comes too late, as it would have here.
    bool decided = std::exchange(m_decidedAhead, false);
    while (Running()) {
      if (!std::exchange(decided, false)) m_rt->Frame();
      const double t = now();
      LevelGame* game = LevelGame::existing();
      if (game) {
        // Near misses while the shot's arrow flies; those of earlier shots lie stuck where they
        // ended, and before the release nothing flies.
        if (t >= missFrom && m_stops < shots) {
          std::optional<std::vector<eng::Transform*>> ropes;
          for (Arrow* arrow : m_watch->Live<Arrow>()) {
            const auto* body = arrow->GetComponent<eng::Rigidbody2D>();
            if (!body || body->velocity().Length() <= 1) continue;
            if (!ropes) ropes = OpenRopes(*m_watch);
            const eng::Vec2 at = arrow->transform().position();
            for (const eng::Transform* rope : *ropes)
              out.nearestMiss = std::min(out.nearestMiss, eng::Vec2::Distance(rope->position(), at));
          }
        }
        out.state = game->STATUS();
        out.rescued = out.captives - game->saveCountLeft();
        if (out.state == LevelGame::GameState::Success || out.state == LevelGame::GameState::Fail) break;
        // Once the arrows stopped the shot is over when the stage is still, or after the settle
        // time at the latest: a helper bowman's arrows fly after the shot that set him off has
        // stopped, and knocked dynamite takes a moment to fall.
        if (m_stops >= shots && t >= m_stopAt + kLeastSettle && ++sinceLook >= kLookEvery) {
          sinceLook = 0;
          if (!AnyArrowFlying(*m_watch) && !StageBusy(*m_watch) &&
              (t >= m_stopAt + m_so.settleSeconds || StageStill(*m_watch)))
            break;
        }
      }
      if (t >= until) break;
    }
    out.endedAt = now();
    out.lastStopAt = m_stopAt;
    out.marks = ReadMarks(*m_watch);
    return out;
  }

  // Plays on without input up to the frame before `t`, where the next press is due.
  void AdvanceTo(double t) {
    m_pressedAhead.reset();
    m_decidedAhead = false;
    m_rt->SetScript({});
    while (Running() && now() + kFrame < t - 1e-9) m_rt->Frame();
  }

  // Every shot from here presses at the same time and place and moves only from `moveAt` on:
  // the frames up to then are played once, here, instead of in every trial. Play leaves out
  // the press when its script starts with it. Stops early where the stage is decided, so that
  // a trial ends on the same frame as one that played those frames itself.
  void PressAhead(const ScriptEvent& press, double moveAt) {
    m_rt->SetScript({press});
    m_pressedAhead = press;
    while (Running() && now() + 1e-9 < moveAt) {
      m_rt->Frame();
      const LevelGame* game = LevelGame::existing();
      const auto state = game ? game->STATUS() : LevelGame::GameState::None;
      if (state == LevelGame::GameState::Success || state == LevelGame::GameState::Fail) {
        m_decidedAhead = true;
        break;
      }
    }
  }

 private:
  bool Running() { return m_running && !m_rt->engine().quitRequested() && !m_rt->startSceneFailed(); }

  const SolverOptions& m_so;
  ScratchDir m_dir;
  std::unique_ptr<Runtime> m_rt;
  StageWatch* m_watch = nullptr;  // owned by the engine
  eng::EventSubscription m_stopSub;
  bool m_running = false;
  int m_stops = 0;  // arrows stopped since m_countFrom
  double m_countFrom = 0;
  double m_stopAt = 0;
  Outcome m_base;
  std::optional<ScriptEvent> m_pressedAhead;  // fed by PressAhead, not yet part of a Play
  bool m_decidedAhead = false;
};

#if TAVRIN_LEAN_FORKS
// Lean forks. Fork copies every mapping of the process, and with the libraries that the
// executable's own libraries load in turn (image and font codecs, sound formats, network and
// desktop stacks: over a hundred of them) that is about 700, most of the cost of a trial's fork
// and exit. A trial plays the stage with the game, the engine and the executable's direct
// libraries, so the indirect ones are left out of trial forks (MADV_DONTFORK) and fenced off in
// the copy, where touching them faults instead of finding whatever was mapped there later. A
// copy that dies is run again as a full copy, and this process forks only full copies from
// then on: a lean fork can cost time, never a result.
class LeanForks {
 public:
  // Marks the indirect libraries; the first call finds them.
  static void Enable() {
    State& s = state();
    if (s.off || s.marked) return;
    if (!s.found) {
      s.found = true;
      s.ranges = IndirectLibraries();
    }
    s.marked = !s.ranges.empty() && Advise(s.ranges, MADV_DONTFORK);
    if (!s.marked) (void)Advise(s.ranges, MADV_DOFORK);
  }
  [[nodiscard]] static bool active() { return state().marked; }
  // From now on this process forks full copies.
  static void Disable() {
    State& s = state();
    s.off = true;
    if (s.marked) (void)Advise(s.ranges, MADV_DOFORK);
    s.marked = false;
  }
  // Around a fork that must copy everything: a search that goes on in the copy.
  static void Suspend() {
    if (state().marked) (void)Advise(state().ranges, MADV_DOFORK);
  }
  static void Resume() {
    if (state().marked) (void)Advise(state().ranges, MADV_DONTFORK);
  }
  // In a lean copy, at once: the left-out ranges become inaccessible mappings. False when one
  // could not be fenced (the copy must not run then).
  [[nodiscard]] static bool Fence() {
    for (const auto& [from, to] : state().ranges)
      if (::mmap(reinterpret_cast<void*>(from), to - from, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0) == MAP_FAILED)
        return false;
    return true;
  }

 private:
  struct State {
    bool found = false, marked = false, off = false;
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  };
  static State& state() {
    static State s;
    return s;
  }

  static bool Advise(const std::vector<std::pair<uintptr_t, uintptr_t>>& ranges, int advice) {
    bool ok = true;
    for (const auto& [from, to] : ranges) ok = ::madvise(reinterpret_cast<void*>(from), to - from, advice) == 0 && ok;
    return ok;
  }

  // The sonames the executable itself names (DT_NEEDED).
  static std::set<std::string> DirectNeeds() {
    std::set<std::string> out;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto& needs = *static_cast<std::set<std::string>*>(data);
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            if (info->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
            const auto* dyn = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            uintptr_t strtab = 0;
            for (const ElfW(Dyn)* d = dyn; d->d_tag != DT_NULL; ++d)
              if (d->d_tag == DT_STRTAB) strtab = d->d_un.d_ptr;
            // The loader relocates the table's address in place on most targets, not on all.
            if (strtab != 0 && strtab < info->dlpi_addr) strtab += info->dlpi_addr;
            for (const ElfW(Dyn)* d = dyn; strtab != 0 && d->d_tag != DT_NULL; ++d)
              if (d->d_tag == DT_NEEDED) needs.insert(reinterpret_cast<const char*>(strtab + d->d_un.d_val));
          }
          return 1;  // the executable comes first: done
        },
        &out);
    return out;
  }

  // Address spans of the loaded libraries that the executable does not name itself, merged
  // where they touch. The loader, the vDSO and the executable stay.
  static std::vector<std::pair<uintptr_t, uintptr_t>> IndirectLibraries() {
    struct Scan {
      std::set<std::string> keep;
      std::vector<std::pair<uintptr_t, uintptr_t>> spans;
      bool first = true;
    } scan{DirectNeeds(), {}, true};
    if (scan.keep.empty()) return {};
    const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto& sc = *static_cast<Scan*>(data);
          const bool exe = std::exchange(sc.first, false);
          const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
          const std::string_view base = path.substr(path.rfind('/') + 1);
          if (exe || base.empty() || base.starts_with("ld-") || base.starts_with("linux-vdso") ||
              base.starts_with("linux-gate") || sc.keep.contains(std::string(base)))
            return 0;
          uintptr_t lo = UINTPTR_MAX, hi = 0;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            lo = std::min<uintptr_t>(lo, info->dlpi_addr + ph.p_vaddr);
            hi = std::max<uintptr_t>(hi, info->dlpi_addr + ph.p_vaddr + ph.p_memsz);
          }
          if (lo < hi) sc.spans.emplace_back(lo, hi);
          return 0;
        },
        &scan);
    for (auto& [lo, hi] : scan.spans) lo &= ~(page - 1), hi = (hi + page - 1) & ~(page - 1);
    std::sort(scan.spans.begin(), scan.spans.end());
    std::vector<std::pair<uintptr_t, uintptr_t>> merged;
    for (const auto& sp : scan.spans) {
      if (!merged.empty() && sp.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, sp.second);
      else
        merged.push_back(sp);
    }
    return merged;
  }
};
#else
// No lean copies here: every trial is a full fork.
class LeanForks {
 public:
  static void Enable() {}
  [[nodiscard]] static bool active() { return false; }
  static void Disable() {}
  static void Suspend() {}
  static void Resume() {}
  [[nodiscard]] static bool Fence() { return false; }
};
#endif

enum class Copy { Lean, Full };

// Runs `work` in a forked copy of this process and answers what it returned, or nothing when
// the copy died. The copy ends with _exit: no destructor or buffered output of the parent runs
// twice.
std::optional<std::string> InFork(const std::function<std::string()>& work, Copy copy) {
  std::fflush(nullptr);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
    // A lean copy is made with _Fork, which runs no fork handlers: those of the left-out libraries
    // are not there to run. With no other thread nobody holds a lock that the handlers would have
    // to reset, so only a single-threaded process forks lean.
#if TAVRIN_LEAN_FORKS
  const bool lean = copy == Copy::Lean && LeanForks::active() && __libc_single_threaded;
#else
  const bool lean = false;
#endif
  if (!lean) LeanForks::Suspend();
#if TAVRIN_LEAN_FORKS
  const pid_t pid = lean ? ::_Fork() : ::fork();
#else
  const pid_t pid = ::fork();
#endif
  if (!lean && pid != 0) LeanForks::Resume();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    if (lean && !LeanForks::Fence()) ::_exit(1);
    // A fault in a lean copy may only mean that it needed a library left out: no crash report
    // (a sanitizer's would look for those libraries too), the full copy will show a real one.
    if (lean) {
      std::signal(SIGSEGV, SIG_DFL);
      std::signal(SIGBUS, SIG_DFL);
    }
    // A full copy forks lean trials of its own.
    if (!lean) LeanForks::Resume();
    const std::string answer = work();
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
      if (n <= 0) ::_exit(1);
      done += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buf[65536];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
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

double SolveResult::winningShare() const {
  int tried = 0, winning = 0;
  for (const StepFigure& f : steps) tried += f.tried, winning += f.winning;
  return tried > 0 ? static_cast<double>(winning) / tried : 0.0;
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

using nlohmann::json;

json MarksJson(const StageMarks& m) {
  return {m.bowX, m.bowY, m.launchersFired, m.crates, m.dynamite, m.helpers, m.deadBirds};
}
StageMarks MarksFrom(const json& j) {
  StageMarks m;
  m.bowX = j.at(0), m.bowY = j.at(1), m.launchersFired = j.at(2), m.crates = j.at(3), m.dynamite = j.at(4);
  m.helpers = j.at(5), m.deadBirds = j.at(6);
  return m;
}

// The search over shots. Each shot is picked on the real stage as the earlier shots left it:
// the first candidate that wins, else the one that frees the most captives, searched on
// greedily. When no shot frees anybody, or freeing ones lead nowhere, the shots that changed
// the stage in some other way are searched on in turn, one per distinct change, so a set-up
// shot (teleporting the bow, firing a launcher, blowing crates) is kept when it leads to a win.
//
// The process that runs Solve for a node holds the session at that node; every candidate is
// a fork of it, and going one shot deeper is a fork that plays the chosen shot and searches on
// from there, handing its findings back.
class Search {
 public:
  Search(const SolverOptions& so, SolveResult& result, const Outcome& probe, Session& session)
      : m_so(so), m_result(result), m_probe(probe), m_session(session) {}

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
    m_session.AdvanceTo(MidFrame(node.nextPressAt));
    // Every candidate presses alike; only where it drags to differs.
    std::string unused;
    if (const auto shared =
            ParseInputScript(FormatInputScript(ShotEvents({}, node.nextPressAt, m_so)), "solver", &unused);
        shared && shared->size() >= 2)
      m_session.PressAhead(shared->front(), (*shared)[1].time);
    Pass pass;
    pass.inGrid = true;
    bool wonHere = false;
    for (const Shot& c : Candidates(m_so.angleStep, m_so.draws, m_so)) {
      const Step step = Attempt(node, c, pass);
      if (step == Step::Stop) return false;
      if (step == Step::Won) {
        wonHere = true;
        if (!m_so.measureWinningShare) break;
      }
    }
    pass.inGrid = false;
    if (wonHere) {
      m_result.steps = {Figure(node, pass, LevelGame::GameState::Success, 0, {}, true)};
      return true;
    }
    if (pass.best && Descend(node, *pass.best, pass)) return true;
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
    const auto finer = [&](const Shot& c) {
      const Step step = Attempt(node, c, pass);
      if (step == Step::Won) m_result.steps = {Figure(node, pass, LevelGame::GameState::Success, 0, {}, false)};
      return step == Step::Go;
    };
    for (const auto& [miss, seed] : seeds) {
      for (float a = seed.angleDeg - m_so.angleStep; a <= seed.angleDeg + m_so.angleStep + 1e-3f && !pass.best;
           a += m_so.refineAngleStep) {
        if (a < m_so.minAngle - 1e-3f || a > m_so.maxAngle + 1e-3f) continue;
        for (float d : m_so.refineDraws)
          if (!pass.best && std::abs(d - seed.draw) <= kRefineDrawReach && !finer({a, d})) return m_result.won;
      }
    }
    for (const Shot& c : Candidates(m_so.refineAngleStep, m_so.refineDraws, m_so))
      if (!pass.best && !finer(c)) return m_result.won;
    if (pass.best && Descend(node, *pass.best, pass)) return true;
    pass.changes.erase(pass.changes.begin(), pass.changes.begin() + static_cast<std::ptrdiff_t>(changesBefore));
    return TryChanges(node, pass);
  }

  [[nodiscard]] const std::string& error() const { return m_error; }
  [[nodiscard]] int mostRescued() const { return m_mostRescued; }
  [[nodiscard]] int mostShots() const { return m_mostShots; }

 private:
  enum class Step { Go, Won, Stop };
  struct Tried {
    Shot shot;
    std::vector<ScriptEvent> script;  // the whole script up to and with this shot
    std::vector<ScriptEvent> events;  // this shot's own
    Outcome outcome;
    bool onGrid = false;  // a shot of the coarse grid
  };
  // What one coarse-grid shot did, for the winning share.
  struct GridMark {
    LevelGame::GameState state;
    int rescued;
    StageMarks marks;
  };
  struct Pass {
    std::optional<Tried> best;
    std::vector<Tried> changes;  // one per distinct change of the stage, in the order found
    std::vector<std::pair<float, Shot>> misses;
    std::set<std::pair<long, long>> tried;
    std::set<StageMarks> seenChanges;
    bool inGrid = false;
    std::vector<GridMark> grid;
  };

  // The coarse grid's shots at this node that do what the solution's shot did: win, free as
  // many captives, or change the stage the same way. A solution's shot off the grid (found by
  // the finer search) is one more tried shot, and a winning one.
  static StepFigure Figure(const Node& node, const Pass& pass, LevelGame::GameState state, int rescued,
                           const StageMarks& marks, bool onGrid) {
    StepFigure f;
    f.tried = static_cast<int>(pass.grid.size()) + (onGrid ? 0 : 1);
    f.winning = onGrid ? 0 : 1;
    for (const GridMark& g : pass.grid) {
      const bool same = state == LevelGame::GameState::Success ? g.state == LevelGame::GameState::Success
                        : rescued > node.rescued               ? g.rescued >= rescued
                                                               : g.rescued == node.rescued && g.marks == marks;
      f.winning += same ? 1 : 0;
    }
    return f;
  }

  Node Next(const Node& node, const Tried& t) const {
    Node n;
    n.prefix = t.script;
    n.shots = node.shots;
    n.shots.push_back(t.shot);
    n.rescued = t.outcome.rescued;
    n.marks = t.outcome.marks;
    // The next press waits for the reload, the arrows and whatever the shot set off, and at
    // least the settle time after the last arrow stopped even where the trial saw the stage
    // still sooner: a player who waits that long meets the same stage.
    n.nextPressAt = std::max({t.script.back().time + m_probe.coolTime, t.outcome.lastStopAt + m_so.settleSeconds,
                              t.outcome.endedAt}) +
                    kReloadMargin;
    return n;
  }

  // Searches on after `t` in a fork that plays it; what the fork found comes back.
  bool Descend(const Node& node, const Tried& t, const Pass& pass) {
    const Node next = Next(node, t);
    const auto answer = InFork(
        [&] {
          const Outcome again =
              m_session.Play(t.events, 1, t.events.back().time, t.events.back().time + m_so.shotCapSeconds);
          if (again.rescued != t.outcome.rescued || again.marks != t.outcome.marks)
            m_error = fmt::format("a shot ({:.1f} deg, draw {:.2f}) did not repeat its outcome", t.shot.angleDeg,
                                  t.shot.draw);
          else
            Solve(next);
          json visited = json::array();
          for (const auto& [key, shotNo] : m_visited) visited.push_back({key.first, MarksJson(key.second), shotNo});
          json steps = json::array();
          for (const StepFigure& f : m_result.steps) steps.push_back({f.tried, f.winning});
          json shots = json::array();
          for (const Shot& s : m_result.shots) shots.push_back({s.angleDeg, s.draw});
          return json{{"won", m_result.won},
                      {"simulations", m_result.simulations},
                      {"mostRescued", m_mostRescued},
                      {"mostShots", m_mostShots},
                      {"error", m_error},
                      {"visited", visited},
                      {"steps", steps},
                      {"shots", shots},
                      {"script", FormatInputScript(m_result.script)}}
              .dump();
        },
        Copy::Full);
    if (!answer) {
      m_error = "a trial run of the search died (see the log)";
      return false;
    }
    const json j = json::parse(*answer);
    m_result.simulations = j.at("simulations");
    m_mostRescued = std::max(m_mostRescued, j.at("mostRescued").get<int>());
    m_mostShots = std::max(m_mostShots, j.at("mostShots").get<int>());
    m_error = j.at("error");
    for (const json& v : j.at("visited")) {
      const auto key = std::make_pair(v.at(0).get<int>(), MarksFrom(v.at(1)));
      const int shotNo = v.at(2);
      if (auto it = m_visited.find(key); it == m_visited.end() || it->second > shotNo) m_visited[key] = shotNo;
    }
    if (!j.at("won").get<bool>()) return false;
    m_result.won = true;
    m_result.shots.clear();
    for (const json& s : j.at("shots")) m_result.shots.push_back({s.at(0), s.at(1)});
    auto script = ParseInputScript(j.at("script").get<std::string>(), "solver", &m_error);
    if (!script) return false;
    m_result.script = std::move(*script);
    m_result.steps = {Figure(node, pass, t.outcome.state, t.outcome.rescued, t.outcome.marks, t.onGrid)};
    for (const json& f : j.at("steps")) m_result.steps.push_back({f.at(0), f.at(1)});
    return true;
  }

  bool TryChanges(const Node& node, Pass& pass) {
    int branches = 0;
    for (const Tried& t : pass.changes) {
      if (branches++ >= m_so.changeBranches || !m_error.empty()) break;
      if (Descend(node, t, pass)) return true;
    }
    pass.changes.clear();
    return false;
  }

  // Runs one candidate after the node's shots in a fork of the session.
  Step Attempt(const Node& node, const Shot& c, Pass& pass) {
    if (!pass.tried.insert({std::lround(c.angleDeg * 100), std::lround(c.draw * 1000)}).second) return Step::Go;
    if (m_result.simulations >= m_so.maxSimulations) return Step::Stop;
    const int shotNo = static_cast<int>(node.shots.size()) + 1;
    // A bow teleported to the right half aims back across the screen: the grid mirrored.
    const Shot aim = node.marks.bowX > 0 ? Shot{180 - c.angleDeg, c.draw} : c;
    // What autoplay feeds is the printed script: simulate exactly that.
    auto events = ParseInputScript(FormatInputScript(ShotEvents(aim, node.nextPressAt, m_so)), "solver", &m_error);
    if (!events) return Step::Stop;
    const double release = events->back().time;
    const auto trial = [&] {
      const Outcome o = m_session.Play(*events, 1, release, release + m_so.shotCapSeconds);
      return std::string(reinterpret_cast<const char*>(&o), sizeof o);
    };
    const auto bytes = RunTrialCopy(trial);
    if (!bytes || bytes->size() != sizeof(Outcome)) {
      m_error =
          fmt::format("the trial run of a shot ({:.1f} deg, draw {:.2f}) died (see the log)", aim.angleDeg, aim.draw);
      return Step::Stop;
    }
    Outcome o;
    std::memcpy(&o, bytes->data(), sizeof o);
    ++m_result.simulations;
    m_mostRescued = std::max(m_mostRescued, o.rescued);
    m_mostShots = std::max(m_mostShots, shotNo);
    if (pass.inGrid) pass.grid.push_back({o.state, o.rescued, o.marks});
    std::vector<ScriptEvent> script = node.prefix;
    script.insert(script.end(), events->begin(), events->end());
    if (o.state == LevelGame::GameState::Success) {
      if (!m_result.won) {
        m_result.shots = node.shots;
        m_result.shots.push_back(aim);
        m_result.script = std::move(script);
        m_result.won = true;
      }
      return Step::Won;
    }
    if (o.state == LevelGame::GameState::Fail) return Step::Go;
    if (o.rescued > node.rescued) {
      if (!pass.best || o.rescued > pass.best->outcome.rescued)
        pass.best = Tried{aim, std::move(script), std::move(*events), o, pass.inGrid};
    } else {
      if (o.marks != node.marks && pass.seenChanges.insert(o.marks).second)
        pass.changes.push_back(Tried{aim, std::move(script), std::move(*events), o, pass.inGrid});
      pass.misses.emplace_back(o.nearestMiss, c);
    }
    return Step::Go;
  }

  const SolverOptions& m_so;
  SolveResult& m_result;
  const Outcome& m_probe;
  Session& m_session;
  std::string m_error;
  int m_mostRescued = 0;
  int m_mostShots = 0;
  // States already searched from, with the shot number they were searched from.
  std::map<std::pair<int, StageMarks>, int> m_visited;
};

}  // namespace

void WarmCaches() {
  static bool warm = false;
  if (warm) return;
  warm = true;
  std::error_code ec;
  const std::filesystem::path art = eng::Resources::Root() / "art";
  for (auto it = std::filesystem::recursive_directory_iterator(art, ec); !ec && it != decltype(it){};
       it.increment(ec)) {
    const auto& path = it->path();
    if (path.extension() != ".svg" && path.extension() != ".png") continue;
    (void)eng::Picture::Find(path.lexically_relative(art).replace_extension().generic_string());
  }
  for (const std::string& name : eng::SoundBank::clipNames())
    if (auto clip = eng::AudioClip::Find(name)) (void)clip->length();
}

std::optional<std::string> RunTrialCopy(const std::function<std::string()>& work) {
  LeanForks::Enable();
  const bool lean = LeanForks::active();
  auto answer = InFork(work, Copy::Lean);
  if (lean && !answer) {
    eng::log::warn("a lean trial fork died; this process forks full copies from now on");
    LeanForks::Disable();
    answer = InFork(work, Copy::Full);
  }
  return answer;
}

SolveResult SolveStage(int stage, const SolverOptions& options) {
  SolverOptions so = options;
  SolveResult result;
  result.stage = stage;
  WarmCaches();
  Session session(stage, so);
  const Outcome probe = session.WaitForPlay();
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

  Search search(so, result, probe, session);
  Search::Node root;
  root.nextPressAt = probe.playStartsAt + kFrame;
  root.marks = probe.marks;
  if (search.Solve(root)) {
    // The forks stand for fresh runs; one fresh run of the whole script holds them to it.
    Session check(stage, so);
    check.WaitForPlay();
    const double end = result.script.back().time;
    const Outcome replay = check.Play(result.script, 1, end, end + so.shotCapSeconds);
    ++result.simulations;
    if (replay.state == LevelGame::GameState::Success) return result;
    result.won = false;
    result.message =
        fmt::format("stage {}: the shots found in the search do not win when the script is played afresh", stage);
  } else if (!search.error().empty()) {
    result.message = search.error();
  } else if (search.mostRescued() == 0) {
    result.message = fmt::format("no shot of the grid frees a captive of stage {}", stage);
  } else {
    result.message = fmt::format("stage {}: at most {} of {} captives freed within {} arrows", stage,
                                 search.mostRescued(), probe.captives, probe.arrows);
  }
  if (result.simulations >= so.maxSimulations)
    result.message += fmt::format(" (stopped after {} trial runs)", result.simulations);
  result.shots.clear();
  result.script.clear();
  result.steps.clear();
  return result;
}

}  // namespace tav::app
