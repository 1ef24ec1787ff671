/*
 * Runs the game world: it keeps the clock, calls component hooks in frame order, resumes routines,
 * and creates and destroys objects and scenes. Destruction has two stages: an object is marked
 * dead and its handle withdrawn at once, but its memory waits for `FreeGraveyard`, since its own
 * code may be on the call stack. Whatever can alter which components run must call
 * `RunStateChanged`, because the start and update passes reuse cached results while `m_runEpoch`
 * stands still. Scene changes are queued and carried out at the end of the frame. The static
 * facades at the end act on the current engine and fall back to defaults when there is none.
 */
#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/scene_loader.h"
#include "platform/core/singleton.h"

namespace eng {
namespace {
// Set by the newest engine's constructor and put back by its destructor, so nested engines should
// be destroyed in reverse order of creation.
Engine* g_current = nullptr;
// One counter serves every table and engine, so a reused slot gets a different uid and old handles
// to it stop matching.
std::atomic<uint32_t> g_nextUid{1};

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

namespace detail {
double RoutineGameTime() { return g_current ? g_current->time().time : 0.0; }
double RoutineRealTime() { return g_current ? g_current->time().realtime : 0.0; }
uint64_t RoutineFrame() { return g_current ? g_current->time().frameCount : 0; }
}  // namespace detail

// The function runs when a later `Frame` drains the queue, before that frame's fixed steps. With
// no current engine it is dropped.
void PostToMainThread(std::function<void()> fn) {
  if (g_current) g_current->mainQueue().Post(std::move(fn));
}

template <class T>
HandleId Engine::SlotTable<T>::Add(T* p) {
  uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots.size());
    slots.emplace_back();
  }
  const uint32_t uid = g_nextUid.fetch_add(1);
  slots[slot] = {p, uid};
  return {slot, uid};
}

template <class T>
void Engine::SlotTable<T>::Remove(HandleId id) {
  // The uid must match as well as the slot, so a stale handle cannot release a slot that now holds
  // something else.
  if (id.slot == 0 || id.slot >= slots.size() || slots[id.slot].uid != id.uid) return;
  slots[id.slot] = {};
  freeSlots.push_back(id.slot);
}

Engine::Engine(EngineConfig config) : m_config(config), m_rng(config.seed) {
  m_previous = g_current;
  g_current = this;
  // Kept apart from `m_scenes`, so a single-mode load, which unloads everything in that list,
  // leaves these objects alone.
  m_persistent = std::make_unique<Scene>();
  m_persistent->m_name = "DontDestroyOnLoad";
  m_persistent->m_persistent = true;
  m_persistent->m_loaded = true;
  m_persistent->m_handle = -1;
  m_realStart = WallSeconds();
}

Engine::~Engine() {
  // Another engine may be current at this point, and the hooks run by the teardown must find this
  // one.
  MakeCurrent();
  // `DestroyObjectNow` takes the root out of `m_roots`, which is what ends the loop. Roots that
  // hooks add to the same scene meanwhile are destroyed too.
  auto destroyAll = [&](Scene& s) {
    while (!s.m_roots.empty()) DestroyObjectNow(s.m_roots.back());
  };
  for (auto& s : m_scenes) destroyAll(*s);
  destroyAll(*m_persistent);
  m_update.clear();
  m_fixed.clear();
  m_late.clear();
  m_pendingStart.clear();
  m_scheduled.clear();
  FreeGraveyard();
  // A system going down finds no system, itself and those already gone included.
  auto systems = std::move(m_systems);
  m_systems.clear();
  m_systemBySlot.clear();
  systems.clear();
  g_current = m_previous == this ? nullptr : m_previous;
}

namespace detail {
// The number is process-wide and indexes `m_systemBySlot` in each engine. The counter is atomic so
// that simultaneous callers get different slots.
size_t NewSystemSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}
}  // namespace detail

// Takes the first system that `cast` accepts and remembers the answer for the slot. A miss is
// remembered too, so the table has to be cleared once the set of systems changes, as the
// destructor does.
void* Engine::FindSystem(size_t slot, void* (*cast)(EngineSystem*)) const {
  void* found = nullptr;
  for (const auto& s : m_systems)
    if ((found = cast(s.get()))) break;
  if (slot >= m_systemBySlot.size()) m_systemBySlot.resize(slot + 1);
  m_systemBySlot[slot] = {found, true};
  return found;
}

Engine* Engine::current() { return g_current; }
void Engine::MakeCurrent() { g_current = this; }

GameObject* Engine::ResolveObject(HandleId id) const { return m_objects.Get(id); }
Component* Engine::ResolveComponent(HandleId id) const { return m_components.Get(id); }

// ---------------------------------------------------------------------------------------------
// Frame loop

