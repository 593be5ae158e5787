// Physics3D: solid bodies, colliders, triggers and queries in 3D, over Bullet.
//
// Install the system once per world (Physics3D::install). A node takes part
// with one or more Colliders (its shape) and, when it must move as a solid
// thing, a Body:
//   - dynamic: moved by the solver; its node is written after every step.
//     Setting the node's position or rotation by code teleports the body.
//   - kinematic: moved by code through its node; pushes dynamic bodies.
//   - fixed: does not move by itself; may still be placed by code.
// The solid colliders on a Body's own node make its shape. Any other collider
// (a trigger, or one on a node without a Body) is a separate fixed piece that
// follows its node every step and belongs, for events, to the nearest Body on
// its node or above it. A piece never collides with the Body it belongs to.
//
// Events are collected after each step and then delivered to every live
// component of both nodes, and of the Body node a piece belongs to:
// contact begin/stay/end between solid shapes when at least one side is a
// dynamic body, trigger enter/stay/exit when at least one side is or belongs
// to a Body. Each change is reported exactly once. A hook may destroy nodes
// or disable bodies and colliders: nothing more goes to a destroyed or
// inactive node, while a node that is still there hears the end/exit of what
// it began (unless the other node no longer exists: hooks take it by reference).
//
// Layers: Node::layer() (0..31) and a matrix of which layers collide; queries
// take a mask of layers. A node whose scale changes has its colliders resized
// at the next step. Queries see the world as of the last step, plus any
// collider made since. Units: metres, kilograms, seconds; angles in radians.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/system.h"

namespace eng {

class World;
class Physics3D;

/// A mask with every layer set; bit i stands for Node::layer() == i.
inline constexpr uint32_t all_layers = 0xffffffffu;
constexpr uint32_t layer_bit(int layer) {
  return 1u << layer;
}

/// One flag per world axis.
struct Axes {
  bool x = false, y = false, z = false;
  friend bool operator==(const Axes&, const Axes&) = default;
};

class Body : public Component {
 public:
  enum class Type { dynamic, kinematic, fixed };
  struct Def {
    Type type = Type::dynamic;
    float mass = 1;  ///< kilograms (dynamic only)
    /// Per second: each step velocity is divided by (1 + drag × step).
    float linear_drag = 0;
    float angular_drag = 0.05f;
    bool gravity = true;
    Axes lock_position{};  ///< world axes along which the solver never moves it
    Axes lock_rotation{};  ///< world axes about which the solver never turns it
    bool can_sleep = true;
  };
  Body() : Body(Def{}) {}
  explicit Body(Def d);
  ~Body() override;

  const Def& def() const { return def_; }
  Type type() const { return def_.type; }
  /// Takes effect before the next step or query; velocity is kept.
  void set_type(Type type);
  void set_mass(float kg);
  void set_gravity(bool on);
  void set_drag(float linear, float angular);
  void set_lock_position(Axes axes);
  void set_lock_rotation(Axes axes);

  /// Metres per second (a kinematic body reports how its node moved).
  Vec3 velocity() const;
  void set_velocity(Vec3 v);
  /// Radians per second about each world axis.
  Vec3 angular_velocity() const;
  void set_angular_velocity(Vec3 w);
  /// A force in newtons that acts during the next step only.
  void apply_force(Vec3 force);
  /// Changes the velocity at once by impulse / mass (newton-seconds).
  void apply_impulse(Vec3 impulse);

  bool sleeping() const;
  void sleep();
  void wake();

  struct State;  // the library's objects; internal

 protected:
  void on_enable() override;
  void on_disable() override;

 private:
  friend class Physics3D;
  friend class Collider;
  Def def_;
  std::unique_ptr<State> state_;
};

class Collider : public Component {
 public:
  enum class Shape { box, sphere, capsule, cylinder, convex };
  struct Def {
    Shape shape = Shape::box;
    Vec3 size{1};                ///< box: edge lengths, node units
    float radius = 0.5f;         ///< sphere, capsule, cylinder
    float height = 2;            ///< capsule (tip to tip) and cylinder, along `axis`
    int axis = 1;                ///< 0 x, 1 y, 2 z: the capsule or cylinder axis
    std::vector<Vec3> points{};  ///< convex: the hull's points, node units
    Vec3 centre{0};              ///< offset from the node, node units
    bool trigger = false;
    float friction = 0.6f;
    float bounciness = 0;  ///< 0 (no bounce) .. 1
  };
  Collider() : Collider(Def{}) {}
  explicit Collider(Def d);
  ~Collider() override;

  const Def& def() const { return def_; }
  /// Replaces the definition; the shape changes before the next step.
  void set_def(Def d);
  void set_radius(float r);
  void set_size(Vec3 size);
  void set_trigger(bool trigger);
  bool trigger() const { return def_.trigger; }
  /// The live Body on this node or the nearest one above it, or null.
  Body* attached_body() const;

  struct State;  // internal

 protected:
  void on_enable() override;
  void on_disable() override;

 private:
  friend class Physics3D;
  friend class Body;
  Def def_;
  std::unique_ptr<State> state_;
};

/// Which colliders a query sees.
struct QueryFilter {
  uint32_t layers = all_layers;
  bool triggers = true;
};

struct RayHit {
  Node* node = nullptr;  ///< valid until the node is destroyed
  Vec3 point{0};
  Vec3 normal{0};  ///< unit, away from the surface hit
  float distance = 0;
};

class Physics3D : public System {
 public:
  /// Installs the system into `w` (once) and returns it. It also registers
  /// a picker, so pointer events reach nodes with colliders.
  static Physics3D& install(World& w);
  /// The system installed in `w`; asserts when there is none.
  static Physics3D& of(World& w);

  explicit Physics3D(World& w);
  ~Physics3D() override;

  Vec3 gravity() const { return gravity_; }
  void set_gravity(Vec3 g);
  /// Whether colliders on layers a and b meet (default: every pair does).
  void set_layers_collide(int a, int b, bool collide);
  bool layers_collide(int a, int b) const;

  /// The first collider the ray meets within `max_distance`.
  std::optional<RayHit> ray_cast(const Ray& ray, float max_distance, QueryFilter filter = {});
  /// Every collider the ray meets, nearest first (one hit per collider).
  std::vector<RayHit> ray_cast_all(const Ray& ray, float max_distance, QueryFilter filter = {});
  /// The first collider under a screen point (pixels, origin bottom-left),
  /// seen through `camera`, or Camera::main when null.
  std::optional<RayHit> ray_cast_screen(Vec2 screen_point, float max_distance,
                                        QueryFilter filter = {}, const Camera* camera = nullptr);
  /// Every node whose colliders touch the sphere, in creation order.
  std::vector<Node*> nodes_in_sphere(Vec3 centre, float radius, QueryFilter filter = {});
  /// The same into `out` (cleared first), for callers that reuse a buffer.
  void nodes_in_sphere(Vec3 centre, float radius, std::vector<Node*>& out, QueryFilter filter = {});

  void on_physics_step(World& w, float step) override;

  struct Impl;  // internal

 private:
  friend class Body;
  friend class Collider;
  World& world_;
  Vec3 gravity_{0, -9.81f, 0};
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
