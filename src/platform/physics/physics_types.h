#pragma once
// Value types shared by the 2D physics components and queries. Units: world units are metres,
// angles are degrees (counter-clockwise), times are seconds.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/core/math.h"

namespace eng {

class Collider2D;
class Rigidbody2D;
class GameObject;

/// What a component keeps of its part in a physics world: a slot of one of the world's tables
/// and the generation the record was made with. Zero is null; a handle whose record is gone, or
/// that another world made, reaches nothing. The Box2D objects themselves stay in the world.
struct PhysicsHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  [[nodiscard]] constexpr bool IsNull() const { return generation == 0; }
  constexpr bool operator==(const PhysicsHandle&) const = default;
};

enum class RigidbodyType2D { Dynamic, Kinematic, Static };
enum class CollisionDetectionMode2D { Discrete, Continuous };
/// Force: spread over the next physics step (Δv = F·dt/m). Impulse: at once (Δv = F/m).
enum class ForceMode2D { Force, Impulse };

template <class E>
struct EnumNames;
template <>
struct EnumNames<RigidbodyType2D> {
  static constexpr std::array<std::string_view, 3> names{"Dynamic", "Kinematic", "Static"};
};
template <>
struct EnumNames<CollisionDetectionMode2D> {
  static constexpr std::array<std::string_view, 2> names{"Discrete", "Continuous"};
};

/// A solid contact as one of the two objects sees it when it begins.
struct Collision2D {
  Collider2D* collider = nullptr;                // the other object's collider (what was hit)
  Collider2D* otherCollider = nullptr;           // this object's own collider
  Rigidbody2D* rigidbody = nullptr;              // the other collider's body, null when it has none
  Rigidbody2D* otherRigidbody = nullptr;         // this collider's body
  Vec2 relativeVelocity;                         // other body's velocity minus this one's, before impact
  Vec2 point;                                    // world contact point
  Vec2 normal;                                   // unit, from the other collider towards this one
  [[nodiscard]] GameObject* gameObject() const;  // the other collider's object
  /// Speed of approach at first contact (the magnitude of relativeVelocity).
  [[nodiscard]] float relativeSpeed() const { return relativeVelocity.Length(); }
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point;
  Vec2 normal;
  float distance = 0;
  float fraction = 0;  // of the cast length
  explicit operator bool() const { return collider != nullptr; }
};

/// One line of a collider outline, in world units, for debug drawing.
struct Segment2D {
  Vec2 a, b;
  bool isTrigger = false;
};

/// Every layer (for queries' layer masks).
inline constexpr int kAllLayers = -1;

}  // namespace eng