void Engine::Frame(float realDelta) {
  MakeCurrent();
  TimeState& t = m_time;
  for (auto& s : m_systems) s->OnPollEvents();
  const double wall = WallSeconds();
  // Headless runs use the fixed frame time whatever the caller passes, so their results do not
  // depend on the machine's speed. Otherwise a non-negative `realDelta` wins, then the time since
  // the last frame; a first frame with neither also uses the fixed time.
  float dt = m_config.fixedFrameTime;
  if (!m_config.headless) {
    if (realDelta >= 0)
      dt = realDelta;
    else if (m_lastFrameWall >= 0)
      dt = static_cast<float>(wall - m_lastFrameWall);
  }
  m_lastFrameWall = wall;
  // Limits the jump after a stall: with a maximum of 0.1, a 2 s pause advances the game by 0.1 s.
  dt = std::clamp(dt, 0.0f, t.maximumDeltaTime);
  t.unscaledDeltaTime = dt;
  // A time scale of 0 freezes `time`, and with it second-based waits and delayed calls, while the
  // unscaled clock goes on.
  t.deltaTime = dt * t.timeScale;
  t.time += t.deltaTime;
  t.unscaledTime += dt;
  t.realtime = m_config.headless ? t.unscaledTime : WallSeconds() - m_realStart;
  // Raised before any hook runs, because routines compare their `resumeFrame` with this number.
  ++t.frameCount;

  m_input.BeginFrame();
  m_mainQueue.Drain();
  for (auto& s : m_systems) s->OnFrameStart();

  // Fixed steps come before starts, and only started components are stepped. A component created
  // during this frame therefore gets its first FixedUpdate in a later frame, after its Start.
  RunFixedSteps();
  RunStarts();
  RunUpdates(m_update, m_runUpdate, &Component::m_noUpdate, &Component::Update, &Component::m_updateIndex);
  RunRoutinePass();
  RunUpdates(m_late, m_runLate, &Component::m_noLate, &Component::LateUpdate, &Component::m_lateIndex);
  for (auto& s : m_systems) s->OnLateFrame();
  for (auto& s : m_systems) s->OnRender();
  EndOfFrame();
}

void Engine::RunFixedSteps() {
  TimeState& t = m_time;
  // Time left over is carried forward: with 0.02 s steps, a 0.05 s frame runs two steps and leaves
  // 0.01 s for the next frame.
  m_fixedAccumulator += t.deltaTime;
  const float frameDelta = t.deltaTime;
  int steps = 0;
  // A little slack so that 1/60 s frames give exactly 5 steps per 6 frames.
  while (m_fixedAccumulator + 1e-7 >= t.fixedDeltaTime && steps < 16) {
    m_fixedAccumulator -= t.fixedDeltaTime;
    ++steps;
    t.inFixedStep = true;
    // Hooks reading `Time::deltaTime` inside a step see the step length. The frame's own value is
    // put back after the step, because Update needs it.
    t.deltaTime = t.fixedDeltaTime;
    t.fixedTime += t.fixedDeltaTime;
    RunUpdates(m_fixed, m_runFixed, &Component::m_noFixed, &Component::FixedUpdate, &Component::m_fixedIndex);
    for (auto& s : m_systems) s->OnFixedStep(t.fixedDeltaTime);
    t.inFixedStep = false;
    t.deltaTime = frameDelta;
  }
  if (steps == 16) m_fixedAccumulator = 0;  // far behind: drop the backlog rather than spiral
}

void Engine::RunStarts() {
  // Nothing that decides a start changed since the last pass found nothing to start.
  if (m_startsCheckedAt == m_runEpoch) return;
  const uint64_t epoch = m_runEpoch;
  bool started = false;
  // By index: a Start may create components, which start in this same pass.
  for (size_t i = 0; i < m_pendingStart.size(); ++i) {
    // Entries are set to null rather than erased, since a Start may append to this vector while
    // the loop is walking it.
    Component* c = m_pendingStart[i];
    if (!c || c->m_destroyed) {
      m_pendingStart[i] = nullptr;
      continue;
    }
    // A component that cannot start yet stays in the list. Waking, enabling or activating it
    // changes the epoch, which makes a later pass look again.
    if (!c->m_awoken || !c->isActiveAndEnabled()) continue;  // starts once enabled
    m_pendingStart[i] = nullptr;
    // Marked before the call, so the component already counts as started for whatever its Start
    // triggers.
    c->m_started = true;
    c->m_startQueued = false;
    started = true;
    c->Start();
  }
  std::erase(m_pendingStart, nullptr);
  if (started) RunStateChanged();
  // After a start, the largest possible number is stored, which forces another look next time.
  // Otherwise the epoch read at entry is stored, so passes are skipped until something changes.
  m_startsCheckedAt = started ? ~uint64_t{0} : epoch;
}

