/*
 * Plain value types and inline helpers for 2D work, with no state beyond the values themselves.
 * The operators return new values and just the compound assignments change their left side, so
 * they can be chained and mostly used in constant expressions. Vec2 takes and gives angles in
 * degrees and converts to radians inside, through kDeg2Rad and kRad2Deg. The interpolation helpers
 * differ in one way that matters: mathf::Lerp clamps t, while the Vec2, Color and LerpUnclamped
 * forms extrapolate outside 0..1.
 */
#pragma once
// Small value types shared by the whole engine: 2D vectors, colours, rectangles, and the few
// scalar helpers game code reaches for (angles are degrees, counter-clockwise positive).
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace eng {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2() = default;
  constexpr Vec2(float ax, float ay) : x(ax), y(ay) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr Vec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  // Exact comparison of both floats, with no tolerance; use Distance against a small bound for
  // computed positions.
  constexpr bool operator==(const Vec2&) const = default;

  [[nodiscard]] float Length() const { return std::sqrt(x * x + y * y); }
  [[nodiscard]] constexpr float LengthSquared() const { return x * x + y * y; }
  // A vector no longer than 1e-6 gives (0, 0) instead of a division by almost zero, so the result
  // is not always of length 1.
  [[nodiscard]] Vec2 Normalized() const {
    float len = Length();
    return len > 1e-6f ? Vec2{x / len, y / len} : Vec2{};
  }
  [[nodiscard]] static constexpr float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  [[nodiscard]] static float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }
  [[nodiscard]] static constexpr Vec2 Lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
  /// Rotates by `degrees` counter-clockwise.
  [[nodiscard]] Vec2 Rotated(float degrees) const {
    // Standard rotation matrix: (1, 0) turned by 90 gives c = 0, s = 1 and so about (0, 1).
    float c = std::cos(degrees * kDeg2Rad), s = std::sin(degrees * kDeg2Rad);
    return {x * c - y * s, x * s + y * c};
  }
  /// Direction in degrees, atan2(y, x).
  [[nodiscard]] float AngleDeg() const { return std::atan2(y, x) * kRad2Deg; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

/// RGBA, each channel 0..1.
struct Color {
  float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
  constexpr bool operator==(const Color&) const = default;
  [[nodiscard]] static constexpr Color RGBA8(uint8_t r8, uint8_t g8, uint8_t b8, uint8_t a8 = 255) {
    return {r8 / 255.0f, g8 / 255.0f, b8 / 255.0f, a8 / 255.0f};
  }
  [[nodiscard]] static constexpr Color Lerp(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }
  // Channel by channel, alpha included, so white leaves a colour as it is.
  [[nodiscard]] constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Only declared here, because Color is still incomplete inside its own body; the values follow
  // the struct.
  static const Color white, black, red, green, blue, yellow, clear, gray;
};
inline constexpr Color Color::white{1, 1, 1, 1};
inline constexpr Color Color::black{0, 0, 0, 1};
inline constexpr Color Color::red{1, 0, 0, 1};
inline constexpr Color Color::green{0, 1, 0, 1};
inline constexpr Color Color::blue{0, 0, 1, 1};
inline constexpr Color Color::yellow{1, 0.92f, 0.016f, 1};
inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::gray{0.5f, 0.5f, 0.5f, 1};

/// Axis-aligned rectangle: x, y is the minimum corner.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  // All four edges count as inside, so two rectangles that touch both contain the points of the
  // shared edge.
  [[nodiscard]] constexpr bool Contains(Vec2 p) const {
    return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
  }
  [[nodiscard]] constexpr Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  [[nodiscard]] constexpr float xMax() const { return x + width; }
  [[nodiscard]] constexpr float yMax() const { return y + height; }
  constexpr bool operator==(const Rect&) const = default;
};

namespace mathf {
// Needs lo <= hi. NaN fails both comparisons and comes back unchanged.
[[nodiscard]] constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
[[nodiscard]] constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
[[nodiscard]] constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
[[nodiscard]] constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Lands exactly on target once it is within maxDelta, so repeated calls don't overshoot: from 5
// towards 10 by 3 gives 8, then 10.
[[nodiscard]] inline float MoveTowards(float cur, float target, float maxDelta) {
  return std::fabs(target - cur) <= maxDelta ? target : cur + std::copysign(maxDelta, target - cur);
}
// The tolerance is relative, with a floor of 8e-6 that takes over when both values are below 8 in
// size. Near 1000 it is about 0.001.
[[nodiscard]] inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f * 8.0f);
}
/// Whole number nearest to v, halves to even (banker's rounding, as .NET's Math.Round).
[[nodiscard]] inline int RoundToInt(float v) { return static_cast<int>(std::nearbyint(v)); }
/// Wraps an angle in degrees into (-180, 180].
[[nodiscard]] inline float WrapAngle(float deg) {
  // fmod keeps the sign and leaves a value between -360 and 360, so one correction is enough: 270
  // becomes -90, -190 becomes 170, and -180 becomes 180.
  deg = std::fmod(deg, 360.0f);
  if (deg > 180.0f) deg -= 360.0f;
  if (deg <= -180.0f) deg += 360.0f;
  return deg;
}
}  // namespace mathf

}  // namespace eng
