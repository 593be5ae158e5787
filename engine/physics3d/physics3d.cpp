#include "engine/physics3d/physics3d.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <map>
#include <typeinfo>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

namespace {

btVector3 to_bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
Vec3 to_vec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
btQuaternion to_bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
Quat to_quat(const btQuaternion& q) {
  return Quat(q.w(), q.x(), q.y(), q.z());
}
btVector3 factor(Axes locked) {
  return {locked.x ? 0.0f : 1.0f, locked.y ? 0.0f : 1.0f, locked.z ? 0.0f : 1.0f};
}

// Bullet damps by (1 - d)^step each step; our drag divides by (1 + drag × step).
float damping_for(float drag, float step) {
  if (drag <= 0 || step <= 0) return 0;
  return std::clamp(1.0f - std::pow(1.0f + drag * step, -1.0f / step), 0.0f, 1.0f);
}

// A rounded edge of at most 4 cm (the library's usual margin), never more than a
// quarter of the smallest extent, so tiny shapes keep their size.
float margin_for(Vec3 half) {
  return std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z}));
}

// The measurements of a primitive shape at a given node scale: equal keys
// share one library shape, which keeps piles of alike bodies cache-friendly.
struct ShapeKey {
  Collider::Shape shape;
  int axis;
  std::array<float, 3> dims;  // sphere: radius; capsule: radius, straight part; else half extents
  auto operator<=>(const ShapeKey&) const = default;
};

ShapeKey key_of(const Collider::Def& d, Vec3 scale) {
  const Vec3 a = glm::max(glm::abs(scale), Vec3(1e-4f));
  const int k = std::clamp(d.axis, 0, 2);
  const float across = std::max(a[(k + 1) % 3], a[(k + 2) % 3]);
  switch (d.shape) {
    case Collider::Shape::sphere:
      return {d.shape, 1, {std::max(d.radius * std::max({a.x, a.y, a.z}), 1e-4f), 0, 0}};
    case Collider::Shape::capsule: {
      float r = std::max(d.radius * across, 1e-4f);
      return {d.shape, k, {r, std::max(d.height * a[k] - 2 * r, 0.0f), 0}};
    }
    case Collider::Shape::cylinder: {
      float r = std::max(d.radius * across, 1e-4f);
      Vec3 half(r);
      half[k] = std::max(d.height * a[k] * 0.5f, 1e-4f);
      return {d.shape, k, {half.x, half.y, half.z}};
    }
    case Collider::Shape::convex:
    case Collider::Shape::box:
      break;
  }
  Vec3 half = glm::max(d.size * a * 0.5f, Vec3(1e-4f));
  return {Collider::Shape::box, 1, {half.x, half.y, half.z}};
}

std::shared_ptr<btCollisionShape> build_primitive(const ShapeKey& s) {
  const Vec3 dims(s.dims[0], s.dims[1], s.dims[2]);
  switch (s.shape) {
    case Collider::Shape::sphere:
      return std::make_shared<btSphereShape>(dims.x);
    case Collider::Shape::capsule:
      if (s.axis == 0) return std::make_shared<btCapsuleShapeX>(dims.x, dims.y);
      if (s.axis == 2) return std::make_shared<btCapsuleShapeZ>(dims.x, dims.y);
      return std::make_shared<btCapsuleShape>(dims.x, dims.y);
    case Collider::Shape::cylinder: {
      std::shared_ptr<btCylinderShape> c;
      if (s.axis == 0)
        c = std::make_shared<btCylinderShapeX>(to_bt(dims));
      else if (s.axis == 2)
        c = std::make_shared<btCylinderShapeZ>(to_bt(dims));
      else
        c = std::make_shared<btCylinderShape>(to_bt(dims));
      c->setMargin(margin_for(dims));
      return c;
    }
    default: {
      auto box = std::make_shared<btBoxShape>(to_bt(dims));
      box->setMargin(margin_for(dims));
      return box;
    }
  }
}

std::shared_ptr<btCollisionShape> build_hull(const Collider::Def& d, Vec3 scale) {
  auto hull = std::make_shared<btConvexHullShape>();
  for (Vec3 p : d.points) hull->addPoint(to_bt(p * scale), false);
  hull->recalcLocalAabb();
  // The hull grows by its margin; keep that to a centimetre.
  hull->setMargin(0.01f);
  return hull;
}

}  // namespace

// One collision object of the library: a Body's rigid body, or a separate
// piece made by a collider that is not part of a Body's shape.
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
  Node* node() const;
  Component* component() const {
    return body ? static_cast<Component*>(body) : static_cast<Component*>(collider);
  }
};

struct Body::State {
  btEmptyShape empty;
  std::unique_ptr<btRigidBody> rb;
  std::unique_ptr<btCompoundShape> compound;
  Piece piece;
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
  Piece piece;
  Physics3D* physics = nullptr;  // set while registered
  Body* part_of = nullptr;       // the body whose shape holds this one
  bool shape_dirty = true;
  bool fresh = true;  // just joined the world: meets everything once
  Vec3 scale{1};
  Vec3 seen_position{0};
  Quat seen_rotation{1, 0, 0, 0};
};

