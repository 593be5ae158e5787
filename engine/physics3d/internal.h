// What the 3D physics components share with their system; the only header
// of the module that sees Bullet, included by the module's own sources.
//
// The system's work is split by concern: shapes.cpp makes (and shares) the
// library's shapes, structure.cpp keeps the library's objects in step with
// the components and carries poses between nodes and bodies, events.cpp
// steps the world and delivers contacts and triggers, queries.cpp answers
// ray casts and overlaps; physics3d.cpp holds the components' calls.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"

namespace eng {
namespace p3d {

inline btVector3 to_bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline Vec3 to_vec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline btQuaternion to_bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat to_quat(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}
/// The library's per-axis factor: 0 on a locked axis, 1 on a free one.
inline btVector3 factor(Axes locked) {
  return {locked.x ? 0.0f : 1.0f, locked.y ? 0.0f : 1.0f, locked.z ? 0.0f : 1.0f};
}

/// The measurements of a primitive shape at a given node scale: equal keys
/// share one library shape, which keeps piles of alike bodies cache-friendly.
struct ShapeKey {
  Collider::Shape shape;
  int axis;
  std::array<float, 3> dims;  // sphere: radius; capsule: radius, straight part; else half extents
  auto operator<=>(const ShapeKey&) const = default;
};

/// One collision object of the library: a Body's rigid body, or a separate
/// piece made by a collider that is not part of a Body's shape.
struct Piece {
  btCollisionObject* object = nullptr;
  Body* body = nullptr;          // set for a body's own object
  Collider* collider = nullptr;  // set for a separate piece
  Body* owner = nullptr;         // the Body events also reach (the body itself for a body)
  uint32_t id = 0;               // the component's generation: creation order, pair keys
  int layer = 0;
  bool trigger = false;
  bool solid = false;    // has a shape that can touch anything
  bool dynamic = false;  // a dynamic body: solid contacts need one
  bool in_world = false;
  Node* node() const { return &component()->node(); }
  Component* component() const {
    return body ? static_cast<Component*>(body) : static_cast<Component*>(collider);
  }
};

inline Piece* piece_of(const btCollisionObject* o) {
  return o ? static_cast<Piece*>(o->getUserPointer()) : nullptr;
}

/// What a pair of pieces reports as, seen from both sides.
struct Side {
  Ref<Node> node;
  Ref<Node> owner;  // the Body node a separate piece belongs to, if another node
};

/// A pair touching as of the last step.
struct PairRecord {
  uint64_t key = 0;
  bool trigger = false;
  Side side[2];
  Vec3 point{0};
  Vec3 normal{0};  // from side 1 towards side 0
  float impulse = 0;
};

/// A pair the library reports touching in this step.
struct Touch {
  uint64_t key;
  Piece* a;  // lower id
  Piece* b;
  bool trigger;
  Vec3 point;
  Vec3 normal;  // from b towards a
  float impulse;
  float depth;
};

enum class Phase { begin, stay, end };

// Our pair filter ignores the library's filter group and mask, so they
// carry what queries test, right in the broadphase proxy: the layer bit as
// the group, and whether the piece is solid or a trigger as the mask.
inline constexpr int mask_solid = 1, mask_trigger = 2;
inline int query_group(const Piece& p) {
  return int(layer_bit(p.layer & 31));
}
inline int query_mask(const Piece& p) {
  return (p.solid ? mask_solid : 0) | (p.trigger ? mask_trigger : 0);
}
inline bool passes(const btBroadphaseProxy* proxy, const QueryFilter& f) {
  const int mask = proxy->m_collisionFilterMask;
  return (mask & mask_solid) && (uint32_t(proxy->m_collisionFilterGroup) & f.layers) &&
         (f.triggers || !(mask & mask_trigger));
}

}  // namespace p3d

struct Body::State {
  btEmptyShape empty;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  p3d::Piece piece;
  std::vector<Collider*> parts;  // solid colliders of this node, in order of joining
  Physics3D* physics = nullptr;  // set while registered
  bool shape_dirty = true;
  bool type_dirty = true;
  Vec3 offset{0};  // body origin from the node origin, node axes (one offset part)
  Vec3 scale{1};   // the node scale the shape was built for
  Vec3 seen_position{0};
  Quat seen_rotation{1, 0, 0, 0};
  float damping_step = -1;  // the step the damping was converted for
};

struct Collider::State {
  std::shared_ptr<btCollisionShape> shape;    // may be shared with alike colliders
  std::unique_ptr<btCollisionObject> object;  // while a separate piece
  p3d::Piece piece;
  Physics3D* physics = nullptr;  // set while registered
  Body* part_of = nullptr;       // the body whose shape holds this one
  bool shape_dirty = true;
  bool fresh = true;  // just joined the world: meets everything once
  Vec3 scale{1};
  Vec3 seen_position{0};
  Quat seen_rotation{1, 0, 0, 0};
};

struct Physics3D::Impl : btOverlapFilterCallback {
  explicit Impl(Physics3D& owner);
  ~Impl() override;

