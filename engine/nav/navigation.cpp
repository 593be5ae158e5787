// The system and its crowd: agents join Detour's crowd where the mesh is
// under their node, hear their targets, and write their nodes after each
// update; the mesh itself comes from mesh_build.cpp.
#include "engine/nav/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/internal.h"

namespace eng {

using namespace navmesh;

namespace {

constexpr float target_snap = 10;  // metres a target may lie off the mesh
constexpr int first_crowd_capacity = 64;

using CrowdPtr = std::unique_ptr<dtCrowd, Freer<dtCrowd, dtFreeCrowd>>;

}  // namespace

// ---- the system ----------------------------------------------------------------------

struct NavAgent::State {
  Navigation* nav = nullptr;  // set while registered
  // Zero or more only while a crowd exists; whatever frees or replaces the crowd must set it back
  // to -1 first, since the number means nothing in another crowd.
  int index = -1;             // in the crowd, while on the mesh
  bool has_target = false;
  Vec3 target{0};
  bool halted = false;
  bool arrived = false;  // stopped within the stopping distance
  bool failed = false;   // the target has no mesh point near it
  Route last = Route::none;
  Vec3 snapped{0};  // the mesh point the target was snapped to
  Vec3 seen_position{0};
};

struct Navigation::Impl {
  explicit Impl(World& w) : world(w) {}

  World& world;
  NavBuildSettings settings;
  std::unique_ptr<Mesh> mesh;
  // Declared after mesh and so destroyed before it: the crowd works on the mesh's dtNavMesh
  // through a pointer.
  CrowdPtr crowd;
  int capacity = 0;
  std::vector<NavAgent*> agents;  // registered, in order; nulls compacted away
  // Set when an agent leaves and its entry is nulled. compact() must run before a loop that uses
  // the entries unchecked, as in update() and adopt().
  bool holes = false;
  std::vector<Source> sources;
  std::optional<NavBuildSettings> after_load;

  void compact() {
    if (!holes) return;
    agents.erase(std::remove(agents.begin(), agents.end(), nullptr), agents.end());
    holes = false;
  }

  static dtCrowdAgentParams params_of(const NavAgent& a) {
    const NavAgent::Def& d = a.def_;
    dtCrowdAgentParams p{};
    // The lower limits keep zero or negative settings from reaching the crowd.
    p.radius = std::max(d.radius, 0.01f);
    p.height = std::max(d.height, 0.01f);
    p.maxAcceleration = std::max(d.acceleration, 0.0f);
    p.maxSpeed = std::max(d.speed, 0.0f);
    // Both ranges scale with the agent: a radius of 0.5 looks 6 m around for neighbours and
    // obstacles and 15 m ahead for shortcuts.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (d.avoid_others) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    // Slot 0 is the avoidance setup that make_crowd() adjusts.
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = const_cast<NavAgent*>(&a);
    return p;
  }

  // Replaces the crowd with an empty one; callers have already reset the agents' indexes. On
  // failure there is no crowd at all, and update() does nothing until a later build makes one.
  bool make_crowd(int agents_wanted) {
    crowd.reset();
    if (!mesh) return false;
    // Doubles from 64 until everyone fits: 150 agents get 256 slots.
    capacity = first_crowd_capacity;
    while (capacity < agents_wanted) capacity *= 2;
    crowd.reset(dtAllocCrowd());
    if (!crowd ||
        !crowd->init(capacity, std::max(settings.agent_radius, 0.5f) * 2, mesh->mesh.get())) {
      world.log().error("navigation: no crowd for {} agents", capacity);
      crowd.reset();
      return false;
    }
    // Medium quality avoidance: enough to part agents that meet head on.
    dtObstacleAvoidanceParams ap = *crowd->getObstacleAvoidanceParams(0);
    ap.adaptiveDivs = 5;
    ap.adaptiveRings = 2;
    ap.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &ap);
    return true;
  }

  // A bigger crowd with every placed agent moved over where it stood.
  void grow_crowd() {
    // Copied out because make_crowd() frees the old crowd before the agents join the new one.
    struct Kept {
      NavAgent* agent;
      Vec3 pos, vel;
    };
    std::vector<Kept> kept;
    for (NavAgent* a : agents)
      if (a && a->state_->index >= 0) {
        const dtCrowdAgent* ag = crowd->getAgent(a->state_->index);
        kept.push_back({a, to_vec(ag->npos), to_vec(ag->vel)});
        a->state_->index = -1;
      }
    if (!make_crowd(capacity * 2)) return;
    for (auto& k : kept) {
      // Joining also sends the agent's target again, so its route is planned anew in the new
      // crowd.
      if (!add_to_crowd(*k.agent, k.pos)) continue;
      dtCrowdAgent* ag = crowd->getEditableAgent(k.agent->state_->index);
      // A newly added crowd agent starts at rest; this lets it keep its pace.
      dtVcopy(ag->vel, &k.vel.x);
    }
  }

