// Physics2D: rigid bodies, shapes, hinges and contacts in the x/y plane of
// the nodes (rotation about z), simulated by Box2D.
//
// Install once per world with Physics2D::install(w) (a body or shape added to
// a world without it installs it too). It steps on every physics step of the
// world by Time::fixed_step game seconds, so changing fixed_step (slow
// motion) changes the step itself. Units: metres, kilograms, seconds; angles
// in degrees, counter-clockwise positive as seen from the camera (+z ahead).
//
// Bodies and nodes. A Body2D makes its node a body. Dynamic and kinematic
// bodies write their node's x, y and z-rotation after each step (z is kept);
// a body's node turns about z only, mirror it with a negative scale. Moving a
// node from code moves its body at the next step: dynamic and fixed bodies
// jump there (a teleport), kinematic ones travel there during the step so
// they push what is in the way. Bodies exist only while their component is
// live; disabling one ends its contacts and joints (hinges join again when
// both bodies are back).
//
// Shapes. A Shape2D gives form to the nearest Body2D on its node or above it;
// with none above, it is a fixed part of the scene that follows its node.
// The node transforms (scale included) and its layer are read when the shape
// joins its body, which happens at the next step or query; call refresh()
// after moving a shape's node relative to its body or changing its layer.
//
// Contacts are collected during the step and delivered after it, once all
// nodes are written: on_contact_begin/stay/end for solid pairs and
// on_trigger_enter/stay/exit when either shape is a sensor, to the live
// components of each shape's node and of its body's node (once when they are
// the same node). Stay reports run on later steps of a touch and pause while
// both bodies sleep. A shape that goes away (destroyed, disabled, its body
// gone) ends its touches at once: the shapes it touched hear the end, with
// the leaving node still valid, and the leaving side hears nothing. Hooks
// may destroy or deactivate anything.
//
// Collision groups. A shape's node layer (0..31) picks its row in a layer
// matrix (set_layers_collide, all pairs collide at first); shapes that share
// a non-zero Shape2D::Def::group never touch each other (one fighter's limbs).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/core/system.h"

class b2Body;
class b2Fixture;
class b2Joint;

namespace eng {

class Body2D;
class Shape2D;
class Hinge2D;

namespace detail {
/// A node's pose as last written or read: a later difference is a move made by code.
struct SeenPose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  void note(Vec3 p, Quat q) {
    position = p;
    rotation = q;
  }
  /// True when (p, q) differ bit for bit from the pose noted last; notes it.
  bool moved(Vec3 p, Quat q);
};
}  // namespace detail

class Physics2D final : public System {
 public:
  struct Def {
    Vec2 gravity{0, -9.81f};  ///< m/s²
    int velocity_iterations = 8;
    int position_iterations = 3;
    /// Stay reports (on_contact_stay, on_trigger_stay) on every step of a touch.
    bool report_stay = true;
  };

  /// The world's 2D physics, installed (with its pointer picker) on first
  /// call; later calls return it and ignore `def`.
  static Physics2D& install(World& w);
  static Physics2D& install(World& w, Def def);
  Physics2D(World& w, Def def);
  ~Physics2D() override;

  Vec2 gravity() const;
  void set_gravity(Vec2 g);
  /// Whether shapes on layers `a` and `b` (0..31) touch; both ways. Applies at once.
  void set_layers_collide(int a, int b, bool collide);
  bool layers_collide(int a, int b) const;

  /// The node of a shape (sensors included) that holds the world point, or null.
  Node* shape_at(Vec2 point);
  /// The shape node under a screen point seen through Camera::main, on the
  /// z = 0 plane; `distance` is along the camera's ray (the world's picker).
  Node* pick(Vec2 screen_point, float* distance = nullptr);
  /// Bodies in the simulation, fixed scene shapes' own bodies excluded.
  size_t body_count() const;
  /// Pairs of shapes touching after the last step (sensor overlaps included).
  size_t touching_count() const;

  void on_physics_step(World& w, float step) override;

