// The wander goal of arena bots: a point of the navigation mesh near a
// random place around the bot, at the bot's own height. A bot walks to its
// goal and picks the next one when it is there, when it stalls or when it
// bumps into something; each game decides which of those apply and with
// what numbers.
#pragma once

#include <optional>

#include "engine/core/math.h"

namespace eng {
class NavAgent;
class Random;
class World;
}  // namespace eng

namespace arena {

/// The wander radius most arenas draw for each bot when it starts: 30 to 70 metres.
float draw_wander_radius(eng::Random& random);

/// A mesh point near a random place inside the sphere of `radius` around
/// `from`, with `from`'s height; none when the world has no navigation mesh
/// or no mesh point lies within `radius` of that place.
std::optional<eng::Vec3> random_wander_point(eng::World& w, eng::Vec3 from, float radius);

/// A bot's current goal and how it renews it.
struct WanderGoal {
  float radius = 20;   ///< metres around the bot to wander in
  float reached = 3;   ///< metres: closer than this the goal is reached
  eng::Vec3 point{0};  ///< the goal; until the first pick, where the bot stood

  /// A bot's first goal: draws the radius (draw_wander_radius), takes
  /// `from`, where the bot stands, as the goal, then renews it there; so
  /// without a mesh point nearby the bot keeps its place as its goal.
  void begin(eng::World& w, eng::Vec3 from);
  /// Picks a new goal around `from`. When the mesh has no point near, the
  /// goal stays as it is (a bot never heads for a made-up place).
  void renew(eng::World& w, eng::Vec3 from);
  /// The wander step: renews the goal when `at` is closer than `reached` to
  /// it, otherwise sends `agent` there.
  void step(eng::World& w, eng::NavAgent& agent, eng::Vec3 at);
};

/// Sends `agent` to `target` unless it is already headed there, so a goal
/// sent again every frame is not planned anew every frame.
void head_for(eng::NavAgent& agent, eng::Vec3 target);

/// The agent moves slower than `speed` metres per second.
bool stalled(const eng::NavAgent& agent, float speed);

/// One frame of a wandering bot at `at`: steps `goal`, runs at `speed`,
/// and picks a new goal when it moves slower than `stalled_speed`.
void wander_at(eng::World& w, eng::NavAgent& agent, WanderGoal& goal, eng::Vec3 at, float speed,
               float stalled_speed);

/// One frame of a bot that chases what it saw or wanders: heads for
/// `tracked` while `tracking`, else steps `goal`; runs at `speed`; when it
/// moves slower than `stalled_speed` it gives up what it tracked and picks
/// a new goal.
void chase_or_wander(eng::World& w, eng::NavAgent& agent, WanderGoal& goal, bool& tracking,
                     eng::Vec3 tracked, eng::Vec3 at, float speed, float stalled_speed);

}  // namespace arena
