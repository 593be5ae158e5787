// A hold of the picture: for a moment the window keeps showing the frame it
// drew last while the game runs on (a hit-stop that changes no clock, no
// timer and no rule). Headless runs draw nothing, so holding changes nothing.
#pragma once

#include <algorithm>

#include "engine/core/world.h"

namespace eng {

struct DrawHold {
  double until = 0;  ///< real time at which drawing goes on
};

/// Holds the picture for `seconds` of real time from now (the longer of two holds wins).
inline void hold_picture(World& w, double seconds) {
  DrawHold& h = w.state<DrawHold>();
  h.until = std::max(h.until, w.time().real_time + seconds);
}

/// The picture is held now: the window skips drawing this frame.
inline bool picture_held(World& w) {
  return w.time().real_time < w.state<DrawHold>().until;
}

}  // namespace eng
