#pragma once
// The engine: owns every object, component and scene, the clocks, the input state and the
// systems (physics, rendering, audio), and runs the frame loop. One engine is current at a time;
// the static facades (Time, Input, SceneManager, GameObject::Find ...) answer for it.
//
// One frame, in this order:
//   input edges sampled, main-thread queue drained
//   zero or more fixed steps: FixedUpdate of all, then each system's fixed step (physics steps
//     and delivers the trigger and collision callbacks of that step)
//   Start of new components, Update of all
//   routines and delayed calls that are due
//   LateUpdate of all
//   render
//   objects destroyed this frame vanish
//   pending scene loads advance
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/game_object.h"
#include "platform/core/input_state.h"
#include "platform/core/main_queue.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/start_request.h"
#include "platform/core/time.h"

namespace eng {

/// A part of the engine run at fixed points of the frame. Added to the engine, owned by it.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Before the input edges are sampled: the window pumps its events into the input state.
  virtual void OnPollEvents() {}
  virtual void OnFrameStart() {}
  /// After FixedUpdate of all components; `dt` is the fixed step.
  virtual void OnFixedStep(float /*dt*/) {}
  virtual void OnLateFrame() {}
  virtual void OnRender() {}
  /// After this frame's destroyed objects have vanished.
  virtual void OnEndOfFrame() {}
  /// Called before an object's components are destroyed.
  virtual void OnObjectDestroying(GameObject* /*go*/) {}
  /// Called for every activation change of an object in the hierarchy.
  virtual void OnActiveChanged(GameObject* /*go*/, bool /*activeInHierarchy*/) {}
  /// A component was attached to an object / is going for good. Systems that keep lists of
  /// components of their kinds (cameras, renderers) use these instead of scanning objects.
  virtual void OnComponentAdded(Component* /*c*/) {}
  virtual void OnComponentRemoved(Component* /*c*/) {}
};

struct EngineConfig {
  bool headless = true;
  float fixedFrameTime = 1.0f / 60.0f;  // headless frame time
  uint64_t seed = 20261222;
};