// Walks the cached positions of runnable components and rebuilds them when the epoch has moved.
// The list length is read once, so components added by a hook wait for the next pass. Positions
// must not shift during a pass, which is why removal only writes null and `Compact` closes the
// gaps later.
void Engine::RunUpdates(std::vector<Component*>& list, Runnable& runnable, bool Component::*noFlag,
                        void (Component::*hook)(), int32_t Component::*index) {
  const size_t n = list.size();
  const auto canRun = [](const Component* c) {
    return c && c->m_started && c->m_enabled && c->m_go->m_activeInHierarchy;
  };
  if (runnable.epoch != m_runEpoch) {
    runnable.at.clear();
    for (size_t i = 0; i < n; ++i)
      if (canRun(list[i])) runnable.at.push_back(static_cast<uint32_t>(i));
    runnable.epoch = m_runEpoch;
  }
  // Returns false once the run state changed: from there the pass goes on over the whole list,
  // checking each component as it comes, so the order and the choice stay what they always were.
  const auto step = [&](size_t i) {
    const uint64_t before = m_runEpoch;
    Component* c = list[i];
    if (!canRun(c)) return true;
    (c->*hook)();
    // The base hook has just set the flag, so this class has no such step and the component leaves
    // the list after one wasted call.
    if (c->*noFlag) {
      if (c->*index >= 0) list[static_cast<size_t>(c->*index)] = nullptr;
      c->*index = -1;
      m_listsDirty = true;
      RunStateChanged();
    }
    return m_runEpoch == before;
  };
  // Example: the list is A, B, C, D and only A and C can run. If A's hook enables an already
  // started B, the epoch changes, and the inner loop goes on from B through D, so B runs in this
  // same pass and in its proper place.
  for (size_t k = 0; k < runnable.at.size(); ++k) {
    const size_t i = runnable.at[k];
    if (step(i)) continue;
    for (size_t j = i + 1; j < n; ++j) step(j);
    return;
  }
}

// The flag keeps a component in the list at most once, so callers may schedule freely without
// checking.
void Engine::Schedule(Component* c) {
  if (c->m_inScheduler) return;
  c->m_inScheduler = true;
  m_scheduled.push_back(c);
}

// Continues `current`, the point where the routine last paused, and frees the whole routine
// through `top` once it has finished or been stopped.
void Engine::ResumeRoutine(RoutineState& r) {
  if (r.done || r.stopped || !r.current) return;
  // Cleared first, so that after the resume `wait` holds only what the body asked for this time.
  r.wait = WaitKind::None;
  // While this is set, `StopRoutines` will not destroy the frame, since that would free code that
  // is still executing. A stop made during the run is completed below, once control is back.
  r.running = true;
  r.current.resume();
  r.running = false;
  // The error is read before the frame that holds it is destroyed. It is logged and not passed on,
  // so one failing routine does not end the frame loop.
  if (r.done && r.top && r.top.promise().error) {
    try {
      std::rethrow_exception(r.top.promise().error);
    } catch (const std::exception& e) {
      log::error("a routine ended with an error: {}", e.what());
    } catch (...) {
      log::error("a routine ended with an unknown error");
    }
  }
  if ((r.done || r.stopped) && r.top) {
    r.top.destroy();
    r.top = r.current = {};
    r.done = true;
  }
  // Every wait lasts at least until the next frame.
  if (!r.done && r.wait == WaitKind::Seconds && r.resumeAt <= m_time.time) r.wait = WaitKind::Frame;
  // Resumed in frame 10, a routine can run again from frame 11. This also keeps a routine started
  // during the routine pass from being resumed twice in that pass.
  r.resumeFrame = m_time.frameCount + 1;
}

void Engine::StopRoutines(Component* c) {
  for (auto& r : c->m_routines) {
    r->stopped = true;
    // A running routine is only marked, and `ResumeRoutine` destroys it when the body returns. The
    // handles are emptied so that the component's destructor does not free the frame again.
    if (!r->running && r->top) {
      r->top.destroy();
      r->top = r->current = {};
      r->done = true;
    }
  }
}

void Engine::RunInvokes(Component* c) {
  if (c->m_invokes.empty() || c->m_destroyed || !c->m_go->m_activeInHierarchy) return;
  // Names are gathered first and called afterwards, because a called method may add or cancel
  // delayed calls and so invalidate the iterator. Cancelling from one of these calls does not hold
  // back the others already gathered.
  std::vector<std::string> due;
  for (auto it = c->m_invokes.begin(); it != c->m_invokes.end();) {
    if (it->dueAt <= m_time.time) {
      due.push_back(it->method);
      if (it->repeat > 0) {
        // Counted from the planned time, not from now, so the rhythm does not drift. Only one call
        // is made per pass: due at 10 with a repeat of 0.5, at time 11.2 it fires once and is next
        // due at 10.5, catching up over the following frames.
        it->dueAt += it->repeat;
        ++it;
      } else {
        it = c->m_invokes.erase(it);
      }
    } else {
      ++it;
    }
  }
  for (const std::string& m : due) {
    if (c->m_destroyed) break;
    c->CallMethod(m, nullptr);
  }
}

