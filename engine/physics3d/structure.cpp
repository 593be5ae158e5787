// Which library objects the components make, and the poses they carry: a
// Body's rigid body holds the solid colliders of its node; any other
// collider is a piece of its own. Before each step what code did to nodes
// reaches the library; after it the dynamic bodies write their nodes.
#include <algorithm>
#include <cmath>

#include "engine/physics3d/internal.h"

namespace eng {

using namespace p3d;

namespace {

// A shape that grew or shrank can take the old one's place in the world
// without the object leaving it: leaving costs a walk over every touching
// pair in the world, so rings and bodies that resize every step would make
// the step grow with the square of what is in it. Only a plain shape of the
// same kind may: the pairs' contact code was picked for that kind, and a
// compound keeps per-child state of its own.
bool resized_in_place(const btCollisionShape* was, const btCollisionShape* now) {
  return was && now && !was->isCompound() && !now->isCompound() &&
         was->getShapeType() == now->getShapeType();
}

// Bullet damps by (1 - d)^step each step; our drag divides by (1 + drag × step).
float damping_for(float drag, float step) {
  if (drag <= 0 || step <= 0) return 0;
  return std::clamp(1.0f - std::pow(1.0f + drag * step, -1.0f / step), 0.0f, 1.0f);
}

}  // namespace

void Physics3D::Impl::add_body(Body& b) {
  bodies.push_back(&b);
  b.state_->physics = &self;
  b.state_->shape_dirty = b.state_->type_dirty = true;
  // The node's colliders may now become parts of this body.
  for (auto& c : b.node().components())
    if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->state_->physics)
      col->state_->shape_dirty = true;
  structure_dirty = true;
}

void Physics3D::Impl::remove_body(Body& b) {
  auto& st = *b.state_;
  remove_body_object(b);
  for (Collider* c : st.parts) c->state_->part_of = nullptr;
  st.parts.clear();
  st.physics = nullptr;
  auto it = std::find(bodies.begin(), bodies.end(), &b);
  if (it != bodies.end()) *it = nullptr, holes = true;
  structure_dirty = true;
}

void Physics3D::Impl::add_collider(Collider& c) {
  colliders.push_back(&c);
  c.state_->physics = &self;
  c.state_->shape_dirty = true;
  structure_dirty = true;
}

void Physics3D::Impl::remove_collider(Collider& c) {
  auto& st = *c.state_;
  leave_body(c);
  remove_piece_object(c);
  st.physics = nullptr;
  auto it = std::find(colliders.begin(), colliders.end(), &c);
  if (it != colliders.end()) *it = nullptr, holes = true;
  structure_dirty = true;
}

void Physics3D::Impl::leave_body(Collider& c) {
  Body* b = c.state_->part_of;
  if (!b) return;
  auto& parts = b->state_->parts;
  parts.erase(std::remove(parts.begin(), parts.end(), &c), parts.end());
  b->state_->shape_dirty = true;
  c.state_->part_of = nullptr;
}

void Physics3D::Impl::leave_world(btCollisionObject& o) {
  // Its manifolds go with it: out of its partners' lists too.
  if (auto it = manifolds_of.find(&o); it != manifolds_of.end()) {
    for (btPersistentManifold* m : it->second) {
      const btCollisionObject* other = m->getBody0() == &o ? m->getBody1() : m->getBody0();
      if (auto p = manifolds_of.find(other); p != manifolds_of.end()) std::erase(p->second, m);
    }
    manifolds_of.erase(it);
  }
  world.removeCollisionObject(&o);
}

void Physics3D::Impl::drop_contacts(const btCollisionObject& o) {
  if (auto it = manifolds_of.find(&o); it != manifolds_of.end())
    for (btPersistentManifold* m : it->second) m->clearManifold();
}

void Physics3D::Impl::remove_body_object(Body& b) {
  auto& st = *b.state_;
  if (st.piece.in_world) leave_world(*st.rb);
  st.piece.in_world = false;
}

void Physics3D::Impl::remove_piece_object(Collider& c) {
  auto& st = *c.state_;
  if (st.object && st.piece.in_world) leave_world(*st.object);
  st.piece.in_world = false;
  st.object.reset();
}

