/*
 * Maps a tween's progress to its eased share with one closed formula per curve and no stored
 * state. Progress at or beyond either end is answered before the curve is chosen, so the formulas
 * only have to be right in between.
 */
#include "engine/tween/ease.h"

#include <cmath>
#include <numbers>

namespace eng {

namespace {

constexpr float pi = std::numbers::pi_v<float>;
// Overshoot of the back curves: about 10% past the end.
constexpr float back_c1 = 1.70158f;
constexpr float back_c2 = back_c1 * 1.525f;
// One more than back_c1, so that the cubic and square terms differ by exactly 1 at t = 1.
constexpr float back_c3 = back_c1 + 1;

// Four parabolas of equal curvature that meet at height 1, with low points at 0.75, 0.9375 and
// 0.984375 after the first rise. At t = 1 / d the first gives n / d² = 1, as does the second at
// its left edge.
float out_bounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

}  // namespace

float ease(Ease e, float t) {
  // The ends are exact for every curve, so a finished tween lands exactly on
  // its target whatever rounding the formulas carry.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (e) {
    case Ease::linear:
      return t;
    case Ease::in_quad:
      return t * t;
    case Ease::out_quad:
      return 1 - (1 - t) * (1 - t);
    case Ease::in_out_quad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::in_cubic:
      return t * t * t;
    case Ease::out_cubic: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::in_out_cubic: {
      if (t < 0.5f) return 4 * t * t * t;
      float u = 1 - t;
      return 1 - 4 * u * u * u;
    }
    case Ease::in_sine:
      return 1 - std::cos(t * pi / 2);
    case Ease::out_sine:
      return std::sin(t * pi / 2);
    case Ease::in_out_sine:
      return (1 - std::cos(t * pi)) / 2;
    case Ease::in_back:
      return back_c3 * t * t * t - back_c1 * t * t;
    case Ease::out_back: {
      float u = t - 1;
      return 1 + back_c3 * u * u * u + back_c1 * u * u;
    }
    case Ease::in_out_back: {
      // Each half runs on its own u; both give 0.5 at t = 0.5, so the curve has no jump there.
      if (t < 0.5f) {
        float u = 2 * t;
        return u * u * ((back_c2 + 1) * u - back_c2) / 2;
      }
      float u = 2 * t - 2;
      return (u * u * ((back_c2 + 1) * u + back_c2) + 2) / 2;
    }
    case Ease::in_elastic:
      return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * pi / 3));
    case Ease::out_elastic:
      // Just before t = 1 this is still about 1.0005; the exact end above closes that gap.
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * pi / 3)) + 1;
    case Ease::in_bounce:
      // The same bounces with time and height both reversed.
      return 1 - out_bounce(1 - t);
    case Ease::out_bounce:
      return out_bounce(t);
  }
  return t;
}

}  // namespace eng
