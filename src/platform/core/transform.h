#pragma once
// The pose of a GameObject: local position, rotation about the screen normal (degrees,
// counter-clockwise) and scale (negative x faces left), a parent and ordered children. World
// values are derived through the parent chain on demand.
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace eng {

class GameObject;

/// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct Affine2 {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  [[nodiscard]] Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  [[nodiscard]] Vec2 ApplyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  [[nodiscard]] Affine2 operator*(const Affine2& o) const;
  [[nodiscard]] Affine2 Inverse() const;
  [[nodiscard]] float Determinant() const { return a * d - b * c; }
  [[nodiscard]] static Affine2 TRS(Vec2 t, float degrees, Vec2 s);
};

class Transform {
 public:
  explicit Transform(GameObject* owner) : m_go(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  [[nodiscard]] GameObject* gameObject() const { return m_go; }

  // Local pose.
  [[nodiscard]] Vec2 localPosition() const { return m_localPosition; }
  void localPosition(Vec2 p);
  [[nodiscard]] float localRotation() const { return m_localRotation; }
  void localRotation(float degrees);
  [[nodiscard]] Vec2 localScale() const { return m_localScale; }
  void localScale(Vec2 s);

  // World pose. World rotation is the sum of the rotations up the chain; a mirrored parent
  // mirrors the drawing and positions, not the angle (as the engine's designers expect).
  [[nodiscard]] Vec2 position() const;
  void position(Vec2 world);
  [[nodiscard]] float rotation() const;
  void rotation(float worldDegrees);
  [[nodiscard]] Vec2 lossyScale() const;
  [[nodiscard]] Affine2 localToWorld() const;
  [[nodiscard]] Affine2 worldToLocal() const { return localToWorld().Inverse(); }
  [[nodiscard]] Vec2 TransformPoint(Vec2 local) const { return localToWorld().Apply(local); }
  [[nodiscard]] Vec2 InverseTransformPoint(Vec2 world) const { return worldToLocal().Apply(world); }
  [[nodiscard]] Vec2 TransformDirection(Vec2 local) const { return local.Rotated(rotation()); }
  /// The object's own x axis in world space.
  [[nodiscard]] Vec2 right() const { return Vec2{1, 0}.Rotated(rotation()); }
  [[nodiscard]] Vec2 up() const { return Vec2{0, 1}.Rotated(rotation()); }
  void Translate(Vec2 worldDelta) { position(position() + worldDelta); }
  void Rotate(float degrees) { localRotation(m_localRotation + degrees); }

  // Hierarchy.
  [[nodiscard]] Transform* parent() const { return m_parent; }
  /// Moves under `parent` (null: to the root of its scene). Keeps the world pose by default.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  [[nodiscard]] int childCount() const { return static_cast<int>(m_children.size()); }
  [[nodiscard]] Transform* GetChild(int i) const;
  [[nodiscard]] const std::vector<Transform*>& children() const { return m_children; }
  /// Child by name, or by a path "a/b/c" below this object; null when missing.
  [[nodiscard]] Transform* Find(std::string_view path) const;
  [[nodiscard]] Transform* root() const;
  [[nodiscard]] int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  [[nodiscard]] bool IsChildOf(const Transform* ancestor) const;

  /// Bumped on every change of this pose or an ancestor's, so others (physics, rendering) can
  /// notice moves cheaply.
  [[nodiscard]] uint64_t version() const;

 private:
  friend class GameObject;
  friend class Engine;
  void Touch() {
    ++m_version;
    InvalidateWorld();
  }
  // The world matrix is kept until this pose or an ancestor's changes. A valid cache implies a
  // valid parent cache, so invalidation stops at the first node that is already invalid.
  void InvalidateWorld() {
    if (!m_worldValid) return;
    m_worldValid = false;
    for (Transform* c : m_children) c->InvalidateWorld();
  }

  GameObject* m_go;
  Transform* m_parent = nullptr;
  std::vector<Transform*> m_children;
  Vec2 m_localPosition{};
  float m_localRotation = 0;
  Vec2 m_localScale{1, 1};
  uint64_t m_version = 0;
  mutable Affine2 m_world{};
  mutable bool m_worldValid = false;
};

}  // namespace eng
