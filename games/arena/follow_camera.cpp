/*
 * Each physics step eases the node towards the followed position, then eases the offsets towards
 * the shared targets, so growth reaches the camera's position one step later.
 */
#include "games/arena/follow_camera.h"

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace arena {

FollowCamera::FollowCamera(Def d)
    : FollowedObject(d.FollowedObject),
      Xoffset(d.offset.x),
      Yoffset(d.offset.y),
      Zoffset(d.offset.z),
      Smoothness(d.smoothness),
      targets_(d.targets),
      target_rate_(d.target_rate) {}

void FollowCamera::on_start() {
  world().time().target_frame_rate = 60;
  // This discards any growth the shared targets still hold from an earlier camera.
  if (targets_) *targets_ = {.newxoffset = Xoffset, .newyoffset = Yoffset, .newzoffset = Zoffset};
}

void FollowCamera::on_physics_step(float step) {
  if (!following()) return;
  if (eng::Node* followed = FollowedObject.get()) {
    const eng::Vec3 p = followed->position();
    node().set_position(
        eng::lerp(node().position(), eng::Vec3(p.x + Xoffset, Yoffset, p.z + Zoffset), Smoothness));
  }
  // The height decides for both offsets, which grow() scales by the same factor.
  if (targets_ && Yoffset != targets_->newyoffset) {
    Yoffset = eng::lerp(Yoffset, targets_->newyoffset, target_rate_ * step);
    Zoffset = eng::lerp(Zoffset, targets_->newzoffset, target_rate_ * step);
  }
  after_follow(step);
}

}  // namespace arena