Node* Piece::node() const {
  return &component()->node();
}

namespace {

Piece* piece_of(const btCollisionObject* o) {
  return o ? static_cast<Piece*>(o->getUserPointer()) : nullptr;
}

// What a pair of pieces reports as, seen from both sides.
struct Side {
  Ref<Node> node;
  Ref<Node> owner;  // the Body node a separate piece belongs to, if another node
};

struct PairRecord {
  uint64_t key = 0;
  bool trigger = false;
  Side side[2];
  Vec3 point{0};
  Vec3 normal{0};  // from side 1 towards side 0
  float impulse = 0;
};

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

}  // namespace

struct Physics3D::Impl : btOverlapFilterCallback {
  explicit Impl(Physics3D& owner)
      : self(owner), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    matrix.fill(all_layers);
    world.getPairCache()->setOverlapFilterCallback(this);
    world.setGravity(to_bt(owner.gravity_));
  }
  ~Impl() override {
    // Components normally leave before the system; detach whatever is left.
    for (Body* b : bodies)
      if (b) {
        remove_body_object(*b);
        b->state_->parts.clear();
        b->state_->physics = nullptr;
      }
    for (Collider* c : colliders)
      if (c) {
        remove_piece_object(*c);
        c->state_->part_of = nullptr;
        c->state_->physics = nullptr;
      }
  }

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
  std::vector<PairRecord> pairs, next_pairs;
  std::vector<Touch> touches;
  std::vector<std::pair<Phase, int>> events;  // ends index the old records, others the new
  std::vector<Piece*> found;                  // scratch of nodes_in_sphere
  std::map<ShapeKey, std::weak_ptr<btCollisionShape>> shapes;
  size_t shapes_purged_at = 64;
  btSphereShape probe_shape{1};
  btCollisionObject probe;

  Log& log() { return self.world_.log(); }

  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    Piece* a = piece_of(static_cast<btCollisionObject*>(p0->m_clientObject));
    Piece* b = piece_of(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return true;  // objects of queries
    if (!a->solid || !b->solid) return false;
    if (!(matrix[a->layer & 31] & layer_bit(b->layer & 31))) return false;
    if (a->owner && a->owner == b->owner) return false;
    if (a->trigger || b->trigger) return a->owner || b->owner;
    return a->dynamic || b->dynamic;
  }

  // ---- registration ---------------------------------------------------------

  void add_body(Body& b) {
    bodies.push_back(&b);
    b.state_->physics = &self;
    b.state_->shape_dirty = b.state_->type_dirty = true;
    // The node's colliders may now become parts of this body.
    for (auto& c : b.node().components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->state_->physics)
        col->state_->shape_dirty = true;
    structure_dirty = true;
  }

  void remove_body(Body& b) {
    auto& st = *b.state_;
    remove_body_object(b);
    for (Collider* c : st.parts) c->state_->part_of = nullptr;
    st.parts.clear();
    st.physics = nullptr;
    auto it = std::find(bodies.begin(), bodies.end(), &b);
    if (it != bodies.end()) *it = nullptr, holes = true;
    structure_dirty = true;
  }

  void add_collider(Collider& c) {
    colliders.push_back(&c);
    c.state_->physics = &self;
    c.state_->shape_dirty = true;
    structure_dirty = true;
  }

  void remove_collider(Collider& c) {
    auto& st = *c.state_;
    leave_body(c);
    remove_piece_object(c);
    st.physics = nullptr;
    auto it = std::find(colliders.begin(), colliders.end(), &c);
    if (it != colliders.end()) *it = nullptr, holes = true;
    structure_dirty = true;
  }

  void leave_body(Collider& c) {
    Body* b = c.state_->part_of;
    if (!b) return;
    auto& parts = b->state_->parts;
    parts.erase(std::remove(parts.begin(), parts.end(), &c), parts.end());
    b->state_->shape_dirty = true;
    c.state_->part_of = nullptr;
  }

  void remove_body_object(Body& b) {
    auto& st = *b.state_;
    if (st.piece.in_world) world.removeRigidBody(st.rb.get());
    st.piece.in_world = false;
  }

  void remove_piece_object(Collider& c) {
    auto& st = *c.state_;
    if (st.object && st.piece.in_world) world.removeCollisionObject(st.object.get());
    st.piece.in_world = false;
    st.object.reset();
  }

  static Body* live_body_on(const Node& n) {
    Body* b = n.get<Body>();
    return b && b->state_->physics ? b : nullptr;
  }

  static Body* owner_of(const Node& n) {
    for (const Node* at = &n; at; at = at->parent())
      if (Body* b = live_body_on(*at)) return b;
    return nullptr;
  }

  // ---- structure --------------------------------------------------------------

  void sync_structure() {
    if (!structure_dirty) return;
    structure_dirty = false;
    compact();
    // Where each collider belongs: in its node's Body, or a piece of its own.
    for (Collider* c : colliders) {
      auto& st = *c->state_;
      Body* want = c->def_.trigger ? nullptr : live_body_on(c->node());
      if (want != st.part_of || st.shape_dirty) {
        leave_body(*c);
        remove_piece_object(*c);
        if (want) {
          want->state_->parts.push_back(c);
          want->state_->shape_dirty = true;
          st.part_of = want;
        }
      }
      if (!want && !st.object) make_piece(*c);
    }
    for (Body* b : bodies)
      if (b->state_->shape_dirty || b->state_->type_dirty) rebuild_body(*b);
    if (refilter) {
      refilter = false;
      for (Body* b : bodies) readd(*b);
      for (Collider* c : colliders)
        if (c->state_->object) readd(*c);
    }
  }

  void compact() {
    if (!holes) return;
    bodies.erase(std::remove(bodies.begin(), bodies.end(), nullptr), bodies.end());
    colliders.erase(std::remove(colliders.begin(), colliders.end(), nullptr), colliders.end());
    holes = false;
  }

  std::shared_ptr<btCollisionShape> shape_for(const Collider::Def& d, Vec3 scale) {
    if (d.shape == Collider::Shape::convex) {
      if (d.points.size() >= 4) return build_hull(d, scale);
      log().warn("convex collider with {} points (needs 4 or more): using its box size",
                 d.points.size());
    }
    const ShapeKey key = key_of(d, scale);
    auto& slot = shapes[key];
    if (auto shared = slot.lock()) return shared;
    auto made = build_primitive(key);
    slot = made;
    // Scales that change every step leave many dead entries behind.
    if (shapes.size() > 2 * shapes_purged_at) {
      std::erase_if(shapes, [](const auto& e) { return e.second.expired(); });
      shapes_purged_at = std::max<size_t>(64, shapes.size());
    }
    return made;
  }

  void build_collider_shape(Collider& c, Vec3 scale) {
    auto& st = *c.state_;
    st.shape = shape_for(c.def_, scale);
    st.scale = scale;
    st.shape_dirty = false;
  }

  btTransform node_pose(const Node& n, Vec3 offset) const {
    Quat q = n.rotation();
    Vec3 p = n.position() + q * offset;
    return btTransform(to_bt(q), to_bt(p));
  }

  void make_piece(Collider& c) {
    auto& st = *c.state_;
    Node& n = c.node();
    Vec3 scale = n.lossy_scale();
    build_collider_shape(c, scale);
    st.object = std::make_unique<btCollisionObject>();
    st.object->setCollisionShape(st.shape.get());
    st.object->setUserPointer(&st.piece);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (c.def_.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    st.object->setCollisionFlags(flags);
    st.object->setFriction(c.def_.friction);
    st.object->setRestitution(c.def_.bounciness);
    st.piece = {};
    st.piece.object = st.object.get();
    st.piece.collider = &c;
    st.piece.id = c.generation();
    st.piece.trigger = c.def_.trigger;
    st.piece.solid = true;
    st.piece.owner = owner_of(n);
    place_piece(c);
    readd(c);
  }

  void place_piece(Collider& c) {
    auto& st = *c.state_;
    Node& n = c.node();
    st.seen_position = n.position();
    st.seen_rotation = n.rotation();
    st.object->setWorldTransform(node_pose(n, c.def_.centre * st.scale));
  }

  void readd(Collider& c) {
    auto& st = *c.state_;
    if (st.piece.in_world) world.removeCollisionObject(st.object.get());
    st.piece.layer = c.node().layer();
    world.addCollisionObject(st.object.get(), query_group(st.piece), query_mask(st.piece));
    st.piece.in_world = true;
    st.fresh = true;
    rest(c, false);
  }

  // A piece that stays put rests like a fixed body, so the library skips it
  // against sleeping bodies; one that moved (or just joined) takes part in the
  // step as a kinematic object, which also wakes the bodies it touches.
  static void rest(Collider& c, bool resting) {
    btCollisionObject& o = *c.state_->object;
    int flags = o.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    o.setCollisionFlags(flags | (resting ? btCollisionObject::CF_STATIC_OBJECT
                                         : btCollisionObject::CF_KINEMATIC_OBJECT));
    o.forceActivationState(resting ? ISLAND_SLEEPING : ACTIVE_TAG);
  }

  void readd(Body& b) {
    auto& st = *b.state_;
    if (st.piece.in_world) world.removeRigidBody(st.rb.get());
    st.piece.layer = b.node().layer();
    world.addRigidBody(st.rb.get(), query_group(st.piece), query_mask(st.piece));
    st.piece.in_world = true;
    if (b.def_.type != Body::Type::dynamic || !b.def_.can_sleep)
      st.rb->forceActivationState(DISABLE_DEACTIVATION);
  }

  void rebuild_body(Body& b) {
    auto& st = *b.state_;
    Node& n = b.node();
    if (st.piece.in_world) world.removeRigidBody(st.rb.get());
    st.piece.in_world = false;
    st.scale = n.lossy_scale();
    for (Collider* c : st.parts)
      if (c->state_->shape_dirty || c->state_->scale != st.scale)
        build_collider_shape(*c, st.scale);
    st.compound.reset();
    st.offset = Vec3(0);
    btCollisionShape* shape = &st.empty;
    if (st.parts.size() == 1) {
      shape = st.parts[0]->state_->shape.get();
      st.offset = st.parts[0]->def_.centre * st.scale;
    } else if (st.parts.size() > 1) {
      st.compound = std::make_unique<btCompoundShape>(false, int(st.parts.size()));
      for (Collider* c : st.parts)
        st.compound->addChildShape(
            btTransform(btQuaternion::getIdentity(), to_bt(c->def_.centre * st.scale)),
            c->state_->shape.get());
      shape = st.compound.get();
    }
    st.rb->setCollisionShape(shape);
    st.piece.solid = !st.parts.empty();
    st.shape_dirty = false;
    apply_props(b);
    st.type_dirty = false;
    st.seen_position = n.position();
    st.seen_rotation = n.rotation();
    btTransform t = node_pose(n, st.offset);
    st.rb->setWorldTransform(t);
    st.rb->setInterpolationWorldTransform(t);
    readd(b);
  }

  void apply_props(Body& b) {
    auto& st = *b.state_;
    const Body::Def& d = b.def_;
    btRigidBody& rb = *st.rb;
    const bool dynamic = d.type == Body::Type::dynamic;
    btVector3 inertia(0, 0, 0);
    float mass = std::max(d.mass, 1e-6f);
    if (dynamic) {
      if (st.piece.solid) {
        rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
      } else {
        float i = 0.4f * mass * 0.25f;  // a solid ball of radius 0.5
        inertia = btVector3(i, i, i);
      }
    }
    rb.setMassProps(dynamic ? mass : 0.0f, inertia);
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (d.type == Body::Type::kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (d.type == Body::Type::fixed) flags |= btCollisionObject::CF_STATIC_OBJECT;
    rb.setCollisionFlags(flags);
    rb.updateInertiaTensor();
    rb.setLinearFactor(factor(d.lock_position));
    rb.setAngularFactor(factor(d.lock_rotation));
    rb.setFlags(d.gravity ? rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                          : rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(d.gravity ? world.getGravity() : btVector3(0, 0, 0));
    rb.setDamping(damping_for(d.linear_drag, step), damping_for(d.angular_drag, step));
    st.damping_step = step;
    if (!st.parts.empty()) {
      rb.setFriction(st.parts[0]->def_.friction);
      rb.setRestitution(st.parts[0]->def_.bounciness);
    }
    if (dynamic && d.can_sleep && rb.getActivationState() == DISABLE_DEACTIVATION)
      rb.forceActivationState(ACTIVE_TAG);
    st.piece.body = &b;
    st.piece.object = &rb;
    st.piece.owner = &b;
    st.piece.id = b.generation();
    st.piece.dynamic = dynamic;
    st.piece.trigger = false;
  }

  // ---- poses ---------------------------------------------------------------------

  // Before a step: what code did to nodes since the last one reaches the bodies.
  void read_nodes() {
    for (Body* b : bodies) {
      auto& st = *b->state_;
      Node& n = b->node();
      if (n.lossy_scale() != st.scale) {
        for (Collider* c : st.parts) c->state_->shape_dirty = true;
        rebuild_body(*b);
        continue;
      }
      if (n.layer() != st.piece.layer) readd(*b);
      if (st.damping_step != step) {
        st.rb->setDamping(damping_for(b->def_.linear_drag, step),
                          damping_for(b->def_.angular_drag, step));
        st.damping_step = step;
      }
      Vec3 p = n.position();
      Quat q = n.rotation();
      if (p == st.seen_position && q == st.seen_rotation) continue;
      st.seen_position = p;
      st.seen_rotation = q;
      btTransform t = node_pose(n, st.offset);
      st.rb->setWorldTransform(t);
      // A kinematic body keeps its previous pose there, so the library
      // derives the velocity it pushes others with; the others jump.
      if (b->def_.type != Body::Type::kinematic) {
        st.rb->setInterpolationWorldTransform(t);
        st.rb->activate(true);
      }
    }
    for (Collider* c : colliders) {
      auto& st = *c->state_;
      if (!st.object) continue;
      Node& n = c->node();
      Body* owner = owner_of(n);
      bool refresh = owner != st.piece.owner || n.layer() != st.piece.layer;
      st.piece.owner = owner;
      if (n.lossy_scale() != st.scale) {
        build_collider_shape(*c, n.lossy_scale());
        st.object->setCollisionShape(st.shape.get());
        refresh = true;
      }
      bool moved = n.position() != st.seen_position || n.rotation() != st.seen_rotation;
      if (moved) place_piece(*c);
      if (refresh) readd(*c);
      bool resting = !moved && !st.fresh;
      st.fresh = false;
      if (resting != (st.object->getActivationState() == ISLAND_SLEEPING)) rest(*c, resting);
    }
  }

  // After a step: dynamic bodies write their nodes.
  void write_nodes() {
    for (Body* b : bodies) {
      auto& st = *b->state_;
      if (b->def_.type != Body::Type::dynamic || !st.piece.in_world || !st.rb->isActive()) continue;
      const btTransform& t = st.rb->getWorldTransform();
      Quat q = to_quat(t.getRotation());
      Node& n = b->node();
      n.set_rotation(q);
      n.set_position(to_vec(t.getOrigin()) - q * st.offset);
      st.seen_position = n.position();
      st.seen_rotation = n.rotation();
    }
  }

  // ---- events --------------------------------------------------------------------

  static Side side_of(const Piece& p) {
    Side s;
    s.node = p.node();
    if (p.owner && &p.owner->node() != p.node()) s.owner = &p.owner->node();
    return s;
  }

  void collect_touches() {
    touches.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int count = m->getNumContacts();
      if (count == 0) continue;
      Piece* a = piece_of(m->getBody0());
      Piece* b = piece_of(m->getBody1());
      if (!a || !b || !a->in_world || !b->in_world) continue;
      const bool trigger = a->trigger || b->trigger;
      int deepest = 0;
      float impulse = 0;
      for (int k = 0; k < count; ++k) {
        const btManifoldPoint& pt = m->getContactPoint(k);
        impulse += pt.getAppliedImpulse();
        if (pt.getDistance() < m->getContactPoint(deepest).getDistance()) deepest = k;
      }
      const btManifoldPoint& pt = m->getContactPoint(deepest);
      // Triggers report overlap itself; solid contacts follow the library's
      // contact hysteresis so resting bodies do not flicker.
      if (trigger && pt.getDistance() > 0) continue;
      Vec3 normal = to_vec(pt.m_normalWorldOnB);  // from body1 towards body0
      if (a->id > b->id) {
        std::swap(a, b);
        normal = -normal;
      }
      touches.push_back({(uint64_t(a->id) << 32) | b->id, a, b, trigger,
                         to_vec(pt.getPositionWorldOnB()), normal, impulse, pt.getDistance()});
    }
    std::sort(touches.begin(), touches.end(),
              [](const Touch& x, const Touch& y) { return x.key < y.key; });
    // Shapes made of several parts may touch in several manifolds: one pair.
    size_t out = 0;
    for (size_t i = 0; i < touches.size(); ++i) {
      if (out > 0 && touches[out - 1].key == touches[i].key) {
        Touch& t = touches[out - 1];
        t.impulse += touches[i].impulse;
        if (touches[i].depth < t.depth) {
          t.point = touches[i].point;
          t.normal = touches[i].normal;
          t.depth = touches[i].depth;
        }
        continue;
      }
      touches[out++] = touches[i];
    }
    touches.resize(out);
  }

  void diff_pairs() {
    next_pairs.clear();
    events.clear();
    size_t i = 0, j = 0;
    auto fill = [](PairRecord& r, const Touch& t) {
      r.point = t.point;
      r.normal = t.normal;
      r.impulse = t.impulse;
    };
    while (i < pairs.size() || j < touches.size()) {
      if (j == touches.size() || (i < pairs.size() && pairs[i].key < touches[j].key)) {
        events.push_back({Phase::end, int(i++)});
        continue;
      }
      const Touch& t = touches[j++];
      const bool known = i < pairs.size() && pairs[i].key == t.key;
      if (known && pairs[i].trigger == t.trigger) {
        next_pairs.push_back(pairs[i++]);
        fill(next_pairs.back(), t);
        events.push_back({Phase::stay, int(next_pairs.size() - 1)});
        continue;
      }
      if (known) events.push_back({Phase::end, int(i++)});
      PairRecord r;
      r.key = t.key;
      r.trigger = t.trigger;
      r.side[0] = side_of(*t.a);
      r.side[1] = side_of(*t.b);
      fill(r, t);
      next_pairs.push_back(std::move(r));
      events.push_back({Phase::begin, int(next_pairs.size() - 1)});
    }
  }

  static void call(Component& c, Phase phase, bool trigger, const Contact& contact) {
    if (trigger) {
      if (phase == Phase::begin) c.on_trigger_enter(*contact.other);
      if (phase == Phase::stay) c.on_trigger_stay(*contact.other);
      if (phase == Phase::end) c.on_trigger_exit(*contact.other);
    } else {
      if (phase == Phase::begin) c.on_contact_begin(contact);
      if (phase == Phase::stay) c.on_contact_stay(contact);
      if (phase == Phase::end) c.on_contact_end(contact);
    }
  }

  // Every check is redone before each hook: the previous one may have
  // destroyed either node (even at once, by clearing the scene). A node whose
  // body or collider was turned off still hears the end of what it began.
  static void deliver_to(const Ref<Node>& target, const Side& me, const Side& other, Phase phase,
                         const PairRecord& r, Vec3 normal) {
    Node* n = target.get();
    Node* self = me.node.get();
    Node* o = other.node.get();
    for (size_t k = 0;; ++k) {
      if (!n || !self || !o || n->destroying() || self->destroying()) return;
      if (k >= n->components().size()) return;
      Component* c = n->components()[k].get();
      // Our own components have nothing to say; skipping them keeps piles of
      // plain bodies cheap.
      if (typeid(*c) == typeid(Body) || typeid(*c) == typeid(Collider) || !c->live()) continue;
      call(*c, phase, r.trigger, Contact{o, r.point, normal, r.impulse});
      n = target.get();
      self = me.node.get();
      o = other.node.get();
    }
  }

  void step_once(float dt) {
    step = dt;
    sync_structure();
    read_nodes();
    world.stepSimulation(dt, 0, dt);
    write_nodes();
    collect_touches();
    diff_pairs();
    // From here `pairs` holds this step's records and `next_pairs` the last
    // step's, which the ends point into. Hooks never change either list.
    pairs.swap(next_pairs);
    for (auto [phase, index] : events) {
      const PairRecord& r = phase == Phase::end ? next_pairs[index] : pairs[index];
      for (int s = 0; s < 2; ++s) {
        const Side& me = r.side[s];
        const Side& other = r.side[1 - s];
        const Vec3 normal = s == 0 ? r.normal : -r.normal;
        deliver_to(me.node, me, other, phase, r, normal);
        if (me.owner.get()) deliver_to(me.owner, me, other, phase, r, normal);
      }
    }
  }

  // ---- queries -------------------------------------------------------------------

  // Our pair filter ignores the library's filter group and mask, so they
  // carry what queries test, right in the broadphase proxy: the layer bit as
  // the group, and whether the piece is solid or a trigger as the mask.
  static constexpr int mask_solid = 1, mask_trigger = 2;
  static int query_group(const Piece& p) { return int(layer_bit(p.layer & 31)); }
  static int query_mask(const Piece& p) {
    return (p.solid ? mask_solid : 0) | (p.trigger ? mask_trigger : 0);
  }
  static bool passes(const btBroadphaseProxy* proxy, const QueryFilter& f) {
    const int mask = proxy->m_collisionFilterMask;
    return (mask & mask_solid) && (uint32_t(proxy->m_collisionFilterGroup) & f.layers) &&
           (f.triggers || !(mask & mask_trigger));
  }
};

// ---- Body -----------------------------------------------------------------------

Body::Body(Def d) : def_(d), state_(std::make_unique<State>()) {
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &state_->empty);
  state_->rb = std::make_unique<btRigidBody>(info);
  state_->rb->setUserPointer(&state_->piece);
  state_->rb->setSleepingThresholds(0.1f, 0.1f);
  state_->piece.body = this;
  state_->piece.object = state_->rb.get();
}

