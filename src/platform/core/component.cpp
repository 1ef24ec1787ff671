/*
 * Starts, stops and queues a component's timed work and by-name calls. Routines and delayed calls
 * are stored on the component, and `EngineDetail::Schedule` puts the component on the engine's
 * list, whose routine pass later resumes, fires and removes them. Stopping a routine only marks
 * it, while cancelling a delayed call erases its entry. By-name calls go through the class's
 * method table, so a name missing there is reported or returned as false.
 */
#include "platform/core/component.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/engine_detail.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"

namespace eng {

Component::~Component() {
  // Frees coroutine frames that are still suspended. The engine empties `top` whenever it destroys
  // a frame, so none is destroyed twice.
  for (auto& r : m_routines)
    if (r->top) r->top.destroy();
}

Transform& Component::transform() const { return m_go->transform(); }
const std::string& Component::name() const { return m_go->name(); }

void Component::enabled(bool on) {
  // An unchanged value returns early, so OnEnable and OnDisable follow real changes only. The flag
  // is written before the engine is told, because the engine reads it to choose the hook.
  if (m_enabled == on) return;
  m_enabled = on;
  if (Engine* e = Engine::current()) EngineDetail::ComponentEnabledChanged(*e, this, on);
}

bool Component::destroyPending() const { return m_destroyed || m_destroyPending || !m_go || m_go->destroyPending(); }

bool Component::isActiveAndEnabled() const { return m_enabled && !m_destroyed && m_go && m_go->activeInHierarchy(); }

// The base steps mark the class as having none, so the engine drops it from that list.
void Component::Update() { m_noUpdate = true; }
void Component::FixedUpdate() { m_noFixed = true; }
void Component::LateUpdate() { m_noLate = true; }

// The body runs up to its first wait before this returns, so the handle may already belong to a
// finished routine.
RoutineHandle Component::StartCoroutine(Task task) {
  Engine* e = Engine::current();
  if (!e || !task.valid()) return {};
  if (m_destroyed || !m_go || !m_go->activeInHierarchy()) {
    log::warn("# routine not started: '{}' ({}) is inactive or destroyed", m_go ? m_go->path() : "?", typeName());
    return {};
  }
  auto state = std::make_unique<RoutineState>();
  RoutineState* s = state.get();
  s->top = task.release();
  s->current = s->top;
  s->top.promise().root = s;
  static uint64_t nextId = 1;
  s->id = nextId++;
  // Stored before the first resume because the body may start more routines. `s` stays good when
  // the vector grows, since the state itself is on the heap.
  m_routines.push_back(std::move(state));
  EngineDetail::Schedule(*e, this);
  EngineDetail::ResumeRoutine(*e, *s);
  return RoutineHandle(s->id);
}

// Only marks the routine, so a routine can stop itself while its frame is running. Scheduling
// makes the next routine pass visit the component and free the frame.
void Component::StopCoroutine(const RoutineHandle& routine) {
  for (auto& r : m_routines)
    if (r->id == routine.id()) r->stopped = true;
  if (Engine* e = Engine::current()) EngineDetail::Schedule(*e, this);
}

void Component::StopAllCoroutines() {
  for (auto& r : m_routines) r->stopped = true;
  if (Engine* e = Engine::current()) EngineDetail::Schedule(*e, this);
}

int Component::routineCount() const {
  int n = 0;
  for (auto& r : m_routines) n += !r->done && !r->stopped;
  return n;
}

void Component::Invoke(std::string_view method, float delay) { InvokeRepeating(method, delay, 0.0f); }

void Component::InvokeRepeating(std::string_view method, float delay, float repeat) {
  Engine* e = Engine::current();
  if (!e || m_destroyed) return;
  if (!methodTable().Find(method)) {
    log::warn("# Invoke: {} has no method '{}'", typeName(), method);
    return;
  }
  // At time 10, a delay of 0.5 and a repeat of 2 give calls due at 10.5, 12.5 and 14.5. A negative
  // delay counts as 0, and a repeat of 0 or less means one call.
  m_invokes.push_back({std::string(method), e->time().time + std::max(delay, 0.0f), std::max(repeat, 0.0f)});
  EngineDetail::Schedule(*e, this);
}

void Component::CancelInvoke() { m_invokes.clear(); }
void Component::CancelInvoke(std::string_view method) {
  std::erase_if(m_invokes, [&](const Invocation& i) { return i.method == method; });
}
bool Component::IsInvoking(std::string_view method) const {
  return std::any_of(m_invokes.begin(), m_invokes.end(), [&](const Invocation& i) { return i.method == method; });
}
bool Component::IsInvoking() const { return !m_invokes.empty(); }

void Component::SendMessage(std::string_view method, std::any arg) const {
  if (m_go) m_go->SendMessage(method, std::move(arg));
}

bool Component::CallMethod(std::string_view method, const std::any* arg) {
  const MethodTable::Thunk* fn = methodTable().Find(method);
  if (!fn) return false;
  (*fn)(this, arg);
  return true;
}

namespace detail {
void ReportBadArgument(std::string_view method, const std::any& arg, std::string_view wanted) {
  log::warn("# message '{}' got an argument of type {}, wanted {}", method, arg.type().name(), wanted);
}
}  // namespace detail

}  // namespace eng