void Engine::RunRoutinePass() {
  const uint64_t frame = m_time.frameCount;
  // Both loops go by index because a resumed routine may start others or schedule more components,
  // which can move the vectors' storage.
  for (size_t i = 0; i < m_scheduled.size(); ++i) {
    Component* c = m_scheduled[i];
    if (c->m_destroyed) continue;
    for (size_t j = 0; j < c->m_routines.size(); ++j) {
      RoutineState& r = *c->m_routines[j];
      if (r.done || r.stopped || r.running || frame < r.resumeFrame) continue;
      bool ready = false;
      switch (r.wait) {
        case WaitKind::None:
        case WaitKind::Frame:
          ready = true;
          break;
        case WaitKind::Seconds:
          // The small tolerance keeps rounding in the summed clock from delaying a wait by a whole
          // frame.
          ready = m_time.time + 1e-9 >= r.resumeAt;
          break;
        case WaitKind::RealSeconds:
          ready = m_time.realtime + 1e-9 >= r.resumeAt;
          break;
        case WaitKind::Until:
          // The condition is tested once per pass, and an empty one counts as met.
          ready = !r.until || r.until();
          break;
      }
      if (ready) ResumeRoutine(r);
      if (c->m_destroyed) break;
    }
    // Delayed calls follow the component's routines, so a routine can still cancel one that is due
    // in this frame.
    RunInvokes(c);
  }
  // Drop finished routines and components with nothing left to run.
  for (Component* c : m_scheduled) {
    if (c->m_destroyed) continue;
    std::erase_if(c->m_routines, [](const std::unique_ptr<RoutineState>& r) {
      if (r->running) return false;
      // `StopCoroutine` only marks a routine, so its suspended frame is still there and has to be
      // freed before the state is dropped.
      if (r->stopped && r->top) {
        r->top.destroy();
        r->top = {};
      }
      return r->done || r->stopped;
    });
  }
  std::erase_if(m_scheduled, [](Component* c) {
    if (c->m_destroyed) return false;  // swept with the graveyard
    if (c->m_routines.empty() && c->m_invokes.empty()) {
      // Cleared together with the removal, or `Schedule` would take the component for listed and
      // its later routines would not be resumed.
      c->m_inScheduler = false;
      return true;
    }
    return false;
  });
}

void Engine::EndOfFrame() {
  // Destroys that are due (some were asked for with a delay).
  std::vector<PendingDestroy> due;
  // Due entries are moved out before anything is destroyed, because OnDestroy hooks may queue
  // more. Those wait for the next end of frame.
  std::erase_if(m_pendingDestroy, [&](const PendingDestroy& p) {
    if (p.dueAt > m_time.time + 1e-9) return false;
    due.push_back(p);
    return true;
  });
  for (auto& p : due) {
    // The reference gives null if the object is already gone, for instance with its parent or
    // through a second request.
    if (GameObject* go = p.object.Get()) DestroyObjectNow(go);
    if (Component* c = p.component.Get()) DestroyComponentNow(c);
  }
  FreeGraveyard();
  for (auto& s : m_systems) s->OnEndOfFrame();
  // Last in the frame, when no component pass is under way. Objects destroyed by a scene change
  // stay in the graveyard until `FreeGraveyard` next runs.
  AdvanceSceneOps();
}

// Closes the gaps in place and keeps the order: A, null, C becomes A, C, and C's index goes from 2
// to 1. The stored index must equal the position, since `RunUpdates` uses it to clear the entry.
void Engine::Compact(std::vector<Component*>& list, int32_t Component::*index) {
  size_t w = 0;
  for (size_t r = 0; r < list.size(); ++r) {
    Component* c = list[r];
    if (!c || c->m_destroyed) continue;
    // Written only when it moved: a forked copy of the engine then keeps sharing the pages of
    // the components that did not.
    if (c->*index != static_cast<int32_t>(w)) c->*index = static_cast<int32_t>(w);
    if (list[w] != c) list[w] = c;
    ++w;
  }
  list.resize(w);
}

