// What the 2D physics components share with their system; the only header
// of the module that sees Box2D, included by the module's own sources.
#pragma once

#include <box2d/box2d.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/physics2d/physics2d.h"

namespace eng {
namespace p2d {

inline constexpr float pi = 3.14159265358979f;
inline constexpr float to_radians = pi / 180.0f;
inline constexpr float to_degrees = 180.0f / pi;

inline b2Vec2 to_b2(Vec2 v) {
  return {v.x, v.y};
}
inline Vec2 from_b2(b2Vec2 v) {
  return {v.x, v.y};
}
inline bool finite(Vec2 v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}
inline bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

/// Bit-for-bit equality: a node left alone reads back exactly what was
/// written, and a NaN counts as unchanged so it is reported once.
template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// The turn about z of a rotation, radians in (-pi, pi].
inline float z_angle(Quat q) {
  Vec3 r = q * Vec3(1, 0, 0);
  return std::atan2(r.y, r.x);
}

/// `target` moved by whole turns to lie within half a turn of `near`: body
/// angles accumulate, node angles wrap, and a hinge would see a jump of a
/// whole turn if a teleport reset one to the other.
inline float nearest_turn(float target, float near) {
  return near + std::remainder(target - near, 2 * pi);
}

/// Position and z-turn of a node in the 2D world.
struct Pose2 {
  b2Vec2 p{0, 0};
  float a = 0;
};
inline Pose2 pose_of(const Node& n) {
  Vec3 p = n.position();
  return {{p.x, p.y}, z_angle(n.rotation())};
}
/// A world point in the frame of `pose`.
inline b2Vec2 into_frame(const Pose2& pose, Vec2 world) {
  b2Transform xf(pose.p, b2Rot(pose.a));
  return b2MulT(xf, to_b2(world));
}

/// The node or an ancestor is being destroyed or switched off: it is on its
/// way out even while its cached active flag still says otherwise.
inline bool going(const Node& n) {
  for (const Node* at = &n; at; at = at->parent())
    if (at->destroying() || !at->active_self()) return true;
  return false;
}
inline bool staying(const Component& c) {
  return c.enabled() && !c.destroying() && !going(c.node());
}

}  // namespace p2d

struct Physics2D::Impl final : b2ContactListener, b2ContactFilter, b2DestructionListener {
  Impl(World& w, Def d);
  ~Impl() override;

  World& world;
  Def def;
  b2World b2;
  b2Body* scene_anchor = nullptr;  // the fixed end of hinges without a connected body

  std::vector<Body2D*> bodies;  // creation order; nulls where bodies left
  bool bodies_have_holes = false;
  std::vector<Body2D*> by_depth;  // write order: parents before children
  bool depth_stale = true;
  std::vector<Shape2D*> fixed_shapes;  // shapes on their own fixed body
  bool fixed_have_holes = false;
  std::vector<Ref<Shape2D>> pending_shapes;
  std::vector<Ref<Hinge2D>> pending_hinges;
  std::array<uint32_t, 32> masks;

  struct Event {
    enum Kind : uint8_t { begin, stay, end };
    Kind kind = begin;
    bool sensor = false;
    Ref<Shape2D> a, b;
    uint32_t epoch_a = 0, epoch_b = 0;
    b2Contact* contact = nullptr;  // begin only, until the step's end fills the rest
    Vec2 point{0};
    Vec2 normal{0};  // from a towards b
    float impulse = 0;
  };
  std::vector<Event> events;
  size_t next_event = 0;
  int delivering = 0;
  std::vector<const b2Contact*> begun;                      // sorted, this step
  std::shared_ptr<char> alive = std::make_shared<char>(0);  // the picker's check

  // Box2D callbacks; none of them runs game code.
  void BeginContact(b2Contact* c) override;
  void EndContact(b2Contact* c) override;
  void SayGoodbye(b2Joint* j) override;
  void SayGoodbye(b2Fixture*) override {}
  bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;

  void add_body(Body2D& b);
  void remove_body(Body2D& b);
  void add_fixed(Shape2D& s);
  void remove_fixed(Shape2D& s);
  void pend(Shape2D& s);
  void pend(Hinge2D& h);
  /// Joins waiting shapes to their bodies and waiting hinges to theirs.
  void settle();
  void step(float dt);
  /// Hands every collected event to the nodes; re-entrant.
  void deliver();
  void dispatch(const Event& e);
  static bool hears(const Shape2D& s, uint32_t epoch);
  static bool heard(const Shape2D& s);
  void tell(Shape2D& self, Shape2D& other, const Event& e, uint32_t epoch, Vec2 normal_to_self);
  b2Filter filter_for(const Shape2D& s) const;
  void refilter_all();
  void compact();
};

}  // namespace eng
