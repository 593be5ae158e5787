// The components' calls and the system's own; the library's objects behind
// them are kept in internal.h.
#include <algorithm>
#include <cassert>

#include "engine/physics3d/internal.h"

namespace eng {

using namespace p3d;

// ---- the system's library world ---------------------------------------------------

namespace {
// The library fills pools of 4,096 contact manifolds and pair algorithms up
// front (about 4 MB, every page touched); a level holds a few hundred pairs
// at most, and past the pool it allocates each one as it comes.
btDefaultCollisionConstructionInfo small_pools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  return info;
}
}  // namespace

// Members are built in the order internal.h declares them, whatever the order here. The dispatcher
// reads `config` while it is being built, so `config` has to be declared before it.
Physics3D::Impl::Impl(Physics3D& owner)
    : self(owner),
      config(small_pools()),
      dispatcher(&config),
      world(&dispatcher, &broadphase, &solver, &config) {
  matrix.fill(all_layers);
  world.getPairCache()->setOverlapFilterCallback(this);
  // Readable this early because Physics3D declares `gravity_` before `impl_`.
  world.setGravity(to_bt(owner.gravity_));
}

Physics3D::Impl::~Impl() {
  // Components normally leave before the system; detach whatever is left.
  for (Body* b : bodies)
    if (b) {
      remove_body_object(*b);
      b->state_->parts.clear();
      // Clearing the pointer keeps a component that outlives the system from calling into a
      // destroyed Impl from its own destructor or on_disable.
      b->state_->physics = nullptr;
    }
  for (Collider* c : colliders)
    if (c) {
      remove_piece_object(*c);
      c->state_->part_of = nullptr;
      c->state_->physics = nullptr;
    }
}

// Decides whether a pair found by the broadphase goes any further. The tests run from general to
// specific: layers, then a shared owner, then the kind of pair. A trigger pair needs a body on at
// least one side, a solid pair a dynamic one, so two fixed solids are dropped here.
bool Physics3D::Impl::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  Piece* a = piece_of(static_cast<btCollisionObject*>(p0->m_clientObject));
  Piece* b = piece_of(static_cast<btCollisionObject*>(p1->m_clientObject));
  if (!a || !b) return true;  // objects of queries
  if (!a->solid || !b->solid) return false;
  // Reading one row is enough because set_layers_collide writes both halves of the matrix.
  if (!(matrix[a->layer & 31] & layer_bit(b->layer & 31))) return false;
  if (a->owner && a->owner == b->owner) return false;
  if (a->trigger || b->trigger) return a->owner || b->owner;
  return a->dynamic || b->dynamic;
}

// ---- Body -----------------------------------------------------------------------

Body::Body(Def d) : def_(d), state_(std::make_unique<State>()) {
  // Starts with zero mass and an empty shape, so forces and impulses given before the body joins
  // the world cannot rely on the library's mass.
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &state_->empty);
  state_->rb = std::make_unique<btRigidBody>(info);
  // Leads from a library object back to its piece, and through `piece.body` to this component. The
  // piece sits in the same State as the rigid body, so the pointer stays good as long as the State
  // does.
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
  // With asserts compiled out, a missing system leaves the body unregistered and `physics` unset,
  // which the other methods check before using it.
  if (p) p->impl_->add_body(*this);
}

void Body::on_disable() {
  if (state_->physics) state_->physics->impl_->remove_body(*this);
}

void Body::set_type(Type type) {
  if (def_.type == type) return;
  // Only records the change. `type_dirty` marks this body and `structure_dirty` tells the system
  // there is work waiting, so several changes between steps can be handled together.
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
  // The flag stops the library from writing the world's gravity into this body; it does not clear
  // the value already there, so that is set separately below.
  rb.setFlags(on ? rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY
                 : rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  btVector3 g = on && state_->physics ? to_bt(state_->physics->gravity()) : btVector3(0, 0, 0);
  rb.setGravity(g);
  // A sleeping body would otherwise hang where it is until something touched it.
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
  // The library applies its linear factor to forces and impulses but not to a velocity set
  // directly, so locked axes are zeroed here. With y locked, (1, 2, 0) becomes (1, 0, 0).
  state_->rb->setLinearVelocity(to_bt(v) * factor(def_.lock_position));
  // Setting zero does not wake the body, so code may hold a sleeping one still on every frame.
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
    // Does by hand what the library would do with a mass: an impulse of 4 on a 2 kg body adds 2
    // m/s at once. The lock factor must be applied here too, and the lower bound avoids dividing
    // by zero.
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
  // Without this the body would carry on with its old motion when woken.
  state_->rb->setLinearVelocity(btVector3(0, 0, 0));
  state_->rb->setAngularVelocity(btVector3(0, 0, 0));
  // The forced form takes effect even on a body whose deactivation is disabled, where the ordinary
  // setter would be ignored.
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
  // The old shape stays in use until the system handles the dirty flags. The setters below copy
  // the whole Def and come through here, because writing to `def_` alone would leave the shape
  // unchanged.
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
  // Returning early spares a rebuild when code sets the same value repeatedly.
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
  // A second call returns the existing system, so the picker below is not registered twice.
  if (auto* p = w.find_system<Physics3D>()) return *p;
  Physics3D& p = w.install(std::make_unique<Physics3D>(w));
  // Holds references to the system and the world, so it may be called only while both exist.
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

// Defined here because the unique_ptr needs the full Impl type to delete it, and the header only
// declares that type.
Physics3D::~Physics3D() = default;

void Physics3D::set_gravity(Vec3 g) {
  gravity_ = g;
  impl_->world.setGravity(to_bt(g));
  // The library passes new gravity only to bodies that are awake. This loop reaches the sleeping
  // ones as well and wakes them, so that they respond to the change.
  for (Body* b : impl_->bodies)
    if (b && b->def_.gravity) {
      b->state_->rb->setGravity(to_bt(g));
      b->state_->rb->activate(true);
    }
}

void Physics3D::set_layers_collide(int a, int b, bool collide) {
  assert(a >= 0 && a < 32 && b >= 0 && b < 32 && "layers are 0..31");
  // Both directions are written to keep the matrix symmetric: for layers 0 and 3, bit 3 of row 0
  // and bit 0 of row 3.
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
  // Out-of-range layers wrap here instead of asserting, so 35 reads as 3.
  return impl_->matrix[a & 31] & layer_bit(b & 31);
}

void Physics3D::on_physics_step(World& w, float step) {
  impl_->step_once(step);
}

}  // namespace eng