Body::~Body() {
  if (state_->physics) state_->physics->impl_->remove_body(*this);
}

void Body::on_enable() {
  auto* p = world().find_system<Physics3D>();
  assert(p && "a Body needs the Physics3D system: call Physics3D::install(world) first");
  if (p) p->impl_->add_body(*this);
}

void Body::on_disable() {
  if (state_->physics) state_->physics->impl_->remove_body(*this);
}

void Body::set_type(Type type) {
  if (def_.type == type) return;
  def_.type = type;
  state_->type_dirty = true;
  if (state_->physics) state_->physics->impl_->structure_dirty = true;
}

void Body::set_mass(float kg) {
  def_.mass = kg;
  state_->type_dirty = true;
  if (state_->physics) state_->physics->impl_->structure_dirty = true;
}

void Body::set_gravity(bool on) {
  def_.gravity = on;
  btRigidBody& rb = *state_->rb;
  rb.setFlags(on ? rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                 : rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  btVector3 g = on && state_->physics ? to_bt(state_->physics->gravity()) : btVector3(0, 0, 0);
  rb.setGravity(g);
  if (on) rb.activate(true);
}

void Body::set_drag(float linear, float angular) {
  def_.linear_drag = linear;
  def_.angular_drag = angular;
  state_->damping_step = -1;
}

void Body::set_lock_position(Axes axes) {
  def_.lock_position = axes;
  state_->rb->setLinearFactor(factor(axes));
}

void Body::set_lock_rotation(Axes axes) {
  def_.lock_rotation = axes;
  state_->rb->setAngularFactor(factor(axes));
}

Vec3 Body::velocity() const {
  return to_vec(state_->rb->getLinearVelocity());
}

void Body::set_velocity(Vec3 v) {
  state_->rb->setLinearVelocity(to_bt(v) * factor(def_.lock_position));
  if (v != Vec3(0)) state_->rb->activate(true);
}

Vec3 Body::angular_velocity() const {
  return to_vec(state_->rb->getAngularVelocity());
}

void Body::set_angular_velocity(Vec3 w) {
  state_->rb->setAngularVelocity(to_bt(w) * factor(def_.lock_rotation));
  if (w != Vec3(0)) state_->rb->activate(true);
}

void Body::apply_force(Vec3 force) {
  if (def_.type != Type::dynamic) return;
  state_->rb->applyCentralForce(to_bt(force));
  state_->rb->activate(true);
}

void Body::apply_impulse(Vec3 impulse) {
  if (def_.type != Type::dynamic) return;
  // The mass the library holds is set when the body joins the world.
  if (state_->rb->getInvMass() == 0) {
    state_->rb->setLinearVelocity(state_->rb->getLinearVelocity() + to_bt(impulse) *
                                                                        factor(def_.lock_position) /
                                                                        std::max(def_.mass, 1e-6f));
  } else {
    state_->rb->applyCentralImpulse(to_bt(impulse));
  }
  state_->rb->activate(true);
}

bool Body::sleeping() const {
  return state_->rb->getActivationState() == ISLAND_SLEEPING;
}

void Body::sleep() {
  if (def_.type != Type::dynamic) return;
  state_->rb->setLinearVelocity(btVector3(0, 0, 0));
  state_->rb->setAngularVelocity(btVector3(0, 0, 0));
  state_->rb->forceActivationState(ISLAND_SLEEPING);
}

void Body::wake() {
  state_->rb->activate(true);
}

// ---- Collider -------------------------------------------------------------------

Collider::Collider(Def d) : def_(std::move(d)), state_(std::make_unique<State>()) {}

Collider::~Collider() {
  if (state_->physics) state_->physics->impl_->remove_collider(*this);
}

void Collider::on_enable() {
  auto* p = world().find_system<Physics3D>();
  assert(p && "a Collider needs the Physics3D system: call Physics3D::install(world) first");
  if (p) p->impl_->add_collider(*this);
}

void Collider::on_disable() {
  if (state_->physics) state_->physics->impl_->remove_collider(*this);
}

void Collider::set_def(Def d) {
  def_ = std::move(d);
  state_->shape_dirty = true;
  if (state_->physics) state_->physics->impl_->structure_dirty = true;
}

void Collider::set_radius(float r) {
  Def d = def_;
  d.radius = r;
  set_def(std::move(d));
}

void Collider::set_size(Vec3 size) {
  Def d = def_;
  d.size = size;
  set_def(std::move(d));
}

void Collider::set_trigger(bool trigger) {
  if (def_.trigger == trigger) return;
  Def d = def_;
  d.trigger = trigger;
  set_def(std::move(d));
}

Body* Collider::attached_body() const {
  return Physics3D::Impl::owner_of(node());
}

// ---- Physics3D ------------------------------------------------------------------

Physics3D& Physics3D::install(World& w) {
  if (auto* p = w.find_system<Physics3D>()) return *p;
  Physics3D& p = w.install(std::make_unique<Physics3D>(w));
  w.add_picker([&p, &w](Vec2 screen_point) -> World::PickHit {
    const Camera* cam = Camera::main(w);
    if (!cam) return {};
    auto hit = p.ray_cast_screen(screen_point, cam->def.far_plane - cam->def.near_plane, {}, cam);
    if (!hit) return {};
    return {hit->node, hit->distance};
  });
  return p;
}

Physics3D& Physics3D::of(World& w) {
  return w.get<Physics3D>();
}

Physics3D::Physics3D(World& w) : world_(w), impl_(std::make_unique<Impl>(*this)) {}

Physics3D::~Physics3D() = default;

void Physics3D::set_gravity(Vec3 g) {
  gravity_ = g;
  impl_->world.setGravity(to_bt(g));
  for (Body* b : impl_->bodies)
    if (b && b->def_.gravity) {
      b->state_->rb->setGravity(to_bt(g));
      b->state_->rb->activate(true);
    }
}

void Physics3D::set_layers_collide(int a, int b, bool collide) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32 && "layers are 0..31");
  auto set = [&](int x, int y) {
    if (collide)
      impl_->matrix[x] |= layer_bit(y);
    else
      impl_->matrix[x] &= ~layer_bit(y);
  };
  set(a, b);
  set(b, a);
  // Pairs already found were allowed by the old matrix: find them again.
  impl_->refilter = true;
  impl_->structure_dirty = true;
}

