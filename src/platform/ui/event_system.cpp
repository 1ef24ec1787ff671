/*
 * Turns the frame's pointer edges into handler calls and by-name messages for one pressed object.
 * Press picks the front-most hit and remembers it, Drag waits for the threshold and then feeds one
 * drag target, and Release ends the drag or makes a click. Callbacks may destroy objects, so the
 * object is held by reference and looked up again after them. The static EventSystem queries read
 * the same dispatcher state.
 */
#include "platform/ui/event_system.h"

#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/system_registry.h"
#include "platform/render/text_entry.h"
#include "platform/ui/text_input.h"
#include "platform/ui/touch.h"
#include "platform/ui/widget.h"

namespace eng {

class UIDispatch : public EngineSystem {
 public:
  explicit UIDispatch(Engine& e) : m_engine(e) {}

  void OnFrameStart() override {
    InputState& in = m_engine.input();
    if (!UIInput::focused()) (void)TextEntry::Take();  // typing with no input focused goes nowhere
    if (!in.enabled) return;
    // Cleared only in a frame with neither a held button nor an edge, so game code still sees the
    // press as consumed in the frame of its release.
    if (!in.button && !in.buttonUp && !in.buttonDown) m_consumed = false;
    const Vec2 p = ui::ScreenToInterface(in.position);
    // This order lets a press and release that arrive in one frame still make a click.
    if (in.buttonDown) Press(in.position, p);
    if (in.button && m_pressed.IsValid()) Drag(p);
    if (in.buttonUp) Release(in.position);
  }

  [[nodiscard]] std::vector<UIHit> Hits(Vec2 screen) const {
    const bool on = EventSystem::current() != nullptr;
    std::vector<UIHit> hits = ui::RaycastAll(screen);
    if (!on) std::erase_if(hits, [](const UIHit& h) { return !h.ownInput; });
    return hits;
  }

  ObjectRef m_pressed;
  bool m_consumed = false;

 private:
  template <class F>
  static void ToHandlers(GameObject* go, F&& f) {
    // References are gathered first because a handler may add or remove components, which would
    // upset a walk over the live list.
    std::vector<Ref<Component>> comps;
    for (auto& c : go->components()) comps.emplace_back(c.get());
    for (auto& r : comps) {
      Component* c = r.Get();
      if (!c || !c->enabled()) continue;
      if (auto* h = dynamic_cast<PointerHandler*>(c)) f(*h);
    }
  }

  void Press(Vec2 screen, Vec2 p) {
    const auto hits = Hits(screen);
    UIInput::NoticePress(hits.empty() ? nullptr : hits.front().gameObject);
    m_dragging = false;
    m_dragTarget = {};
    if (hits.empty()) {
      m_pressed = {};
      m_consumed = false;
      return;
    }
    GameObject* go = hits.front().gameObject;
    m_pressed = go;
    m_consumed = true;
    m_start = m_last = p;
    ToHandlers(go, [](PointerHandler& h) { h.OnPointerDown(); });
    // Looked up again, since OnPointerDown may have destroyed the object.
    if (GameObject* still = m_pressed.Get()) still->SendMessage("OnPress", true);
  }

  void Drag(Vec2 p) {
    GameObject* go = m_pressed.Get();
    if (!go) return;
    Vec2 delta = p - m_last;
    if (!m_dragging) {
      const EventSystem* es = EventSystem::current();
      const float threshold = es ? es->dragThreshold : 10.0f;
      // With a threshold of 10, a move of 6 is held back and m_last stays put; at 12 the drag
      // starts and delivers 12, and a further move to 15 delivers 3.
      if ((p - m_start).Length() <= threshold) return;
      // The drag starts with everything moved since the press, so content follows the finger.
      m_dragging = true;
      delta = p - m_start;
      // Chosen once per drag, so the same handler gets the moves and the end.
      m_dragTarget = FindDragTarget(go);
    }
    m_last = p;
    if (delta == Vec2{}) return;
    if (Component* c = m_dragTarget.Get()) dynamic_cast<PointerHandler*>(c)->OnPointerDrag(delta);
    // Sent to the pressed object even when no handler takes the drag.
    if (GameObject* still = m_pressed.Get()) still->SendMessage("OnDrag", delta);
  }

  void Release(Vec2 screen) {
    GameObject* go = m_pressed.Get();
    // Cleared before the callbacks, so pressedObject() is already null while they run.
    m_pressed = {};
    if (!go) return;
    ObjectRef ref = go;
    ToHandlers(go, [](PointerHandler& h) { h.OnPointerUp(); });
    if (GameObject* still = ref.Get()) still->SendMessage("OnPress", false);
    // A drag never ends in a click, even when released over the pressed object.
    if (m_dragging) {
      if (Component* c = m_dragTarget.Get()) dynamic_cast<PointerHandler*>(c)->OnPointerDragEnd();
      m_dragging = false;
      return;
    }
    // Cast again after the release callbacks, which may have moved or hidden what lies under the
    // pointer.
    const auto hits = Hits(screen);
    GameObject* still = ref.Get();
    if (!still || hits.empty() || hits.front().gameObject != still) return;
    ToHandlers(still, [](PointerHandler& h) { h.OnPointerClick(); });
    if (GameObject* again = ref.Get()) again->SendMessage("OnClick");
  }

  static Ref<Component> FindDragTarget(GameObject* go) {
    // Walks from the pressed object towards the root, so an inner scroll view wins over one around
    // it.
    for (Transform* t = &go->transform(); t; t = t->parent())
      for (auto& c : t->gameObject()->components())
        if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->enabled() && h->WantsDrag())
          return Ref<Component>(c.get());
    return {};
  }

  Engine& m_engine;
  bool m_dragging = false;
  Ref<Component> m_dragTarget;
  Vec2 m_start{}, m_last{};
};

namespace {
UIDispatch* Dispatch() {
  Engine* e = Engine::current();
  return e ? e->GetSystem<UIDispatch>() : nullptr;
}
}  // namespace

EventSystem* EventSystem::current() {
  for (EventSystem* es : FindObjectsOfType<EventSystem>())
    if (es->isActiveAndEnabled() && !es->gameObject()->destroyPending()) return es;
  return nullptr;
}

// Casts afresh on each call, so it also answers while no button is held.
bool EventSystem::IsPointerOverWidget() {
  UIDispatch* d = Dispatch();
  Engine* e = Engine::current();
  return d && e && !d->Hits(e->input().position).empty();
}

bool EventSystem::pressConsumed() {
  UIDispatch* d = Dispatch();
  return d && d->m_consumed;
}

GameObject* EventSystem::pressedObject() {
  UIDispatch* d = Dispatch();
  return d ? d->m_pressed.Get() : nullptr;
}

ENG_REGISTER_COMPONENT(EventSystem);
ENG_REGISTER_SYSTEM(UIDispatch, 900);

}  // namespace eng
