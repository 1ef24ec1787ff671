#pragma once
// Keeps an interface object at its distance from an edge of the screen, whatever the screen's
// shape. Scenes are laid out on the 1280 × 720 reference; on a wider or taller screen the
// visible interface grows (ui::VisibleInterface), and an anchored object moves with the edge it
// names instead of staying near the middle. Meant for direct children of a `UIRoot` at its
// origin: the top bar, corner buttons.
//
//   {"type": "UIAnchor", "horizontal": "Left", "vertical": "Top"}
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {

enum class AnchorX { None, Left, Right };
enum class AnchorY { None, Top, Bottom };
template <>
struct EnumNames<AnchorX> {
  static constexpr std::string_view names[] = {"None", "Left", "Right"};
};
template <>
struct EnumNames<AnchorY> {
  static constexpr std::string_view names[] = {"None", "Top", "Bottom"};
};

class UIAnchor : public Component {
  ENG_COMPONENT(UIAnchor)
 public:
  AnchorX horizontal = AnchorX::None;
  AnchorY vertical = AnchorY::None;
  template <class V>
  void Fields(V& v) {
    v("horizontal", horizontal);
    v("vertical", vertical);
  }

  void Awake() override;
  void LateUpdate() override;

  /// Where the object stands on the given visible interface rectangle.
  [[nodiscard]] Vec2 PlacedOn(const Rect& visible) const;

 private:
  Vec2 m_vLaidOut;  // its position on the reference screen, as the scene placed it
};

}  // namespace eng