bool Physics3D::layers_collide(int a, int b) const {
  return impl_->matrix[a & 31] & layer_bit(b & 31);
}

void Physics3D::on_physics_step(World& w, float step) {
  impl_->step_once(step);
}

namespace {

struct ClosestRay : btCollisionWorld::ClosestRayResultCallback {
  ClosestRay(const btVector3& from, const btVector3& to, QueryFilter f)
      : ClosestRayResultCallback(from, to), filter(f) {}
  QueryFilter filter;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Physics3D::Impl::passes(proxy, filter);
  }
};

struct AllRay : btCollisionWorld::AllHitsRayResultCallback {
  AllRay(const btVector3& from, const btVector3& to, QueryFilter f)
      : AllHitsRayResultCallback(from, to), filter(f) {}
  QueryFilter filter;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Physics3D::Impl::passes(proxy, filter);
  }
};

struct SphereContacts : btCollisionWorld::ContactResultCallback {
  SphereContacts(const btCollisionObject* probe, QueryFilter f, std::vector<Piece*>& out)
      : probe(probe), filter(f), out(out) {}
  const btCollisionObject* probe;
  QueryFilter filter;
  std::vector<Piece*>& out;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return Physics3D::Impl::passes(proxy, filter);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper* w1, int, int) override {
    if (cp.getDistance() > 0) return 0;
    const btCollisionObject* o =
        w0->getCollisionObject() == probe ? w1->getCollisionObject() : w0->getCollisionObject();
    Piece* p = piece_of(o);
    if (p && (out.empty() || out.back() != p)) out.push_back(p);
    return 0;
  }
};

