/*
 * Keeps a hinge's settings and the Box2D revolute joint made from them. Enabling cleans the
 * settings and queues the hinge; the system's settle later calls join, which builds the joint or
 * asks to wait for a body. The setters change the settings and pass them to the joint if there is
 * one, while the readers settle a waiting hinge first. Angles are degrees outside and radians in
 * Box2D.
 */
#include <algorithm>

#include "engine/physics2d/internal.h"

namespace eng {

using namespace p2d;

namespace {

float or_zero(float v) {
  return std::isfinite(v) ? v : 0;
}

}  // namespace

Hinge2D::~Hinge2D() {
  if (joint_ && sys_) release();
}

void Hinge2D::on_enable() {
  sys_ = &Physics2D::install(world());
  def_.max_motor_torque = std::max(0.0f, or_zero(def_.max_motor_torque));
  def_.motor_speed = or_zero(def_.motor_speed);
  def_.lower_angle = or_zero(def_.lower_angle);
  def_.upper_angle = or_zero(def_.upper_angle);
  if (def_.lower_angle > def_.upper_angle) std::swap(def_.lower_angle, def_.upper_angle);
  sys_->impl_->pend(*this);
}

void Hinge2D::on_disable() {
  // The queue may still hold this hinge; settle skips entries whose flag is off.
  pending_ = false;
  release();
}

void Hinge2D::release() {
  if (!joint_) return;
  b2Joint* j = joint_;
  joint_ = nullptr;
  sys_->impl_->b2.DestroyJoint(j);
}

// True ends the wait, whether the hinge was joined, is on its way out or was given up; false makes
// settle queue it again for a later try.
bool Hinge2D::join() {
  if (!staying(*this) || joint_) return true;
  Physics2D::Impl& impl = *sys_->impl_;
  Body2D* self = nullptr;
  for (Body2D* b : node().get_all<Body2D>())
    if (b->simulated()) self = b;
  if (!self) {
    if (!node().get<Body2D>() && !warned_) {
      world().log().warn("physics2d: hinge on '{}' needs a Body2D on the same node", node().path());
      warned_ = true;
    }
    return false;  // waits for its body
  }
  // This body stands at the origin without rotation, which is why the empty Pose2 below serves as
  // its frame.
  b2Body* other = impl.scene_anchor;
  Node* other_node = nullptr;
  if (def_.connected) {
    Body2D* c = connected_.get();
    if (!c) {
      world().log().warn("physics2d: hinge on '{}' lost its connected body for good",
                         node().path());
      return true;
    }
    if (!c->simulated()) return false;
    other = c->body_;
    other_node = &c->node();
  }
  if (other == self->body_) {
    world().log().warn("physics2d: hinge on '{}' joins its body to itself; ignored", node().path());
    return true;
  }
  if (!anchored_) {
    // Fixed once, so a hinge that joins again (a body switched off and on)
    // keeps its anchors and its zero angle.
    Pose2 here = pose_of(self->node());
    Pose2 there = other_node ? pose_of(*other_node) : Pose2{};
    Vec2 world_anchor = Vec2(node().transform_point(Vec3(def_.anchor, 0)));
    Vec2 other_anchor = def_.connected_anchor;
    if (def_.auto_connected_anchor)
      other_anchor = world_anchor;
    else if (other_node)
      other_anchor = Vec2(other_node->transform_point(Vec3(def_.connected_anchor, 0)));
    local_this_ = from_b2(into_frame(here, world_anchor));
    local_other_ = from_b2(into_frame(there, other_anchor));
    // Box2D measures the joint angle as B minus A minus the reference. This body is B, so its
    // angle comes first here.
    reference_ = here.a - there.a;
    anchored_ = true;
  }
  b2RevoluteJointDef jd;
  jd.bodyA = other;
  jd.bodyB = self->body_;
  jd.localAnchorA = to_b2(local_other_);
  jd.localAnchorB = to_b2(local_this_);
  // Body angles accumulate whole turns; the zero must lie near where the
  // bodies stand now, or the limits would see a full turn.
  jd.referenceAngle = nearest_turn(reference_, self->body_->GetAngle() - other->GetAngle());
  jd.collideConnected = def_.collide_connected;
  jd.enableLimit = def_.limits;
  jd.lowerAngle = def_.lower_angle * to_radians;
  jd.upperAngle = def_.upper_angle * to_radians;
  jd.enableMotor = def_.motor;
  jd.motorSpeed = def_.motor_speed * to_radians;
  jd.maxMotorTorque = def_.max_motor_torque;
  // SayGoodbye finds the hinge through this pointer when Box2D destroys the joint along with a
  // body.
  jd.userData.pointer = reinterpret_cast<uintptr_t>(this);
  joint_ = impl.b2.CreateJoint(&jd);
  return true;
}

void Hinge2D::apply() {
  // Without a joint the change stays in def_, and join reads it from there.
  if (!joint_) return;
  auto* j = static_cast<b2RevoluteJoint*>(joint_);
  j->EnableMotor(def_.motor);
  j->SetMotorSpeed(def_.motor_speed * to_radians);
  j->SetMaxMotorTorque(def_.max_motor_torque);
  j->SetLimits(def_.lower_angle * to_radians, def_.upper_angle * to_radians);
  j->EnableLimit(def_.limits);
}

void Hinge2D::set_motor(bool on) {
  def_.motor = on;
  apply();
}

void Hinge2D::set_motor_speed(float degrees_per_second) {
  def_.motor_speed = or_zero(degrees_per_second);
  apply();
}

void Hinge2D::set_max_motor_torque(float newton_metres) {
  def_.max_motor_torque = std::max(0.0f, or_zero(newton_metres));
  apply();
}

void Hinge2D::set_limits(bool on) {
  def_.limits = on;
  apply();
}

void Hinge2D::set_limits(float lower, float upper) {
  // Cleaning comes before the comparison: 30 and NaN become 30 and 0, which are then swapped to 0
  // and 30.
  lower = or_zero(lower);
  upper = or_zero(upper);
  if (lower > upper) {
    world().log().warn("physics2d: hinge on '{}' got limits {} > {}; swapped", node().path(), lower,
                       upper);
    std::swap(lower, upper);
  }
  def_.lower_angle = lower;
  def_.upper_angle = upper;
  def_.limits = true;
  apply();
}

float Hinge2D::angle() {
  if (!joined()) return 0;
  return static_cast<b2RevoluteJoint*>(joint_)->GetJointAngle() * to_degrees;
}

float Hinge2D::speed() {
  if (!joined()) return 0;
  return static_cast<b2RevoluteJoint*>(joint_)->GetJointSpeed() * to_degrees;
}

bool Hinge2D::joined() {
  // A hinge enabled a moment ago gets its joint here, so angle and speed need not wait for the
  // next step.
  if (sys_ && pending_) sys_->impl_->settle();
  return joint_ != nullptr;
}

}  // namespace eng