void Engine::FreeGraveyard() {
  if (m_graveObjects.empty() && m_graveComponents.empty() && !m_listsDirty) return;
  RunStateChanged();
  // These lists hold plain pointers, so they are cleaned before any memory below is released.
  Compact(m_update, &Component::m_updateIndex);
  Compact(m_fixed, &Component::m_fixedIndex);
  Compact(m_late, &Component::m_lateIndex);
  std::erase_if(m_pendingStart, [](Component* c) { return !c || c->m_destroyed; });
  std::erase_if(m_scheduled, [](Component* c) { return c->m_destroyed; });
  m_listsDirty = false;
  // Components destroyed alone wait in their object's list until here.
  for (ObjectRef& ref : m_sweep) {
    GameObject* go = ref.Get();
    // A null here means the whole object was destroyed as well; its components then go when the
    // object is deleted.
    if (!go) continue;
    for (auto& c : go->m_components)
      if (c->m_destroyed) m_graveComponents.push_back(std::move(c));
    std::erase(go->m_components, nullptr);
  }
  m_sweep.clear();
  m_graveComponents.clear();
  std::vector<GameObject*> objects;
  objects.swap(m_graveObjects);
  for (GameObject* go : objects) delete go;
}

// ---------------------------------------------------------------------------------------------
// Objects and components

GameObject* Engine::NewObject(std::string name, Scene* scene) {
  // Without a scene the object goes into the active one, and a scene is created if there is none.
  if (!scene) scene = m_activeScene ? m_activeScene : CreateScene("Untitled");
  // The scene's root list does not own the object; it lives until `FreeGraveyard` deletes it.
  auto* go = new GameObject(std::move(name));
  go->m_id = m_objects.Add(go);
  go->m_scene = scene;
  scene->m_roots.push_back(go);
  ++m_liveObjects;
  return go;
}

void Engine::RegisterComponent(Component* c) {
  RunStateChanged();
  c->m_id = m_components.Add(c);
  // Every component enters all three lists, whatever its class overrides. A list drops it after
  // the first call that reaches the base hook.
  c->m_updateIndex = static_cast<int32_t>(m_update.size());
  m_update.push_back(c);
  c->m_fixedIndex = static_cast<int32_t>(m_fixed.size());
  m_fixed.push_back(c);
  c->m_lateIndex = static_cast<int32_t>(m_late.size());
  m_late.push_back(c);
  c->m_startQueued = true;
  m_pendingStart.push_back(c);
  for (auto& s : m_systems) s->OnComponentAdded(c);
}

void Engine::WakeComponent(Component* c) {
  // During a build nothing wakes, so Awake does not see a half-built tree.
  if (c->m_awoken || c->m_destroyed || !c->m_go->m_activeInHierarchy || m_buildDepth > 0) return;
  // Set before the hook, so that activation changes made inside Awake cannot run it a second time.
  c->m_awoken = true;
  RunStateChanged();
  c->Awake();
  // Checked again because Awake may have disabled, destroyed or deactivated the component. A
  // disabled component still gets Awake, but no OnEnable.
  if (c->m_enabled && !c->m_destroyed && c->m_go->m_activeInHierarchy) c->OnEnable();
}

void Engine::ComponentEnabledChanged(Component* c, bool on) {
  RunStateChanged();
  if (c->m_destroyed || !c->m_go->m_activeInHierarchy || m_buildDepth > 0) return;
  // `WakeComponent` calls OnEnable itself when the component is enabled, hence the return without
  // a further hook.
  if (!c->m_awoken) {
    WakeComponent(c);
    return;
  }
  if (on) {
    c->OnEnable();
  } else {
    c->OnDisable();
  }
}

// Goes level by level, parents before children: A with children B and C, and D under B, gives A,
// B, C, D. `out` grows during the loop and serves as the queue. Dead children are left out with
// their subtrees.
void Engine::CollectSubtree(GameObject* go, std::vector<GameObject*>& out) {
  const size_t first = out.size();
  out.push_back(go);
  for (size_t i = first; i < out.size(); ++i)
    for (Transform* ch : out[i]->m_transform.m_children)
      if (!ch->m_go->m_dead) out.push_back(ch->m_go);
}

void Engine::ActivationChanged(GameObject* root) {
  std::vector<GameObject*> subtree;
  CollectSubtree(root, subtree);
  // Hooks may destroy objects further along, so the walk uses references that can be checked and
  // not the plain pointers.
  std::vector<ObjectRef> refs(subtree.begin(), subtree.end());
  for (ObjectRef& ref : refs) {
    GameObject* go = ref.Get();
    if (!go) continue;
    Transform* p = go->m_transform.parent();
    // Parents come first in the list, so the parent's flag is already up to date here. A child
    // switched off itself stays inactive when its parent is switched on.
    const bool now = go->m_activeSelf && (!p || p->m_go->m_activeInHierarchy);
    if (now == go->m_activeInHierarchy) continue;
    go->m_activeInHierarchy = now;
    RunStateChanged();
    if (m_buildDepth > 0) continue;  // still being built: lifecycle runs when the build is woken
    for (auto& s : m_systems) s->OnActiveChanged(go, now);
    for (size_t i = 0; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_destroyed) continue;
      if (now) {
        if (!c->m_awoken) {
          WakeComponent(c);
        } else if (c->m_enabled) {
          c->OnEnable();
        }
      } else {
        if (c->m_awoken && c->m_enabled) c->OnDisable();
        // Delayed calls are kept. Those that fall due while the object is inactive fire once it is
        // active again.
        StopRoutines(c);
      }
      // A hook destroyed the object or switched it back, and that nested change has already dealt
      // with the components, so going on would send them outdated hooks.
      if (!ref.IsValid() || go->m_activeInHierarchy != now) break;
    }
  }
}

