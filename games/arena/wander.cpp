/*
 * Picks random goals on the navigation mesh and steers agents to them. The per-frame functions
 * change the goal and the agent separately: a goal renewed in one call is sent to the agent by a
 * later one. Draws come from the world's random generator, so their order affects what follows.
 */
#include "games/arena/wander.h"

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"

namespace arena {

namespace {
constexpr float min_wander_radius = 30;
constexpr float max_wander_radius = 70;
}  // namespace

float draw_wander_radius(eng::Random& random) {
  return random.range(min_wander_radius, max_wander_radius);
}

std::optional<eng::Vec3> random_wander_point(eng::World& w, eng::Vec3 from, float radius) {
  auto* nav = w.find_system<eng::Navigation>();
  if (!nav) return std::nullopt;
  const eng::Vec3 probe = from + w.random().inside_unit_sphere() * radius;
  std::optional<eng::Vec3> on_mesh = nav->nearest_point(probe, radius);
  if (!on_mesh) return std::nullopt;
  return eng::Vec3(on_mesh->x, from.y, on_mesh->z);
}

void WanderGoal::begin(eng::World& w, eng::Vec3 from) {
  radius = draw_wander_radius(w.random());
  // The goal is set before renewing, as renew leaves it untouched on failure; the radius must be
  // drawn by then too, because renew searches with it.
  point = from;
  renew(w, from);
}

void WanderGoal::renew(eng::World& w, eng::Vec3 from) {
  if (std::optional<eng::Vec3> p = random_wander_point(w, from, radius)) point = *p;
}

void WanderGoal::step(eng::World& w, eng::NavAgent& agent, eng::Vec3 at) {
  if (glm::distance(at, point) < reached)
    renew(w, at);
  else
    head_for(agent, point);
}

void head_for(eng::NavAgent& agent, eng::Vec3 target) {
  // The comparison is exact, so a tracked target that moves at all is sent again.
  if (!agent.has_target() || agent.target() != target) agent.move_to(target);
}

bool stalled(const eng::NavAgent& agent, float speed) {
  return glm::length(agent.velocity()) < speed;
}

void wander_at(eng::World& w, eng::NavAgent& agent, WanderGoal& goal, eng::Vec3 at, float speed,
               float stalled_speed) {
  goal.step(w, agent, at);
  agent.set_speed(speed);
  if (stalled(agent, stalled_speed)) goal.renew(w, at);
}

void chase_or_wander(eng::World& w, eng::NavAgent& agent, WanderGoal& goal, bool& tracking,
                     eng::Vec3 tracked, eng::Vec3 at, float speed, float stalled_speed) {
  if (!tracking) {
    wander_at(w, agent, goal, at, speed, stalled_speed);
    return;
  }
  head_for(agent, tracked);
  agent.set_speed(speed);
  if (stalled(agent, stalled_speed)) {
    // The flag belongs to the caller; once cleared, the next call wanders to the goal picked here.
    tracking = false;
    goal.renew(w, at);
  }
}

}  // namespace arena
