// Time: what every component reads about the clock. Game code never reads
// the wall clock, so a run can be replayed from its inputs.
#pragma once

#include <cstdint>

namespace eng {

struct Time {
  /// Multiplies game time; 0 stops game time, routines waiting in game time
  /// and the physics step, while real time goes on.
  float scale = 1.0f;
  /// Seconds of game time this frame (real delta × scale).
  float delta = 0.0f;
  /// Seconds of real time this frame.
  float unscaled_delta = 0.0f;
  /// Game seconds since the world started.
  double game_time = 0.0;
  /// Real seconds since the world started.
  double real_time = 0.0;
  /// Length of one physics step in game seconds.
  float fixed_step = 0.02f;
  /// At most this many physics steps run in one frame; the rest is dropped.
  int max_steps_per_frame = 8;
  /// A real frame longer than this counts as this long (a stalled window).
  float max_delta = 1.0f / 3.0f;
  /// Frames per second the game asks for (-1: as fast as the display allows).
  int target_frame_rate = -1;
  /// Frames run so far.
  uint64_t frame = 0;
  /// Physics steps run so far.
  uint64_t physics_steps = 0;
  /// Game time not yet consumed by physics steps.
  double accumulator = 0.0;
};

}  // namespace eng