 private:
  struct Impl;
  friend class Body2D;
  friend class Shape2D;
  friend class Hinge2D;
  std::unique_ptr<Impl> impl_;
};

class Body2D final : public Component {
 public:
  enum class Kind { dynamic, kinematic, fixed };
  struct Def {
    Kind kind = Kind::dynamic;
    float mass = 0;  ///< kg; 0 takes it from the shapes' densities
    float gravity_scale = 1;
    float linear_drag = 0;       ///< share of velocity lost per second (damping, 1/s)
    float angular_drag = 0.05f;  ///< the same for turning
    bool fixed_rotation = false;
    bool continuous = false;     ///< swept collision, for small fast bodies
    Vec2 velocity{0};            ///< m/s when the body is made
    float angular_velocity = 0;  ///< degrees/s when the body is made
  };
  Body2D() = default;
  explicit Body2D(Def d) : def_(d) {}
  ~Body2D() override;

  Kind kind() const { return def_.kind; }
  void set_kind(Kind k);
  /// kg, from the shapes unless set; a body with no shape of any density weighs 1.
  float mass() const;
  /// Sets the mass, keeping the shapes' proportions for turning; 0 returns to densities.
  void set_mass(float kg);
  float gravity_scale() const { return def_.gravity_scale; }
  void set_gravity_scale(float scale);
  void set_drag(float linear, float angular);

  Vec2 velocity() const;
  void set_velocity(Vec2 metres_per_second);
  /// Degrees per second, counter-clockwise positive.
  float angular_velocity() const;
  void set_angular_velocity(float degrees_per_second);
  /// Newtons for the coming step only, at the centre of mass or a world point.
  void add_force(Vec2 newtons);
  void add_force_at(Vec2 newtons, Vec2 world_point);
  /// Newton-seconds, changing the velocity at once.
  void add_impulse(Vec2 newton_seconds);
  void add_impulse_at(Vec2 newton_seconds, Vec2 world_point);
  /// Newton-metres for the coming step only.
  void add_torque(float newton_metres);

  /// Where the simulation has the body (it may lead its node until the step ends).
  Vec2 position() const;
  /// Degrees; not wrapped, so turns accumulate.
  float angle() const;
  Vec2 center_of_mass() const;
  bool awake() const;
  void wake();
  /// True while the body is in the simulation (the component is live).
  bool simulated() const { return body_ != nullptr; }

  void on_enable() override;
  void on_disable() override;

 private:
  friend class Physics2D;
  friend class Shape2D;
  friend class Hinge2D;
  void apply_mass();
  void pull_node(float step);
  void push_node();
  void release();

  Def def_;
  Physics2D* sys_ = nullptr;
  b2Body* body_ = nullptr;
  std::vector<Shape2D*> shapes_;
  size_t index_ = 0;
  detail::SeenPose seen_;   // the node as last written or read, to tell a move by code
  bool following_ = false;  // a kinematic body travelling to its moved node
  Vec2 kept_velocity_{0};
  float kept_angular_velocity_ = 0;
};

class Shape2D final : public Component {
 public:
  enum class Kind { box, circle, polygon };
  struct Def {
    Kind kind = Kind::box;
    Vec2 size{1, 1};      ///< box: full width and height, node units
    float radius = 0.5f;  ///< circle, node units (the larger scale axis applies)
    /// polygon: closed outline in node units, either winding, concave allowed;
    /// split into convex pieces. A crossing or tiny outline logs a warning
    /// and uses its bounding box.
    std::vector<Vec2> outline{};
    Vec2 offset{0};     ///< box and circle centre, node units
    float angle = 0;    ///< box turn, degrees
    float density = 1;  ///< kg/m²
    float friction = 0.4f;
    float restitution = 0;
    bool sensor = false;  ///< overlaps only: trigger hooks, no push
    int group = 0;        ///< shapes sharing a non-zero group never touch (1..32767)
  };
  Shape2D() = default;
  explicit Shape2D(Def d) : def_(std::move(d)) {}
  ~Shape2D() override;

