// Easing curves: how a tween's progress (0..1 of its duration) maps to the
// share of the way from its start value to its end value.
#pragma once

namespace eng {

enum class Ease {
  linear,
  in_quad,
  out_quad,
  in_out_quad,
  in_cubic,
  out_cubic,
  in_out_cubic,
  in_sine,
  out_sine,
  in_out_sine,
  in_back,   ///< pulls back below 0 before it goes
  out_back,  ///< overshoots past 1, then settles (pop-ups)
  in_out_back,
  in_elastic,
  out_elastic,  ///< springs around 1 before it settles
  in_bounce,
  out_bounce,  ///< lands on 1 and bounces off it a few times
};

/// The eased share for progress `t` in [0, 1]; every curve gives 0 at 0 and
/// 1 at 1, the back and elastic curves leave [0, 1] in between.
float ease(Ease e, float t);

}  // namespace eng
