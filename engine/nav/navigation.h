// Navigation: a walkable mesh built from the scene, agents that find their
// way over it and keep out of each other's way, and the nearest walkable point
// to any place. Over Recast (building), Detour (queries) and DetourCrowd.
//
// Install once per world (Navigation::install). A mesh is built from:
//   - nodes marked NavSurface (ground, walkable where flat enough) and
//     NavObstacle (solid blocks agents keep clear of), each a box or a
//     triangle mesh placed by its node's transform;
//   - geometry other modules add with add_source (physics3d offers its static
//     colliders: engine/physics3d/nav_source.h).
// Settings give the agents' size. build() builds at once from what is live;
// a scene builder calls build_after_load(), which builds once the loaded
// scene is in place (background loads build their nodes inactive). A scene
// unload drops the mesh.
//
// A NavAgent moves its node over the mesh: towards a target, turning the node
// to face where it goes, braking near the end, steering round other agents.
// Agents update once a frame (after components' on_frame and the routines)
// by game time, so time scale 0 stops them. After the update the node stands
// on the mesh (plus base_offset); moving the node by code moves the agent,
// sliding along the mesh, or jumping there when the slide falls short.
// Units: metres, seconds, degrees.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/system.h"

namespace eng {

class World;

struct NavBuildSettings {
  float agent_radius = 0.5f;  ///< how far the mesh keeps from walls and obstacles
  float agent_height = 2;     ///< headroom a place needs to be walkable
  float agent_climb = 0.4f;   ///< the highest step an agent walks up
  float max_slope = 45;       ///< degrees
  /// Width of one voxel. 0: half the radius, made coarser when needed so the
  /// grid stays within 400 × 400 cells (the build time grows with the cells).
  float cell_size = 0;
  float cell_height = 0.2f;
};

/// World-space geometry a mesh is built from.
struct NavInput {
  struct Box {
    Mat4 to_world{1};
    Vec3 centre{0};
    Vec3 size{1};
    bool obstacle = false;
  };
  std::vector<Vec3> vertices{};
  /// Three per triangle; a triangle faces along cross(b - a, c - a).
  std::vector<uint32_t> indices{};
  std::vector<uint8_t> obstacle{};  ///< per triangle: nonzero for an obstacle
  std::vector<Box> boxes{};

  /// A box of `size` around `centre`, both in the space of `to_world`.
  void add_box(const Mat4& to_world, Vec3 centre, Vec3 size, bool is_obstacle);
  void add_mesh(const Mat4& to_world, std::span<const Vec3> local_vertices,
                std::span<const uint32_t> triangle_indices, bool is_obstacle);
  bool empty() const { return indices.empty() && boxes.empty(); }
};

/// Marks a node's shape as input to the scene's mesh; a box unless the
/// definition gives triangles (node space, outward-facing).
class NavShape : public Component {
 public:
  struct Def {
    Vec3 size{1};
    Vec3 centre{0};
    std::vector<Vec3> vertices{};
    std::vector<uint32_t> indices{};
  };
  explicit NavShape(Def d) : def(std::move(d)) {}
  Def def;
  virtual bool obstacle() const = 0;
  /// Adds this shape, placed by the node's transform, to `input`.
  void add_to(NavInput& input) const;
};

/// Ground to walk on, where flat enough and with headroom.
class NavSurface final : public NavShape {
 public:
  NavSurface() : NavShape(Def{}) {}
  explicit NavSurface(Def d) : NavShape(std::move(d)) {}
  bool obstacle() const override { return false; }
};

/// A solid block, top included, that agents keep clear of.
class NavObstacle final : public NavShape {
 public:
  NavObstacle() : NavShape(Def{}) {}
  explicit NavObstacle(Def d) : NavShape(std::move(d)) {}
  bool obstacle() const override { return true; }
};

class NavAgent : public Component {
 public:
  struct Def {
    float speed = 3.5f;           ///< top speed, m/s
    float angular_speed = 120;    ///< degrees per second the node turns to face its way
    float acceleration = 8;       ///< m/s²
    float stopping_distance = 0;  ///< brakes once this close to the target
    float radius = 0.5f;          ///< kept apart from other agents by this
    float height = 2;
    float base_offset = 0;  ///< the node's origin above the mesh surface
    bool turn_node = true;  ///< turns the node about the vertical to face its velocity
    bool avoid_others = true;
  };
  enum class Route { none, pending, complete, partial, failed };

  NavAgent() : NavAgent(Def{}) {}
  explicit NavAgent(Def d);
  ~NavAgent() override;

  const Def& def() const { return def_; }
  /// Heads for `target`, snapped to the mesh within 10 m. False (target
  /// kept, nothing else changes) when no mesh point is that close; before
  /// the agent is on the mesh it is only remembered.
  bool move_to(Vec3 target);
  /// Forgets the target; the agent brakes to a stop.
  void clear_target();
  bool has_target() const;
  Vec3 target() const;
  Route route() const;
  /// Metres left along the way (corners known so far, then straight on);
  /// 0 without a target, infinity while the route is pending.
  float distance_left() const;
  Vec3 velocity() const;
  float speed() const { return def_.speed; }
  void set_speed(float metres_per_second);
  void set_acceleration(float metres_per_second2);
  void set_angular_speed(float degrees_per_second);
  void set_stopping_distance(float metres);
  /// While halted the agent brakes and holds still, keeping its target.
  void set_halted(bool halted);
  bool halted() const;
  /// Puts the agent (and its node) on the mesh point nearest `point`, with
  /// no velocity; false when no mesh point is within the agent's height.
  bool place_at(Vec3 point);
  bool on_mesh() const;

  struct State;  // internal

 protected:
  void on_enable() override;
  void on_disable() override;

 private:
  friend class Navigation;
  Def def_;
  std::unique_ptr<State> state_;
};

class Navigation : public System {
 public:
  /// Installs the system into `w` (once) and returns it.
  static Navigation& install(World& w);
  /// The system installed in `w`; asserts when there is none.
  static Navigation& of(World& w);

  explicit Navigation(World& w);
  ~Navigation() override;

  using Source = std::function<void(World&, NavInput&)>;
  /// Adds geometry to every build from the scene, after the marked nodes.
  void add_source(Source source);
  /// What a build from the scene reads: live NavShapes, then the sources.
  NavInput scene_input() const;
  /// Builds from the scene now. False, logged, and the old mesh kept, when
  /// nothing walkable comes of it.
  bool build(const NavBuildSettings& settings = {});
  bool build(const NavInput& input, const NavBuildSettings& settings = {});
  /// Builds from the scene when the scene being loaded is in place.
  void build_after_load(const NavBuildSettings& settings = {});
  void clear();
  bool has_mesh() const;
  const NavBuildSettings& settings() const;
  /// Polygons of the mesh (0 without one), for tests and tools.
  int polygon_count() const;

  /// The mesh point nearest `point` (straight-line distance) if it is within
  /// `max_distance`, else none.
  std::optional<Vec3> nearest_point(Vec3 point, float max_distance) const;

  /// Moves every agent by `dt` seconds; the frame does this itself.
  void update(float dt);

  void on_frame(World& w, float dt) override;
  void on_scene_unload(World& w) override;
  void on_scene_loaded(World& w) override;

  struct Impl;  // internal

 private:
  friend class NavAgent;
  World& world_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