  /// A shape that follows the sprite: its outline as a polygon, a circle for
  /// circle sprites, else a box of the sprite's size. Material from `base`.
  static Def from_sprite(const Sprite& sprite);
  static Def from_sprite(const Sprite& sprite, Def base);

  const Def& def() const { return def_; }
  /// Replaces the form; the shape joins its body again at the next step (as refresh()).
  void set_def(Def d);
  /// Reads the node transforms and layer again at the next step or query;
  /// its touches end now and begin again then.
  void refresh();
  /// The body this shape gives form to; null when fixed in the scene or not joined yet.
  Body2D* body() const { return body_; }
  /// Convex pieces in the simulation (0 until the shape has joined).
  size_t piece_count() const { return fixtures_.size(); }
  /// True when a piece holds the world point.
  bool contains(Vec2 world_point);

  void on_enable() override;
  void on_disable() override;

 private:
  friend class Physics2D;
  friend class Body2D;
  void attach();
  void detach();
  void pull_node();
  void refilter();

  Def def_;
  Physics2D* sys_ = nullptr;
  Body2D* body_ = nullptr;    // the body joined, null for a fixed shape
  b2Body* holder_ = nullptr;  // own fixed body when no Body2D is above
  std::vector<b2Fixture*> fixtures_;
  bool pending_ = false;
  uint32_t epoch_ = 0;  // counts joins; events of an earlier join are not heard
  size_t fixed_index_ = 0;
  detail::SeenPose seen_;  // the node as last written or read, to tell a move by code
};

/// A hinge between this node's Body2D and another body (or the scene): the
/// two turn about one shared point, optionally driven by a motor and held
/// between angle limits. Angles are this body's turn against the other since
/// the hinge was first made.
class Hinge2D final : public Component {
 public:
  struct Def {
    Body2D* connected = nullptr;  ///< the other body; null pins this one to the scene
    Vec2 anchor{0};               ///< the hinge point on this node, node units
    /// The other side's point is where `anchor` is when the hinge is first
    /// made; unset to give `connected_anchor` instead.
    bool auto_connected_anchor = true;
    Vec2 connected_anchor{0};  ///< on the connected node (world units without one)
    bool motor = false;
    float motor_speed = 0;          ///< degrees/s; positive turns this body counter-clockwise
    float max_motor_torque = 1000;  ///< N·m the motor may use
    bool limits = false;
    float lower_angle = 0;  ///< degrees
    float upper_angle = 0;  ///< degrees
    bool collide_connected = false;
  };
  Hinge2D() = default;
  explicit Hinge2D(Def d) : def_(d), connected_(d.connected) {}
  ~Hinge2D() override;

  bool motor() const { return def_.motor; }
  void set_motor(bool on);
  float motor_speed() const { return def_.motor_speed; }
  void set_motor_speed(float degrees_per_second);
  float max_motor_torque() const { return def_.max_motor_torque; }
  void set_max_motor_torque(float newton_metres);
  bool limits() const { return def_.limits; }
  void set_limits(bool on);
  /// Turns the limits on with these bounds (degrees; swapped if reversed).
  void set_limits(float lower_degrees, float upper_degrees);
  float lower_angle() const { return def_.lower_angle; }
  float upper_angle() const { return def_.upper_angle; }
  /// Degrees and degrees/s now; 0 while the hinge is not joined.
  float angle();
  float speed();
  /// True while both bodies are simulated and the hinge holds them.
  bool joined();

  void on_enable() override;
  void on_disable() override;

 private:
  friend class Physics2D;
  bool join();
  void apply();
  void release();

  Def def_;
  Ref<Body2D> connected_;
  Physics2D* sys_ = nullptr;
  b2Joint* joint_ = nullptr;
  bool pending_ = false;
  bool anchored_ = false;  // anchors and zero angle fixed at the first join
  bool warned_ = false;
  Vec2 local_this_{0}, local_other_{0};
  float reference_ = 0;
};

}  // namespace eng