RayHit hit_of(const btCollisionObject* o, const btVector3& point, const btVector3& normal,
              float fraction, float length) {
  RayHit h;
  h.node = piece_of(o)->node();
  h.point = to_vec(point);
  h.normal = glm::normalize(to_vec(normal));
  h.distance = fraction * length;
  return h;
}

}  // namespace

std::optional<RayHit> Physics3D::ray_cast(const Ray& ray, float max_distance, QueryFilter filter) {
  impl_->sync_structure();
  if (!(max_distance > 0)) return std::nullopt;
  max_distance = std::min(max_distance, 1e6f);
  btVector3 from = to_bt(ray.origin), to = to_bt(ray.at(max_distance));
  ClosestRay cb(from, to, filter);
  impl_->world.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return hit_of(cb.m_collisionObject, cb.m_hitPointWorld, cb.m_hitNormalWorld,
                cb.m_closestHitFraction, max_distance);
}

std::vector<RayHit> Physics3D::ray_cast_all(const Ray& ray, float max_distance,
                                            QueryFilter filter) {
  impl_->sync_structure();
  std::vector<RayHit> hits;
  if (!(max_distance > 0)) return hits;
  max_distance = std::min(max_distance, 1e6f);
  btVector3 from = to_bt(ray.origin), to = to_bt(ray.at(max_distance));
  AllRay cb(from, to, filter);
  impl_->world.rayTest(from, to, cb);
  std::vector<std::pair<float, int>> order;
  for (int i = 0; i < cb.m_collisionObjects.size(); ++i)
    order.emplace_back(cb.m_hitFractions[i], i);
  std::sort(order.begin(), order.end());
  std::vector<const btCollisionObject*> seen;
  for (auto [fraction, i] : order) {
    const btCollisionObject* o = cb.m_collisionObjects[i];
    if (std::find(seen.begin(), seen.end(), o) != seen.end()) continue;
    seen.push_back(o);
    hits.push_back(
        hit_of(o, cb.m_hitPointWorld[i], cb.m_hitNormalWorld[i], fraction, max_distance));
  }
  return hits;
}