  bool add_to_crowd(NavAgent& a, Vec3 on_mesh) {
    if (!crowd) return false;
    const dtCrowdAgentParams p = params_of(a);
    int index = crowd->addAgent(&on_mesh.x, &p);
    // grow_crowd() calls back into this function for each agent it moves. The new crowd has at
    // least twice the slots, so those calls find room and do not grow it again.
    if (index < 0) {  // every slot taken
      grow_crowd();
      if (!crowd) return false;
      index = crowd->addAgent(&on_mesh.x, &p);
    }
    if (index < 0) return false;
    a.state_->index = index;
    // The crowd agent is new and knows no target, so one set before placing, or kept through a
    // rebuild, is sent now. A halted agent gets its target when set_halted(false) is called.
    if (a.state_->has_target && !a.state_->halted) send_target(a);
    return true;
  }

  void remove_from_crowd(NavAgent& a) {
    if (a.state_->index >= 0 && crowd) crowd->removeAgent(a.state_->index);
    a.state_->index = -1;
  }

  std::optional<Mesh::Hit> nearest(Vec3 p, float max_distance) const {
    return mesh ? mesh->nearest(p, max_distance) : std::nullopt;
  }

  Vec3 foot_of(const NavAgent& a) const {
    return a.node().position() - Vec3(0, a.def_.base_offset, 0);
  }

  float placement_reach(const NavAgent& a) const {
    // A height of 2 and a radius of 0.5 give max(2, 1, 1) = 2 m.
    return std::max({a.def_.height, a.def_.radius * 2, 1.0f});
  }

  // Puts an agent that is not in the crowd on the mesh under its node.
  void try_place(NavAgent& a) {
    if (!crowd) return;
    auto hit = nearest(foot_of(a), placement_reach(a));
    if (hit) add_to_crowd(a, hit->point);
    // Notes where the node stands, so the next update() does not take it for moved by code. A
    // failed placing is tried again in each update, as the index is still -1.
    a.state_->seen_position = a.node().position();
  }

  bool send_target(NavAgent& a) {
    auto& st = *a.state_;
    // Snapped afresh on each send, since a polygon ref is good only for the mesh it came from. On
    // failure st.target is kept, so a send after a rebuild can still succeed.
    auto hit = nearest(st.target, target_snap);
    st.failed = !hit;
    if (!hit) return false;
    st.arrived = false;
    st.snapped = hit->point;
    if (st.index >= 0) crowd->requestMoveTarget(st.index, hit->ref, &hit->point.x);
    return true;
  }

  // Code moved the node: slide the agent there along the mesh, keeping its
  // route, or jump when the slide falls short (a teleport, a wall between).
  void follow_node(NavAgent& a) {
    auto& st = *a.state_;
    dtCrowdAgent* ag = crowd->getEditableAgent(st.index);
    const Vec3 want = foot_of(a);
    // movePosition() slides along the surface and stops at walls, so the agent may end short of
    // the wanted point. That gap decides below whether the slide will do.
    if (ag->corridor.getPathCount() > 0 &&
        ag->corridor.movePosition(&want.x, mesh->query.get(), &mesh->filter))
      dtVcopy(ag->npos, ag->corridor.getPos());
    // Height is left out: the node may stand a little above or below the mesh. With a radius of
    // 0.5, ending 0.4 short is accepted and 0.6 leads to the jump.
    const float dx = ag->npos[0] - want.x, dz = ag->npos[2] - want.z;
    const float slack = std::max(a.def_.radius, 0.1f);
    if (dx * dx + dz * dz > slack * slack) {
      auto hit = nearest(want, placement_reach(a));
      // Leaves the old slot before taking a new one; joining again plans the route from the new
      // place. With no mesh in reach the agent stays out of the crowd, its node is left where it
      // was put, and update() keeps trying.
      remove_from_crowd(a);
      if (hit) add_to_crowd(a, hit->point);
    }
    st.seen_position = a.node().position();
  }

