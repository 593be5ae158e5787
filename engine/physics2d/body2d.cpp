/*
 * Ties a node to a Box2D body, carrying moves both ways. The settings in `def_` outlast the body,
 * which exists from on_enable until release, so most methods first ask whether `body_` is set.
 * pull_node takes a move made by code into the body before a step, and push_node writes the
 * simulated pose back; both use `seen_` to tell the two kinds of move apart. Calls that depend on
 * mass run settle() first, so that waiting shapes are counted.
 */
#include <algorithm>

#include "engine/physics2d/internal.h"

namespace eng {

using namespace p2d;

namespace {

b2BodyType to_b2(Body2D::Kind k) {
  switch (k) {
    case Body2D::Kind::dynamic:
      return b2_dynamicBody;
    case Body2D::Kind::kinematic:
      return b2_kinematicBody;
    case Body2D::Kind::fixed:
      return b2_staticBody;
  }
  // Reached only by a value outside the enum; the switch has no default.
  return b2_dynamicBody;
}

// NaN, infinities and negative numbers become 0.
float non_negative(float v) {
  return std::isfinite(v) && v > 0 ? v : 0;
}

// Every live shape whose nearest body from now on is `body`: those on its
// node and below it, down to nodes that have a body of their own.
void collect_shapes(Node& n, const Body2D& body, std::vector<Shape2D*>& out) {
  // The starting node is not tested, since its body is the one the shapes are gathered for.
  if (&n != &body.node()) {
    // A body that is not simulated does not stop the walk, so shapes under it still go to `body`.
    for (Body2D* other : n.get_all<Body2D>())
      if (other->simulated()) return;
  }
  for (Shape2D* s : n.get_all<Shape2D>())
    if (s->live()) out.push_back(s);
  for (size_t i = 0; i < n.child_count(); ++i) collect_shapes(*n.child(i), body, out);
}

}  // namespace

Body2D::~Body2D() {
  if (body_) release();
}

// Builds the body from `def_`, then claims the shapes below it. Settings that are not finite are
// replaced one by one, so a bad value does not spoil the others: gravity scale falls back to 1,
// the rest to 0.
void Body2D::on_enable() {
  sys_ = &Physics2D::install(world());
  Physics2D::Impl& impl = *sys_->impl_;
  Pose2 pose = pose_of(node());
  if (!std::isfinite(pose.p.x) || !std::isfinite(pose.p.y) || !std::isfinite(pose.a)) {
    world().log().warn("physics2d: body '{}' starts at a position that is not finite; made at 0",
                       node().path());
    pose = {};
  }
  b2BodyDef bd;
  bd.type = to_b2(def_.kind);
  bd.position = pose.p;
  bd.angle = pose.a;
  bd.linearVelocity = finite(def_.velocity) ? to_b2(def_.velocity) : b2Vec2(0, 0);
  bd.angularVelocity =
      std::isfinite(def_.angular_velocity) ? def_.angular_velocity * to_radians : 0;
  bd.linearDamping = non_negative(def_.linear_drag);
  bd.angularDamping = non_negative(def_.angular_drag);
  bd.gravityScale = std::isfinite(def_.gravity_scale) ? def_.gravity_scale : 1;
  bd.fixedRotation = def_.fixed_rotation;
  bd.bullet = def_.continuous;
  // Leads from a Box2D body back to this component, so the component must stay at its address
  // while the body exists.
  bd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  body_ = impl.b2.CreateBody(&bd);
  Vec3 p = node().position();
  // Notes the starting pose, so the first pull_node does not take it for a move by code.
  seen_.note(p, node().rotation());
  following_ = false;
  impl.add_body(*this);

  // Shapes below that gave form to a body further up, or stood fixed in the
  // scene, move over to this one.
  std::vector<Shape2D*> shapes;
  collect_shapes(node(), *this, shapes);
  for (Shape2D* s : shapes) {
    // Shapes that already belong here keep their fixtures; the others must leave their old body
    // before they wait for this one.
    if (s->body_ == this) continue;
    s->detach();
    impl.pend(*s);
  }
}

void Body2D::on_disable() {
  if (body_) release();
}

// Takes the body apart in a fixed order: the members are emptied first, Box2D's body is destroyed
// next, and the shapes are sorted out last.
void Body2D::release() {
  Physics2D::Impl& impl = *sys_->impl_;
  // The loop below works on a local list, so `shapes_` is already empty while Box2D and the shapes
  // are being dealt with.
  auto shapes = std::move(shapes_);
  shapes_.clear();
  // Box2D takes the fixtures, contacts (their ends land in our events) and
  // joints (SayGoodbye) with the body.
  b2Body* gone = body_;
  // Cleared before DestroyBody, so callbacks made during the destruction find a component without
  // a body.
  body_ = nullptr;
  impl.remove_body(*this);
  impl.b2.DestroyBody(gone);
  for (Shape2D* s : shapes) {
    // The fixtures died with the body, so their pointers are dropped and not destroyed again.
    s->fixtures_.clear();
    s->body_ = nullptr;
    // A shape left behind on a live node gives form to what is above it now.
    if (staying(*s)) impl.pend(*s);
  }
  // Last, as hooks may free this very component.
  impl.deliver();
}

// Scales the mass given by the shapes to the one asked for, keeping the centre. Box2D states
// inertia about the body's origin, so the part due to the centre's offset is taken off, the rest
// scaled, and the offset part added for the new mass. With 2 kg, inertia 5 and a centre 1 m away,
// 3 remains; asking for 4 kg gives 6 + 4 = 10.
void Body2D::apply_mass() {
  if (!body_ || def_.kind != Kind::dynamic) return;
  // Starts again from the shapes' densities, so an earlier override is not scaled twice.
  body_->ResetMassData();
  // Zero means that the shapes' own mass stands.
  if (def_.mass <= 0) return;
  b2MassData md;
  body_->GetMassData(&md);
  float c2 = b2Dot(md.center, md.center);
  float turning = md.I - md.mass * c2;  // about the centre of mass
  float k = md.mass > 0 ? def_.mass / md.mass : 0;
  md.mass = def_.mass;
  float scaled = turning * k;
  // Box2D refuses a non-positive turning inertia on a body that may turn.
  md.I = scaled > 1e-9f ? scaled + md.mass * c2 : 0;
  body_->SetMassData(&md);
}

void Body2D::pull_node(float step) {
  // The last step's velocity was there only to reach the node, so the body's own velocity comes
  // back before anything else is decided.
  if (following_) {
    following_ = false;
    body_->SetLinearVelocity(to_b2(kept_velocity_));
    body_->SetAngularVelocity(kept_angular_velocity_);
  }
  Vec3 p = node().position();
  Quat q = node().rotation();
  if (!seen_.moved(p, q)) return;
  float a = z_angle(q);
  if (!finite(p) || !std::isfinite(a)) {
    world().log().warn("physics2d: node '{}' moved to a position that is not finite; body kept",
                       node().path());
    return;
  }
  // Box2D's angle counts whole turns and a rotation does not, so the node's angle is matched to
  // the body's first. A plain difference from 350 to 10 degrees would read as 340 degrees
  // backwards.
  float angle = nearest_turn(a, body_->GetAngle());
  if (def_.kind == Kind::kinematic) {
    // Travel there during this step, so whatever is in the way is pushed.
    kept_velocity_ = from_b2(body_->GetLinearVelocity());
    kept_angular_velocity_ = body_->GetAngularVelocity();
    b2Vec2 delta = b2Vec2(p.x, p.y) - body_->GetPosition();
    // Distance over time: half a metre in a step of 1/50 s needs 25 m/s. `step` must not be zero.
    body_->SetLinearVelocity((1.0f / step) * delta);
    body_->SetAngularVelocity((angle - body_->GetAngle()) / step);
    following_ = true;
    return;
  }
  body_->SetTransform(b2Vec2(p.x, p.y), angle);
  // SetTransform does not wake a body, so a sleeping one would hang where it was put.
  if (def_.kind == Kind::dynamic) body_->SetAwake(true);
}

void Body2D::push_node() {
  // Simulation does not move a fixed or sleeping body, so its node is left alone.
  if (def_.kind == Kind::fixed || !body_->IsAwake()) return;
  const b2Vec2& p = body_->GetPosition();
  Node& n = node();
  // Depth is not simulated, so the node keeps its own z. Its rotation is replaced by a turn about
  // z alone.
  float z = n.position().z;
  n.set_position(Vec3(p.x, p.y, z));
  n.set_rotation(glm::angleAxis(body_->GetAngle(), Vec3(0, 0, 1)));
  // What the node reads back, so the next step can tell a move by code.
  seen_.note(n.position(), n.rotation());
}

void Body2D::set_kind(Kind k) {
  def_.kind = k;
  if (!body_) return;
  body_->SetType(to_b2(k));
  // Box2D recomputes the mass from the shapes when the type changes, so the wanted mass has to be
  // applied again.
  apply_mass();
}

// Without a body this is the setting, where 0 stands for the shapes' own mass; with one it is the
// real mass.
float Body2D::mass() const {
  if (!body_) return def_.mass;
  sys_->impl_->settle();
  return body_->GetMass();
}

void Body2D::set_mass(float kg) {
  def_.mass = non_negative(kg);
  if (!body_) return;
  sys_->impl_->settle();
  apply_mass();
}

void Body2D::set_gravity_scale(float scale) {
  // A bad scale is ignored and the old one stays, unlike drag, where a bad value becomes 0.
  if (!std::isfinite(scale)) return;
  def_.gravity_scale = scale;
  if (body_) body_->SetGravityScale(scale);
}

void Body2D::set_drag(float linear, float angular) {
  def_.linear_drag = non_negative(linear);
  def_.angular_drag = non_negative(angular);
  if (!body_) return;
  body_->SetLinearDamping(def_.linear_drag);
  body_->SetAngularDamping(def_.angular_drag);
}

Vec2 Body2D::velocity() const {
  return body_ ? from_b2(body_->GetLinearVelocity()) : Vec2(0);
}

void Body2D::set_velocity(Vec2 v) {
  if (!body_ || !finite(v)) return;
  body_->SetLinearVelocity(to_b2(v));
  // While the body travels to its node, the new velocity must also replace the kept one, or the
  // next pull_node would bring the old one back.
  if (following_) kept_velocity_ = v;
}

float Body2D::angular_velocity() const {
  return body_ ? body_->GetAngularVelocity() * to_degrees : 0;
}

void Body2D::set_angular_velocity(float degrees_per_second) {
  if (!body_ || !std::isfinite(degrees_per_second)) return;
  body_->SetAngularVelocity(degrees_per_second * to_radians);
  if (following_) kept_angular_velocity_ = degrees_per_second * to_radians;
}

void Body2D::add_force(Vec2 f) {
  if (!body_ || !finite(f)) return;
  // Shapes still waiting would change the mass and its centre, and with them what the force does.
  sys_->impl_->settle();
  body_->ApplyForceToCenter(to_b2(f), true);
}

void Body2D::add_force_at(Vec2 f, Vec2 point) {
  if (!body_ || !finite(f) || !finite(point)) return;
  sys_->impl_->settle();
  // The point is in world coordinates; away from the centre of mass the force also turns the body.
  // The last argument wakes it.
  body_->ApplyForce(to_b2(f), to_b2(point), true);
}

void Body2D::add_impulse(Vec2 j) {
  if (!body_ || !finite(j)) return;
  sys_->impl_->settle();
  // An impulse changes the velocity at once, while a force acts over the coming step.
  body_->ApplyLinearImpulseToCenter(to_b2(j), true);
}

void Body2D::add_impulse_at(Vec2 j, Vec2 point) {
  if (!body_ || !finite(j) || !finite(point)) return;
  sys_->impl_->settle();
  body_->ApplyLinearImpulse(to_b2(j), to_b2(point), true);
}

void Body2D::add_torque(float t) {
  if (!body_ || !std::isfinite(t)) return;
  sys_->impl_->settle();
  body_->ApplyTorque(t, true);
}

Vec2 Body2D::position() const {
  return body_ ? from_b2(body_->GetPosition()) : Vec2(node().position());
}

float Body2D::angle() const {
  // With a body the angle can pass 360 degrees, since Box2D counts turns on.
  return (body_ ? body_->GetAngle() : z_angle(node().rotation())) * to_degrees;
}

Vec2 Body2D::center_of_mass() const {
  if (!body_) return Vec2(node().position());
  sys_->impl_->settle();
  return from_b2(body_->GetWorldCenter());
}

bool Body2D::awake() const {
  return body_ && body_->IsAwake();
}

void Body2D::wake() {
  if (body_) body_->SetAwake(true);
}

}  // namespace eng