void Engine::DetachFromParentOrScene(GameObject* go) {
  // An object with a parent is held by that parent's child list and not by the scene's root list,
  // so only one of the two needs editing.
  if (Transform* p = go->m_transform.m_parent) {
    std::erase(p->m_children, &go->m_transform);
    go->m_transform.m_parent = nullptr;
  } else if (go->m_scene) {
    std::erase(go->m_scene->m_roots, go);
  }
}

void Engine::DestroyObjectNow(GameObject* root) {
  if (!root || root->m_dead) return;
  std::vector<GameObject*> subtree;
  CollectSubtree(root, subtree);
  // Marked before any callback, so lookups made from the hooks already skip the whole subtree.
  for (GameObject* go : subtree) go->m_destroyPending = true;
  for (auto& s : m_systems)
    for (GameObject* go : subtree) s->OnObjectDestroying(go);
  // All OnDisable calls are made before the first OnDestroy, so OnDestroy hooks run on a subtree
  // that has already been disabled.
  for (GameObject* go : subtree) {
    if (!go->m_activeInHierarchy) continue;
    for (size_t i = 0; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_awoken && c->m_enabled && !c->m_destroyed) c->OnDisable();
    }
  }
  for (GameObject* go : subtree) {
    for (size_t i = 0; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_awoken && !c->m_destroyed) c->OnDestroy();
    }
  }
  // Callbacks may have added children; they go too.
  subtree.clear();
  CollectSubtree(root, subtree);
  for (GameObject* go : subtree) {
    if (go->m_dead) continue;
    for (auto& c : go->m_components) {
      if (!c->m_destroyed) {
        c->m_destroyed = true;
        m_components.Remove(c->m_id);
        for (auto& s : m_systems) s->OnComponentRemoved(c.get());
      }
      StopRoutines(c.get());
      c->m_invokes.clear();
    }
    go->m_dead = true;
    m_objects.Remove(go->m_id);
    --m_liveObjects;
    // Freed later by `FreeGraveyard`, since this destroy may have been asked for by one of the
    // object's own components.
    m_graveObjects.push_back(go);
  }
  // Only the root is unlinked; links within the subtree go away together with its objects.
  DetachFromParentOrScene(root);
  m_listsDirty = true;
  RunStateChanged();
}

void Engine::DestroyComponentNow(Component* c) {
  if (!c || c->m_destroyed) return;
  if (c->m_awoken && c->m_enabled && c->m_go->m_activeInHierarchy) c->OnDisable();
  if (c->m_awoken) c->OnDestroy();
  // The hooks may have destroyed this component or its object in a nested call, and the removal
  // below must not happen twice.
  if (c->m_destroyed) return;
  c->m_destroyed = true;
  RunStateChanged();
  m_components.Remove(c->m_id);
  for (auto& s : m_systems) s->OnComponentRemoved(c);
  StopRoutines(c);
  c->m_invokes.clear();
  m_listsDirty = true;
  // The memory goes at a safe point: the component may be running right now.
  m_sweep.emplace_back(c->m_go);
}

void Engine::QueueDestroy(GameObject* go, float delay) {
  if (go->m_dead) return;
  if (delay <= 0) {
    // The whole subtree goes with it, so lookups must skip the children too.
    std::vector<GameObject*> subtree;
    CollectSubtree(go, subtree);
    for (GameObject* g : subtree) g->m_destroyPending = true;
  }
  // The time -1 is past already, so the entry is taken at the next end of frame. A delayed destroy
  // counts scaled game time, and the object stays visible to lookups until it is carried out.
  m_pendingDestroy.push_back({ObjectRef(go), {}, delay > 0 ? m_time.time + delay : -1.0});
}

void Engine::QueueDestroy(Component* c) {
  if (c->m_destroyed) return;
  c->m_destroyPending = true;
  m_pendingDestroy.push_back({{}, Ref<Component>(c), -1.0});
}

void Engine::MoveToPersistent(GameObject* go) {
  // Only a root can move; a child would have to leave its parent first.
  if (go->m_dead || go->m_scene == m_persistent.get() || go->m_transform.parent()) return;
  if (go->m_scene) std::erase(go->m_scene->m_roots, go);
  std::vector<GameObject*> subtree;
  CollectSubtree(go, subtree);
  // Each object stores its own scene pointer, so the children must be updated along with the root.
  for (GameObject* o : subtree) o->m_scene = m_persistent.get();
  m_persistent->m_roots.push_back(go);
}