  void write_node(NavAgent& a, float dt) {
    auto& st = *a.state_;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    Node& n = a.node();
    n.set_position(to_vec(ag->npos) + Vec3(0, a.def_.base_offset, 0));
    const Vec2 v(ag->vel[0], ag->vel[2]);
    // Below 0.01 m/s (squared, 1e-4) the direction is mostly noise, so the node keeps its facing.
    if (a.def_.turn_node && glm::dot(v, v) > 1e-4f) {
      const Vec3 f = n.forward();
      // Yaw is measured from +z towards +x; v.y holds the velocity along z.
      const float have = std::atan2(f.x, f.z), want = std::atan2(v.x, v.y);
      // Wraps the difference to the shorter way round: from 170° to -170° is +20°, not -340°.
      float turn = std::remainder(want - have, glm::two_pi<float>());
      // At 360° per second and a step of 0.02 s, the turn is at most 7.2°.
      const float most = glm::radians(a.def_.angular_speed) * dt;
      turn = std::clamp(turn, -most, most);
      // Built from the yaw alone, so any pitch or roll of the node is dropped.
      n.set_rotation(glm::angleAxis(have + turn, Vec3(0, 1, 0)));
    }
    // Read back from the node, as update() compares positions exactly and a rounding difference
    // would look like a move by code.
    st.seen_position = n.position();
    // Stored before the stop below, because route_of() answers with st.last once the agent has
    // arrived.
    st.last = route_of(a);
    if (st.has_target && !st.halted && !st.arrived && a.def_.stopping_distance > 0 &&
        st.last == NavAgent::Route::complete && distance_left(a) <= a.def_.stopping_distance) {
      // Takes the crowd's target away, while has_target stays true; a new move_to() or any resend
      // clears arrived.
      crowd->resetMoveTarget(st.index);
      st.arrived = true;
    }
  }

  NavAgent::Route route_of(const NavAgent& a) const {
    const auto& st = *a.state_;
    if (!st.has_target) return NavAgent::Route::none;
    if (st.failed) return NavAgent::Route::failed;
    if (st.index < 0) return NavAgent::Route::pending;
    // The crowd holds no path request in these states, so its targetState says nothing about the
    // route; the last known answer stands.
    if (st.halted || st.arrived) return st.last;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    switch (ag->targetState) {
      case DT_CROWDAGENT_TARGET_VALID:
        return ag->partial ? NavAgent::Route::partial : NavAgent::Route::complete;
      case DT_CROWDAGENT_TARGET_FAILED:
        return NavAgent::Route::failed;
      case DT_CROWDAGENT_TARGET_REQUESTING:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
      case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        return NavAgent::Route::pending;
      default:
        return st.last;
    }
  }

  float distance_left(const NavAgent& a) const {
    const auto& st = *a.state_;
    if (!st.has_target) return 0;
    if (st.index < 0) return infinity;
    const dtCrowdAgent* ag = crowd->getAgent(st.index);
    const Vec3 pos = to_vec(ag->npos);
    // Without a valid path there are no corners to add up, so the straight line to the snapped
    // target stands in, or infinity while the route is pending.
    if (st.halted || st.arrived || ag->targetState != DT_CROWDAGENT_TARGET_VALID) {
      if (route_of(a) == NavAgent::Route::pending) return infinity;
      return glm::distance(pos, st.snapped);
    }
    float d = 0;
    Vec3 at = pos;
    // The crowd keeps only the next few corners. If they stop short of the end, the rest is added
    // as a straight line, so a long winding route can read too short. Legs of 3 and 4 with 5
    // beyond them give 12.
    for (int i = 0; i < ag->ncorners; ++i) {
      Vec3 c = to_vec(&ag->cornerVerts[i * 3]);
      d += glm::distance(at, c);
      at = c;
    }
    if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END))
      d += glm::distance(at, to_vec(ag->corridor.getTarget()));
    return d;
  }

  // The order matters: moves made by code go into the crowd before it steps, and nodes are written
  // after. Writing first would overwrite those moves.
  void update(float dt) {
    compact();
    if (!crowd || dt <= 0) return;
    for (NavAgent* a : agents) {
      if (a->state_->index < 0)
        try_place(*a);
      else if (a->node().position() != a->state_->seen_position)
        follow_node(*a);
    }
    crowd->update(dt, nullptr);
    for (NavAgent* a : agents)
      if (a->state_->index >= 0) write_node(*a, dt);
  }

  void drop_mesh() {
    // Agents stay registered and keep their targets, ready for the next mesh. Entries may be null
    // here, as this can run before compact().
    for (NavAgent* a : agents)
      if (a) a->state_->index = -1;
    // The crowd goes first, since it refers to the mesh.
    crowd.reset();
    mesh.reset();
  }

  void adopt(std::unique_ptr<Mesh> m, const NavBuildSettings& s) {
    drop_mesh();
    mesh = std::move(m);
    settings = s;
    compact();
    // Sized for every registered agent at once, so placing them need not grow it. Agents with
    // targets get new routes as they join.
    if (!make_crowd(int(agents.size()))) return;
    for (NavAgent* a : agents) try_place(*a);
  }
};