  Physics3D& self;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  std::array<uint32_t, 32> matrix{};
  std::vector<Body*> bodies;  // registered, in order; nulls are compacted away
  std::vector<Collider*> colliders;
  bool structure_dirty = false;
  bool refilter = false;
  bool holes = false;
  float step = 0.02f;
  std::vector<p3d::PairRecord> pairs, next_pairs;
  std::vector<p3d::Touch> touches;
  // The manifolds with contact points each object had after the last step,
  // so a shape resized in place can drop the points its old size left
  // behind without a walk over every pair of the world. Kept true between
  // steps: an object that leaves the world takes its manifolds out first.
  std::unordered_map<const btCollisionObject*, std::vector<btPersistentManifold*>> manifolds_of;
  std::vector<std::pair<p3d::Phase, int>> events;  // ends index the old records, others the new
  std::vector<p3d::Piece*> found;                  // scratch of nodes_in_sphere
  std::map<p3d::ShapeKey, std::weak_ptr<btCollisionShape>> shapes;
  size_t shapes_purged_at = 64;
  btSphereShape probe_shape{1};
  btCollisionObject probe;

  Log& log() { return self.world_.log(); }

  /// The library asks this of every new pair of overlapping boxes.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;

  // ---- structure (structure.cpp) ---------------------------------------------
  void add_body(Body& b);
  void remove_body(Body& b);
  void add_collider(Collider& c);
  void remove_collider(Collider& c);
  void leave_body(Collider& c);
  void remove_body_object(Body& b);
  void remove_piece_object(Collider& c);
  /// Takes `o` out of the library's world (and its manifolds out of the index).
  void leave_world(btCollisionObject& o);
  /// Forgets the contact points `o` had: it was resized in place.
  void drop_contacts(const btCollisionObject& o);
  static Body* live_body_on(const Node& n) {
    Body* b = n.get<Body>();
    return b && b->state_->physics ? b : nullptr;
  }
  /// The live Body on `n` or the nearest one above it.
  static Body* owner_of(const Node& n) {
    for (const Node* at = &n; at; at = at->parent())
      if (Body* b = live_body_on(*at)) return b;
    return nullptr;
  }
  /// Brings the library's objects up to date with the components.
  void sync_structure();
  void compact();
  btTransform node_pose(const Node& n, Vec3 offset) const;
  void make_piece(Collider& c);
  void place_piece(Collider& c);
  /// Gives a piece the shape for its node's scale now, on its object. True if
  /// the new shape can take the old one's place in the world; false if the
  /// object must leave and enter it again.
  bool reshape_piece(Collider& c);
  /// After a piece's shape changed in its place in the world (and its pose
  /// was set): its bounds and contacts are made anew.
  void settle_reshaped(Collider& c);
  void readd(Collider& c);
  static void rest(Collider& c, bool resting);
  void readd(Body& b);
  void rebuild_body(Body& b);
  void apply_props(Body& b);
  /// Before a step: what code did to nodes since the last one reaches the bodies.
  void read_nodes();
  /// After a step: dynamic bodies write their nodes.
  void write_nodes();

  // ---- shapes (shapes.cpp) ---------------------------------------------------
  std::shared_ptr<btCollisionShape> shape_for(const Collider::Def& d, Vec3 scale);
  void build_collider_shape(Collider& c, Vec3 scale);

  // ---- events (events.cpp) ---------------------------------------------------
  static p3d::Side side_of(const p3d::Piece& p);
  void collect_touches();
  void diff_pairs();
  static void call(Component& c, p3d::Phase phase, bool trigger, const Contact& contact);
  static void deliver_to(const Ref<Node>& target, const p3d::Side& me, const p3d::Side& other,
                         p3d::Phase phase, const p3d::PairRecord& r, Vec3 normal);
  /// One step of the library's world, then every contact and trigger event.
  void step_once(float dt);
};

}  // namespace eng
