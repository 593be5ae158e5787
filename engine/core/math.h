// Vector and rotation types shared by every module (glm, single precision).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

/// Rotation from Euler angles in degrees, applied z, then x, then y (yaw last).
Quat euler_degrees(Vec3 degrees);
/// The Euler angles in degrees (each in [0, 360)) that euler_degrees turns back into `q`.
Vec3 to_euler_degrees(Quat q);

inline float clamp01(float t) {
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}
/// Linear blend with the weight clamped to [0, 1].
inline float lerp(float a, float b, float t) {
  return a + (b - a) * clamp01(t);
}
inline Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * clamp01(t);
}
inline Color lerp(Color a, Color b, float t) {
  t = clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

}  // namespace eng