void Physics3D::Impl::sync_structure() {
  if (!structure_dirty) return;
  structure_dirty = false;
  compact();
  // Where each collider belongs: in its node's Body, or a piece of its own.
  for (Collider* c : colliders) {
    auto& st = *c->state_;
    Body* want = c->def_.trigger ? nullptr : live_body_on(c->node());
    // A piece that only changed its size keeps its place in the world.
    if (!want && !st.part_of && st.shape_dirty && st.object && st.piece.in_world) {
      if (reshape_piece(*c)) {
        place_piece(*c);
        settle_reshaped(*c);
        rest(*c, false);
        continue;
      }
      st.shape_dirty = true;  // another kind of shape: made anew below
    }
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

void Physics3D::Impl::compact() {
  if (!holes) return;
  bodies.erase(std::remove(bodies.begin(), bodies.end(), nullptr), bodies.end());
  colliders.erase(std::remove(colliders.begin(), colliders.end(), nullptr), colliders.end());
  holes = false;
}

btTransform Physics3D::Impl::node_pose(const Node& n, Vec3 offset) const {
  Quat q = n.rotation();
  Vec3 p = n.position() + q * offset;
  return btTransform(to_bt(q), to_bt(p));
}

void Physics3D::Impl::make_piece(Collider& c) {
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

bool Physics3D::Impl::reshape_piece(Collider& c) {
  auto& st = *c.state_;
  std::shared_ptr<btCollisionShape> was = st.shape;
  build_collider_shape(c, c.node().lossy_scale());
  st.object->setCollisionShape(st.shape.get());
  return resized_in_place(was.get(), st.shape.get());
}

void Physics3D::Impl::settle_reshaped(Collider& c) {
  auto& st = *c.state_;
  world.updateSingleAabb(st.object.get());
  drop_contacts(*st.object);
  // Like a piece that just joined, it takes part in the next step.
  st.fresh = true;
}

void Physics3D::Impl::place_piece(Collider& c) {
  auto& st = *c.state_;
  Node& n = c.node();
  st.seen_position = n.position();
  st.seen_rotation = n.rotation();
  st.object->setWorldTransform(node_pose(n, c.def_.centre * st.scale));
}

void Physics3D::Impl::readd(Collider& c) {
  auto& st = *c.state_;
  if (st.piece.in_world) leave_world(*st.object);
  st.piece.layer = c.node().layer();
  world.addCollisionObject(st.object.get(), query_group(st.piece), query_mask(st.piece));
  st.piece.in_world = true;
  st.fresh = true;
  rest(c, false);
}

// A piece that stays put rests like a fixed body, so the library skips it
// against sleeping bodies; one that moved (or just joined) takes part in the
// step as a kinematic object, which also wakes the bodies it touches.
void Physics3D::Impl::rest(Collider& c, bool resting) {
  btCollisionObject& o = *c.state_->object;
  int flags = o.getCollisionFlags() &
              ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
  o.setCollisionFlags(flags | (resting ? btCollisionObject::CF_STATIC_OBJECT
                                       : btCollisionObject::CF_KINEMATIC_OBJECT));
  o.forceActivationState(resting ? ISLAND_SLEEPING : ACTIVE_TAG);
}

void Physics3D::Impl::readd(Body& b) {
  auto& st = *b.state_;
  if (st.piece.in_world) leave_world(*st.rb);
  st.piece.layer = b.node().layer();
  world.addRigidBody(st.rb.get(), query_group(st.piece), query_mask(st.piece));
  st.piece.in_world = true;
  if (b.def_.type != Body::Type::dynamic || !b.def_.can_sleep)
    st.rb->forceActivationState(DISABLE_DEACTIVATION);
}

void Physics3D::Impl::rebuild_body(Body& b) {
  auto& st = *b.state_;
  Node& n = b.node();
  // The old shapes live on until the body holds its new one.
  std::vector<std::shared_ptr<btCollisionShape>> old_shapes;
  for (Collider* c : st.parts) old_shapes.push_back(c->state_->shape);
  const btCollisionShape* was = st.piece.in_world ? st.rb->getCollisionShape() : nullptr;
  st.scale = n.lossy_scale();
  for (Collider* c : st.parts)
    if (c->state_->shape_dirty || c->state_->scale != st.scale) build_collider_shape(*c, st.scale);
  const bool in_place = !st.type_dirty && st.parts.size() == 1 &&
                        resized_in_place(was, st.parts[0]->state_->shape.get());
  if (st.piece.in_world && !in_place) {
    leave_world(*st.rb);
    st.piece.in_world = false;
  }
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
  if (in_place) {
    world.updateSingleAabb(st.rb.get());
    drop_contacts(*st.rb);
  } else {
    readd(b);
  }
}

void Physics3D::Impl::apply_props(Body& b) {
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

void Physics3D::Impl::read_nodes() {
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
    bool resized = n.lossy_scale() != st.scale;
    if (resized && !reshape_piece(*c)) refresh = true;
    bool moved = n.position() != st.seen_position || n.rotation() != st.seen_rotation;
    if (moved) place_piece(*c);
    if (refresh) {
      readd(*c);
    } else if (resized && st.piece.in_world) {
      settle_reshaped(*c);
    }
    bool resting = !moved && !st.fresh;
    st.fresh = false;
    if (resting != (st.object->getActivationState() == ISLAND_SLEEPING)) rest(*c, resting);
  }
}

void Physics3D::Impl::write_nodes() {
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

}  // namespace eng
