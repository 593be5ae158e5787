// Random: the seeded generator every game draws from (one per World).
//
// The algorithm is our own choice (xoshiro128**), so a seed gives the same
// draws on every machine and standard library.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { reseed(seed); }
  void reseed(uint64_t seed);

  uint32_t next_u32();
  /// An integer in the half-open range [lo, hi); lo when hi <= lo.
  int range(int lo, int hi);
  /// A float in the closed range [lo, hi]; the bounds may come in either order.
  float range(float lo, float hi);
  /// A float in [0, 1].
  float value();
  /// A point inside the unit sphere (uniform in volume).
  Vec3 inside_unit_sphere();
  /// A point inside the unit circle (uniform in area).
  Vec2 inside_unit_circle();

 private:
  uint32_t s_[4];
};

}  // namespace eng