std::optional<RayHit> Physics3D::ray_cast_screen(Vec2 screen_point, float max_distance,
                                                 QueryFilter filter, const Camera* camera) {
  if (!camera) camera = Camera::main(world_);
  if (!camera) return std::nullopt;
  return ray_cast(camera->screen_to_ray(screen_point), max_distance, filter);
}

std::vector<Node*> Physics3D::nodes_in_sphere(Vec3 centre, float radius, QueryFilter filter) {
  std::vector<Node*> out;
  nodes_in_sphere(centre, radius, out, filter);
  return out;
}

void Physics3D::nodes_in_sphere(Vec3 centre, float radius, std::vector<Node*>& out,
                                QueryFilter filter) {
  out.clear();
  impl_->sync_structure();
  if (!(radius > 0)) return;
  btSphereShape& sphere = impl_->probe_shape;
  btCollisionObject& probe = impl_->probe;
  sphere.setUnscaledRadius(radius);
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
  std::vector<Piece*>& found = impl_->found;
  found.clear();
  SphereContacts cb(&probe, filter, found);
  impl_->world.contactTest(&probe, cb);
  std::sort(found.begin(), found.end(),
            [](const Piece* a, const Piece* b) { return a->id < b->id; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (Piece* p : found) {
    Node* n = p->node();
    if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
  }
}

}  // namespace eng
