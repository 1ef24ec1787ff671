#pragma once
// Orthographic cameras. The stage camera shows 16 × 9 world units (orthographicSize 4.5, half
// the height); the UI camera (isUI) shows 1280 × 720 interface units with the origin at the
// centre (orthographicSize 360). Cameras draw in order of depth, lower first, each the
// renderers whose layer is in its cullingMask.
//
// Whatever the screen's shape, the 16:9 area of that height stays in sight: narrower screens
// see more above and below instead (view() answers the height actually shown).
//
// Coordinates: viewport 0..1 from the bottom-left of the game area; screen = pixels of the
// game area, origin bottom left, y up (as Input::mousePosition).
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/transform.h"

namespace eng {

enum class CameraClear { Nothing, SolidColor };
template <>
struct EnumNames<CameraClear> {
  static constexpr std::string_view names[] = {"Nothing", "SolidColor"};
};

class Camera : public Component {
  ENG_COMPONENT(Camera)
 public:
  float orthographicSize = 4.5f;  // half the visible height, world units
  float depth = 0;                // draw order, lower first
  int cullingMask = -1;           // bit per layer
  CameraClear clearFlags = CameraClear::Nothing;
  Color backgroundColor = Color::RGBA8(0x4C, 0xBD, 0xF0);
  bool isUI = false;
  float nearClipPlane = 0.3f, farClipPlane = 1000.0f;

  template <class V>
  void Fields(V& v) {
    v("orthographicSize", orthographicSize, Between(1e-3, kMaxExtent));
    v("depth", depth);
    v("cullingMask", cullingMask);
    v("clearFlags", clearFlags);
    v("backgroundColor", backgroundColor);
    v("isUI", isUI);
    v("nearClipPlane", nearClipPlane);
    v("farClipPlane", farClipPlane);
  }

  /// The stage camera: an enabled camera tagged "MainCamera", else the first enabled non-UI one.
  [[nodiscard]] static Camera* main();
  /// The first enabled UI camera.
  [[nodiscard]] static Camera* ui();
  /// Enabled, on an active object and not being destroyed.
  [[nodiscard]] static bool Usable(const Camera* c);
  /// Enabled cameras on active objects, by depth.
  [[nodiscard]] static std::vector<Camera*> allCameras();

  [[nodiscard]] Vec2 WorldToViewportPoint(Vec2 world) const;
  [[nodiscard]] Vec2 ViewportToWorldPoint(Vec2 viewport) const;
  [[nodiscard]] Vec2 WorldToScreenPoint(Vec2 world) const;
  [[nodiscard]] Vec2 ScreenToWorldPoint(Vec2 screen) const;
  [[nodiscard]] static Vec2 ScreenToViewportPoint(Vec2 screen);
  [[nodiscard]] static Vec2 ViewportToScreenPoint(Vec2 viewport);
  /// The world rectangle the camera sees.
  [[nodiscard]] Rect viewRect() const;
  [[nodiscard]] bool SeesLayer(int layer) const { return (cullingMask >> layer) & 1; }
  /// World to pixels of a w × h target with y down (the renderer's coordinates).
  [[nodiscard]] Affine2 WorldToPixel(int w, int h) const;

  /// The same conversions for a camera that is not an object (the defaults when a scene has
  /// no camera: the stage at the origin, the UI centred).
  struct View {
    Vec2 center{};
    float size = 4.5f;
  };
  [[nodiscard]] View view() const;
  [[nodiscard]] static Affine2 WorldToPixel(View v, int w, int h);
};

}  // namespace eng