Navigation& Navigation::install(World& w) {
  if (auto* n = w.find_system<Navigation>()) return *n;
  return w.install(std::make_unique<Navigation>(w));
}

Navigation& Navigation::of(World& w) {
  return w.get<Navigation>();
}

Navigation::Navigation(World& w) : world_(w), impl_(std::make_unique<Impl>(w)) {}

Navigation::~Navigation() {
  impl_->drop_mesh();
  // Agents may outlive the system; with nav null, their calls take the unregistered path instead
  // of reaching into freed memory.
  for (NavAgent* a : impl_->agents)
    if (a) a->state_->nav = nullptr;
}

void Navigation::add_source(Source source) {
  impl_->sources.push_back(std::move(source));
}

NavInput Navigation::scene_input() const {
  NavInput in;
  // Live shapes go in first, in the world's component order, then what the added sources supply.
  for (Component* c : world_.components())
    if (auto* shape = dynamic_cast<NavShape*>(c); shape && shape->live()) shape->add_to(in);
  for (const Source& s : impl_->sources) s(world_, in);
  return in;
}

bool Navigation::build(const NavBuildSettings& settings) {
  return build(scene_input(), settings);
}

bool Navigation::build(const NavInput& input, const NavBuildSettings& settings) {
  auto mesh = build_mesh(input, settings, world_.log());
  // The old mesh and crowd are touched only once the new mesh exists, so a failed build leaves
  // agents walking as before.
  if (!mesh) return false;
  impl_->adopt(std::move(mesh), settings);
  return true;
}

void Navigation::build_after_load(const NavBuildSettings& settings) {
  // Only stored here; a second call before the load replaces the first.
  impl_->after_load = settings;
}

void Navigation::clear() {
  impl_->drop_mesh();
}

bool Navigation::has_mesh() const {
  return impl_->mesh != nullptr;
}

const NavBuildSettings& Navigation::settings() const {
  return impl_->settings;
}

int Navigation::polygon_count() const {
  return impl_->mesh ? int(impl_->mesh->refs.size()) : 0;
}

std::optional<Vec3> Navigation::nearest_point(Vec3 point, float max_distance) const {
  auto hit = impl_->nearest(point, max_distance);
  // Empty both when there is no mesh and when nothing lies within max_distance.
  if (!hit) return std::nullopt;
  return hit->point;
}

void Navigation::update(float dt) {
  impl_->update(dt);
}

void Navigation::on_frame(World& w, float dt) {
  impl_->update(dt);
}

void Navigation::on_scene_unload(World& w) {
  impl_->drop_mesh();
}

void Navigation::on_scene_loaded(World& w) {
  if (!impl_->after_load) return;
  // Copied and cleared before building, so one request serves one load, even if that build fails.
  NavBuildSettings s = *impl_->after_load;
  impl_->after_load.reset();
  build(s);
}

// ---- agents ------------------------------------------------------------------------

NavAgent::NavAgent(Def d) : def_(d), state_(std::make_unique<State>()) {}

NavAgent::~NavAgent() {
  // Null after on_disable() or once the system is gone; otherwise the agent must leave the crowd
  // and the list before its memory goes.
  if (auto* nav = state_->nav) {
    nav->impl_->remove_from_crowd(*this);
    auto& list = nav->impl_->agents;
    auto it = std::find(list.begin(), list.end(), this);
    if (it != list.end()) *it = nullptr, nav->impl_->holes = true;
  }
}

void NavAgent::on_enable() {
  auto* nav = world().find_system<Navigation>();
  assert(nav && "a NavAgent needs the Navigation system: call Navigation::install(world) first");
  if (!nav) return;
  state_->nav = nav;
  nav->impl_->agents.push_back(this);
  // Tries at once rather than at the next update; a target set while disabled is sent as the agent
  // joins.
  nav->impl_->try_place(*this);
}

void NavAgent::on_disable() {
  auto* nav = state_->nav;
  if (!nav) return;
  // Only the place in the crowd is given up. Target and halted flag live on in state_, so enabling
  // again resumes the walk.
  nav->impl_->remove_from_crowd(*this);
  auto& list = nav->impl_->agents;
  auto it = std::find(list.begin(), list.end(), this);
  if (it != list.end()) *it = nullptr, nav->impl_->holes = true;
  state_->nav = nullptr;
}