namespace detail {
size_t NewSystemSlot();
/// A small number for each type systems are looked up by, handed out at its first lookup.
template <class T>
size_t SystemSlot() {
  static const size_t slot = NewSystemSlot();
  return slot;
}
}  // namespace detail

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] static Engine* current();
  void MakeCurrent();

  /// Runs one frame. Headless engines always advance by the fixed frame time; others by the
  /// given real time, or by the wall clock since the last frame when none is given.
  void Frame(float realDeltaSeconds = -1.0f);
  [[nodiscard]] const EngineConfig& config() const { return m_config; }

  // Systems.
  template <class T>
  T* AddSystem(std::unique_ptr<T> s) {
    T* raw = s.get();
    m_systems.push_back(std::move(s));
    m_systemBySlot.clear();
    return raw;
  }
  /// The first system that is a T (a class or an interface such as ScreenCapture), null when
  /// none is. Components reach their systems this way every frame: after the first search the
  /// answer is one array read.
  template <class T>
  [[nodiscard]] T* GetSystem() const {
    const size_t slot = detail::SystemSlot<T>();
    if (slot < m_systemBySlot.size() && m_systemBySlot[slot].known) return static_cast<T*>(m_systemBySlot[slot].system);
    return static_cast<T*>(FindSystem(slot, [](EngineSystem* s) -> void* { return dynamic_cast<T*>(s); }));
  }

  [[nodiscard]] TimeState& time() { return m_time; }
  [[nodiscard]] InputState& input() { return m_input; }
  [[nodiscard]] Rng& rng() { return m_rng; }
  [[nodiscard]] MainQueue& mainQueue() { return m_mainQueue; }
  /// The scene the command line asked to start in, and how loading it went.
  [[nodiscard]] StartRequest& startRequest() { return m_startRequest; }

  // Quitting: the frame in progress ends cleanly, then the app loop stops.
  void RequestQuit() { m_quitRequested = true; }
  [[nodiscard]] bool quitRequested() const { return m_quitRequested; }
  /// OnApplicationQuit to every component, then the quit handlers (singletons clear, the store
  /// closes). Runs once.
  void Shutdown();
  Event<>& quitting() { return m_quitting; }
  void SetPaused(bool paused);

  /// Set by the window layer to apply Screen::SetResolution.
  std::function<void(int, int, bool)> onResolutionRequest;

  // Scenes.
  [[nodiscard]] Scene* activeScene() const { return m_activeScene; }
  [[nodiscard]] Scene* persistentScene() const { return m_persistent.get(); }
  [[nodiscard]] const std::vector<std::unique_ptr<Scene>>& scenes() const { return m_scenes; }
  /// Loads now (not at the end of the frame): for tools and tests. False when it failed.
  bool LoadSceneNow(std::string_view name, LoadSceneMode mode);
  bool UnloadSceneNow(std::string_view name);
  /// Creates an empty loaded scene (for tests and tools that build objects by hand).
  Scene* CreateScene(std::string name);
  void SetActiveScene(Scene* s) {
    if (s && s->isLoaded() && !s->isPersistent()) m_activeScene = s;
  }
  /// New objects go here while a scene or template is being built.
  Scene* buildTarget() const { return m_buildTarget ? m_buildTarget : m_activeScene; }

  [[nodiscard]] size_t objectCount() const { return m_liveObjects; }

 private:
  // Reached through EngineDetail (engine_detail.h) by GameObject, Component and the loaders.
  friend class EngineDetail;
  GameObject* NewObject(std::string name, Scene* scene);
  void RegisterComponent(Component* c);
  void ComponentEnabledChanged(Component* c, bool enabled);
  void ActivationChanged(GameObject* go);
  void WakeComponent(Component* c);
  void DestroyObjectNow(GameObject* go);
  void DestroyComponentNow(Component* c);
  void QueueDestroy(GameObject* go, float delay);
  void QueueDestroy(Component* c);
  void MoveToPersistent(GameObject* go);
  void StopRoutines(Component* c);
  void Schedule(Component* c);
  void ResumeRoutine(RoutineState& r);
  void RunInvokes(Component* c);
  void ForEachObject(const std::function<bool(GameObject*)>& visit);
  GameObject* ResolveObject(HandleId id) const;
  Component* ResolveComponent(HandleId id) const;
  /// While building, new objects go to `target` (null: the active scene) and no lifecycle
  /// callback runs; the loader wakes the finished tree.
  Scene* BeginBuild(Scene* target) {
    Scene* prev = m_buildTarget;
    m_buildTarget = target;
    ++m_buildDepth;
    return prev;
  }
  void EndBuild(Scene* prev) {
    m_buildTarget = prev;
    --m_buildDepth;
  }
  [[nodiscard]] bool building() const { return m_buildDepth > 0; }
  void QueueSceneOp(std::string name, LoadSceneMode mode, bool unload, AsyncHandle op);

  template <class T>
  struct SlotTable {
    struct Slot {
      T* ptr = nullptr;
      uint32_t uid = 0;
    };
    std::vector<Slot> slots{Slot{}};
    std::vector<uint32_t> freeSlots;
    HandleId Add(T* p);
    void Remove(HandleId id);
    [[nodiscard]] T* Get(HandleId id) const {
      return id.slot < slots.size() && slots[id.slot].uid == id.uid ? slots[id.slot].ptr : nullptr;
    }
  };
  struct PendingDestroy {
    ObjectRef object;
    Ref<Component> component;
    double dueAt;
  };
  struct SceneOp {
    std::string name;
    LoadSceneMode mode;
    bool unload;
    AsyncHandle op;
  };

  void RunFixedSteps();
  void RunStarts();
  // The positions in one update list of the components that could run at `epoch`.
  struct Runnable {
    std::vector<uint32_t> at;
    uint64_t epoch = ~uint64_t{0};
  };
  void RunUpdates(std::vector<Component*>& list, Runnable& runnable, bool Component::*noFlag, void (Component::*hook)(),
                  int32_t Component::*index);
  // Anything that can change whether a component starts or runs: a registration, a start, an
  // enable or activation change, a wake, a removal from a list.
  void RunStateChanged() { ++m_runEpoch; }
  void RunRoutinePass();
  void EndOfFrame();
  void AdvanceSceneOps();
  void Compact(std::vector<Component*>& list, int32_t Component::*index);
  void FreeGraveyard();
  void CollectSubtree(GameObject* go, std::vector<GameObject*>& out);
  void DetachFromParentOrScene(GameObject* go);
  bool BuildScene(std::string_view name, Scene* scene);
  void UnloadScene(Scene* s);

  EngineConfig m_config;
  TimeState m_time;
  InputState m_input;
  Rng m_rng;
  MainQueue m_mainQueue;
  StartRequest m_startRequest;
  std::vector<std::unique_ptr<EngineSystem>> m_systems;
  // GetSystem's answers by type slot, null ones included; cleared when a system is added.
  struct SystemSlotEntry {
    void* system = nullptr;
    bool known = false;
  };
  mutable std::vector<SystemSlotEntry> m_systemBySlot;
  void* FindSystem(size_t slot, void* (*cast)(EngineSystem*)) const;
  Event<> m_quitting;

  SlotTable<GameObject> m_objects;
  SlotTable<Component> m_components;
  size_t m_liveObjects = 0;
  std::vector<Component*> m_update, m_fixed, m_late, m_pendingStart, m_scheduled;
  // Most components of a stage sit in inactive objects (pools, closed panels) or have no hook of
  // a kind; scanning them every pass was most of a quiet frame.
  Runnable m_runUpdate, m_runFixed, m_runLate;
  uint64_t m_runEpoch = 0;
  uint64_t m_startsCheckedAt = ~uint64_t{0};  // the epoch of the last pass over m_pendingStart
  std::vector<PendingDestroy> m_pendingDestroy;
  std::vector<GameObject*> m_graveObjects;
  std::vector<std::unique_ptr<Component>> m_graveComponents;
  std::vector<SceneOp> m_sceneOps;
  std::vector<ObjectRef> m_sweep;  // objects holding components destroyed alone
  int m_buildDepth = 0;

  std::vector<std::unique_ptr<Scene>> m_scenes;
  std::unique_ptr<Scene> m_persistent;
  Scene* m_activeScene = nullptr;
  Scene* m_buildTarget = nullptr;
  int m_nextSceneHandle = 1;
  double m_fixedAccumulator = 0;
  double m_realStart = 0;
  double m_lastFrameWall = -1;
  bool m_quitRequested = false;
  bool m_shutDown = false;
  bool m_listsDirty = false;
  Engine* m_previous = nullptr;
};

}  // namespace eng