void Engine::ForEachObject(const std::function<bool(GameObject*)>& visit) {
  std::vector<Scene*> order;
  for (auto& s : m_scenes) order.push_back(s.get());
  order.push_back(m_persistent.get());
  std::vector<GameObject*> stack;
  for (Scene* s : order) {
    // The roots are copied and each subtree is collected up front, so `visit` may create or
    // destroy objects. Destroyed ones are skipped by their dead mark, which works because their
    // memory is still held; `visit` must therefore not free the graveyard.
    const std::vector<GameObject*> roots = s->m_roots;
    for (GameObject* root : roots) {
      stack.clear();
      CollectSubtree(root, stack);
      for (GameObject* go : stack)
        if (!go->m_dead && !visit(go)) return;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Scenes

Scene* Engine::CreateScene(std::string name) {
  auto s = std::make_unique<Scene>();
  s->m_name = std::move(name);
  s->m_handle = m_nextSceneHandle++;
  s->m_loaded = true;
  Scene* raw = s.get();
  m_scenes.push_back(std::move(s));
  if (!m_activeScene) m_activeScene = raw;
  return raw;
}

void Engine::UnloadScene(Scene* s) {
  while (!s->m_roots.empty()) DestroyObjectNow(s->m_roots.back());
  const std::string name = s->m_name;
  s->m_loaded = false;
  auto it = std::find_if(m_scenes.begin(), m_scenes.end(), [&](auto& p) { return p.get() == s; });
  // Holds the scene until the function returns, so `s` stays usable after it leaves the list and
  // while the event is raised.
  std::unique_ptr<Scene> dead;
  if (it != m_scenes.end()) {
    dead = std::move(*it);
    m_scenes.erase(it);
  }
  if (m_activeScene == s) m_activeScene = m_scenes.empty() ? nullptr : m_scenes.front().get();
  SceneManager::sceneUnloaded().Raise(name);
}

// Builds the new scene completely before touching the old ones, then unloads those if asked, and
// only then wakes the new objects. In single mode their Awake thus finds the old scenes already
// gone.
bool Engine::LoadSceneNow(std::string_view name, LoadSceneMode mode) {
  MakeCurrent();
  auto fresh = std::make_unique<Scene>();
  fresh->m_name = std::string(name);
  fresh->m_handle = m_nextSceneHandle++;
  Scene* scene = fresh.get();
  std::string error;
  std::vector<GameObject*> roots;
  {
    Scene* prev = BeginBuild(scene);
    const bool ok = SceneLoader::BuildScene(name, roots, &error);
    EndBuild(prev);
    if (!ok) {
      // Nothing half-built stays behind, and the scenes in play are untouched.
      for (GameObject* r : std::vector<GameObject*>(scene->m_roots)) DestroyObjectNow(r);
      // Freed at once because the objects point to `fresh`, which is deleted on return.
      FreeGraveyard();
      log::error("scene '{}' was not loaded: {}", name, error);
      m_startRequest.SceneLoaded(name, false);
      return false;
    }
  }
  if (mode == LoadSceneMode::Single) {
    while (!m_scenes.empty()) UnloadScene(m_scenes.back().get());
    m_activeScene = nullptr;
  }
  scene->m_loaded = true;
  m_scenes.push_back(std::move(fresh));
  if (!m_activeScene) m_activeScene = scene;
  // Walks a copy, since an Awake may add roots to this scene.
  for (GameObject* r : std::vector<GameObject*>(scene->m_roots)) SceneLoader::Wake(r);
  log::info("> scene loaded: {}", name);
  m_startRequest.SceneLoaded(name, true);
  // Awake and OnEnable have run by now, but Start has not: it waits for the next start pass.
  SceneManager::sceneLoaded().Raise(scene, mode);
  return true;
}

bool Engine::UnloadSceneNow(std::string_view name) {
  for (auto& s : m_scenes) {
    if (s->m_name == name) {
      // Returns straight away because `UnloadScene` has changed the vector this loop is walking.
      UnloadScene(s.get());
      return true;
    }
  }
  log::warn("# unload: scene '{}' is not loaded", name);
  return false;
}

void Engine::QueueSceneOp(std::string name, LoadSceneMode mode, bool unload, AsyncHandle op) {
  // Copied here, before the next line moves the name away.
  if (op) op->m_scene = name;
  m_sceneOps.push_back({std::move(name), mode, unload, std::move(op)});
}

void Engine::AdvanceSceneOps() {
  std::vector<SceneOp> ops;
  // Requests made by hooks during these loads go into the emptied list and are handled at the next
  // end of frame.
  ops.swap(m_sceneOps);
  for (SceneOp& op : ops) {
    const bool ok = op.unload ? UnloadSceneNow(op.name) : LoadSceneNow(op.name, op.mode);
    if (op.op) {
      // Set on failure as well, so a waiter is released either way and has to look at `m_failed`
      // for the outcome.
      op.op->m_done = true;
      op.op->m_failed = !ok;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Application

void Engine::Shutdown() {
  if (m_shutDown) return;
  m_shutDown = true;
  MakeCurrent();
  // Quit hooks run while objects and singletons still exist. Objects are not destroyed here; that
  // is left to the destructor.
  ForEachObject([](GameObject* go) {
    for (size_t i = 0; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_awoken && !c->m_destroyed) c->OnApplicationQuit();
    }
    return true;
  });
  detail::ClearSingletons();
  m_quitting.Raise();
}

void Engine::SetPaused(bool paused) {
  // Disabled components and inactive objects are told as well, provided they have been awoken. The
  // game clock is not touched here.
  ForEachObject([paused](GameObject* go) {
    for (size_t i = 0; i < go->m_components.size(); ++i) {
      Component* c = go->m_components[i].get();
      if (c->m_awoken && !c->m_destroyed) c->OnApplicationPause(paused);
    }
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// Static facades

float Time::time() { return g_current ? static_cast<float>(g_current->time().time) : 0.0f; }
// Keeps the precision that the float version loses: near 100000 s, neighbouring floats are about
// 0.008 s apart.
double Time::timeAsDouble() { return g_current ? g_current->time().time : 0.0; }
float Time::deltaTime() { return g_current ? g_current->time().deltaTime : 0.0f; }
float Time::unscaledTime() { return g_current ? static_cast<float>(g_current->time().unscaledTime) : 0.0f; }
float Time::unscaledDeltaTime() { return g_current ? g_current->time().unscaledDeltaTime : 0.0f; }
float Time::realtimeSinceStartup() { return g_current ? static_cast<float>(g_current->time().realtime) : 0.0f; }
float Time::fixedDeltaTime() { return g_current ? g_current->time().fixedDeltaTime : 0.02f; }
float Time::fixedTime() { return g_current ? static_cast<float>(g_current->time().fixedTime) : 0.0f; }
float Time::timeScale() { return g_current ? g_current->time().timeScale : 1.0f; }
// Negative values become 0. The current frame's `deltaTime` is already computed, so the new scale
// takes effect with the next frame.
void Time::timeScale(float s) {
  if (g_current) g_current->time().timeScale = std::max(0.0f, s);
}
uint64_t Time::frameCount() { return g_current ? g_current->time().frameCount : 0; }

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  // Only queued, so the calling component finishes its frame before its scene can be unloaded.
  if (g_current) EngineDetail::QueueSceneOp(*g_current, std::string(name), mode, false, nullptr);
}
AsyncHandle SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  auto op = std::make_shared<AsyncOperation>();
  if (g_current) EngineDetail::QueueSceneOp(*g_current, std::string(name), mode, false, op);
  return op;
}
AsyncHandle SceneManager::UnloadSceneAsync(std::string_view name) {
  auto op = std::make_shared<AsyncOperation>();
  // The mode is a filler, since an unload request ignores it.
  if (g_current) EngineDetail::QueueSceneOp(*g_current, std::string(name), LoadSceneMode::Additive, true, op);
  return op;
}
Scene* SceneManager::GetActiveScene() { return g_current ? g_current->activeScene() : nullptr; }
bool SceneManager::SetActiveScene(Scene* s) {
  if (!g_current || !s || !s->isLoaded()) return false;
  g_current->SetActiveScene(s);
  return g_current->activeScene() == s;
}
Scene* SceneManager::GetSceneByName(std::string_view name) {
  if (!g_current) return nullptr;
  for (auto& s : g_current->scenes())
    if (s->name() == name) return s.get();
  return nullptr;
}
int SceneManager::sceneCount() { return g_current ? static_cast<int>(g_current->scenes().size()) : 0; }
Scene* SceneManager::GetSceneAt(int i) {
  if (!g_current || i < 0 || i >= sceneCount()) return nullptr;
  return g_current->scenes()[static_cast<size_t>(i)].get();
}
std::vector<std::string> SceneManager::LoadedSceneNames() {
  std::vector<std::string> out;
  if (g_current)
    for (auto& s : g_current->scenes()) out.push_back(s->name());
  return out;
}
// One event for the whole process, shared by all engines, so handlers stay subscribed after an
// engine is destroyed.
Event<Scene*, LoadSceneMode>& SceneManager::sceneLoaded() {
  static Event<Scene*, LoadSceneMode> e;
  return e;
}
Event<std::string>& SceneManager::sceneUnloaded() {
  static Event<std::string> e;
  return e;
}

}  // namespace eng