bool NavAgent::move_to(Vec3 target) {
  auto& st = *state_;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  // A refused target leaves the previous one in force. Without a mesh any target is accepted and
  // is checked when the agent is placed.
  if (nav && nav->mesh && !nav->nearest(target, target_snap)) return false;
  st.has_target = true;
  st.target = target;
  st.arrived = false;
  st.failed = false;
  if (nav && st.index >= 0 && !st.halted) nav->send_target(*this);
  // An index of zero or more implies a registered agent, so nav is not null here.
  st.last = st.index >= 0 ? nav->route_of(*this) : Route::pending;
  return true;
}

void NavAgent::clear_target() {
  auto& st = *state_;
  st.has_target = false;
  st.arrived = st.failed = false;
  st.last = Route::none;
  if (st.nav && st.index >= 0) st.nav->impl_->crowd->resetMoveTarget(st.index);
}

bool NavAgent::has_target() const {
  return state_->has_target;
}

Vec3 NavAgent::target() const {
  return state_->target;
}

NavAgent::Route NavAgent::route() const {
  if (!state_->nav) return state_->has_target ? Route::pending : Route::none;
  return state_->nav->impl_->route_of(*this);
}

float NavAgent::distance_left() const {
  if (!state_->nav) return state_->has_target ? infinity : 0;
  return state_->nav->impl_->distance_left(*this);
}

Vec3 NavAgent::velocity() const {
  if (!state_->nav || state_->index < 0) return Vec3(0);
  return to_vec(state_->nav->impl_->crowd->getAgent(state_->index)->vel);
}

namespace {
void refresh_params(NavAgent& a, NavAgent::State& st, Navigation::Impl* nav) {
  // Nothing is lost for an agent outside the crowd: add_to_crowd() reads def_ when it joins.
  if (!nav || st.index < 0) return;
  const dtCrowdAgentParams p = Navigation::Impl::params_of(a);
  nav->crowd->updateAgentParameters(st.index, &p);
}
}  // namespace

void NavAgent::set_speed(float metres_per_second) {
  // Bots set their speed every frame; the crowd needs telling only of a change.
  if (metres_per_second == def_.speed) return;
  def_.speed = metres_per_second;
  refresh_params(*this, *state_, state_->nav ? state_->nav->impl_.get() : nullptr);
}

void NavAgent::set_acceleration(float metres_per_second2) {
  def_.acceleration = metres_per_second2;
  refresh_params(*this, *state_, state_->nav ? state_->nav->impl_.get() : nullptr);
}

void NavAgent::set_angular_speed(float degrees_per_second) {
  // write_node() reads this on each update, so the crowd need not be told; the same holds for the
  // stopping distance.
  def_.angular_speed = degrees_per_second;
}

void NavAgent::set_stopping_distance(float metres) {
  def_.stopping_distance = metres;
}

void NavAgent::set_halted(bool halted) {
  auto& st = *state_;
  if (st.halted == halted) return;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  // Must come before the flag changes, since a halted agent's route is answered from st.last.
  if (halted && nav && st.index >= 0) st.last = nav->route_of(*this);
  st.halted = halted;
  if (!nav || st.index < 0) return;
  if (halted) {
    // Asking for zero velocity makes the agent brake at its own acceleration, for example a
    // quarter second from 2 m/s at 8 m/s². It also replaces the path request, so the target is
    // sent again on release.
    const float still[3] = {0, 0, 0};
    nav->crowd->requestMoveVelocity(st.index, still);
  } else if (st.has_target) {
    nav->send_target(*this);
  } else {
    // With no target to return to, this just ends the request for zero velocity.
    nav->crowd->resetMoveTarget(st.index);
  }
}

bool NavAgent::halted() const {
  return state_->halted;
}

bool NavAgent::place_at(Vec3 point) {
  auto& st = *state_;
  Navigation::Impl* nav = st.nav ? st.nav->impl_.get() : nullptr;
  if (!nav || !nav->crowd) return false;
  // Looked up before anything changes, so a failed call leaves the agent and its node where they
  // were. The offset comes off for the search and goes back on for the node.
  auto hit = nav->nearest(point - Vec3(0, def_.base_offset, 0), nav->placement_reach(*this));
  if (!hit) return false;
  nav->remove_from_crowd(*this);
  node().set_position(hit->point + Vec3(0, def_.base_offset, 0));
  // Without this the next update() would treat the new position as a move by code.
  st.seen_position = node().position();
  // A new slot starts at rest, and a target still held is sent again from here.
  return nav->add_to_crowd(*this, hit->point);
}

bool NavAgent::on_mesh() const {
  return state_->index >= 0;
}

}  // namespace eng
