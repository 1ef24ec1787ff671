#pragma once
// A scroll view: dragging anywhere on it (or on a touch area inside it) moves its content
// along the allowed axes by the drag; on release the content glides on with the drag's speed,
// slowing down, and a content position outside [boundsMin, boundsMax] springs back inside.
#include "platform/core/fields.h"
#include "platform/ui/event_system.h"

namespace eng {

enum class ScrollMovement { Horizontal, Vertical, Unrestricted };
template <>
struct EnumNames<ScrollMovement> {
  static constexpr std::string_view names[] = {"Horizontal", "Vertical", "Unrestricted"};
};

class UIScrollView : public Component, public PointerHandler {
  ENG_COMPONENT(UIScrollView)
 public:
  ObjectRef content;  // the moved object (local position); default: the first child
  ScrollMovement movement = ScrollMovement::Horizontal;
  bool momentum = true;
  float dampen = 6;  // momentum lost per second (exponential rate)
  bool restrictWithinBounds = true;
  Vec2 boundsMin{-100000, -100000}, boundsMax{100000, 100000};  // of the content's local position

  template <class V>
  void Fields(V& v) {
    v("content", content);
    v("movement", movement);
    v("momentum", momentum);
    v("dampen", dampen);
    v("restrictWithinBounds", restrictWithinBounds);
    v("boundsMin", boundsMin);
    v("boundsMax", boundsMax);
  }

  void Update() override;
  [[nodiscard]] bool WantsDrag() const override { return true; }
  void OnPointerDown() override;
  void OnPointerDrag(Vec2 delta) override;
  void OnPointerDragEnd() override;

  /// Moves the content by `delta` (its parent's units) and stops any glide.
  void MoveRelative(Vec2 delta);
  void StopMomentum() { m_velocity = {}; }
  [[nodiscard]] bool isDragging() const { return m_dragging; }
  [[nodiscard]] Vec2 velocity() const { return m_velocity; }
  [[nodiscard]] Transform* contentTransform() const;

 private:
  [[nodiscard]] Vec2 Mask(Vec2 v) const;
  [[nodiscard]] Vec2 Clamped(Vec2 p) const;
  bool m_dragging = false;
  Vec2 m_velocity{};
  double m_lastDragTime = 0;
};

/// Lays its children out in cells, in child order: along x then down (Horizontal) or down
/// then along x (Vertical), `maxPerLine` to a line (0: one line). Inactive children are left
/// out unless hideInactive is off.
enum class GridArrangement { Horizontal, Vertical };
template <>
struct EnumNames<GridArrangement> {
  static constexpr std::string_view names[] = {"Horizontal", "Vertical"};
};

class UIGrid : public Component {
  ENG_COMPONENT(UIGrid)
 public:
  float cellWidth = 200, cellHeight = 200;
  int maxPerLine = 0;
  GridArrangement arrangement = GridArrangement::Horizontal;
  bool hideInactive = true;

  template <class V>
  void Fields(V& v) {
    v("cellWidth", cellWidth);
    v("cellHeight", cellHeight);
    v("maxPerLine", maxPerLine);
    v("arrangement", arrangement);
    v("hideInactive", hideInactive);
  }
  void Start() override { Reposition(); }
  void Reposition();
};

}  // namespace eng
