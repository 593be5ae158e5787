/*
 * Runs the fighters of a duel, from their clothes and kicks to the AI, the camera and the
 * controls. Presses from the screen, the keys and the AI all end in FighterController::Push, which
 * snaps the leg hinges into a pose and, with a foot on the ground, adds a force. GroundContact on
 * the lower leg keeps the InContact flag that Push reads. Fighters are recognised by "One" or
 * "Two" in their node's name and their parts by child order (body, upper leg, lower leg), so a
 * stage must keep to both.
 */
#include "games/jump/fighters.h"

#include <algorithm>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/views.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/keys.h"
#include "games/jump/feedback.h"
#include "games/jump/global.h"

namespace jump {

namespace {

using eng::Node;
namespace keys = hub::keys;

constexpr int ai_characters = 9;  // the AI dresses in one of the first nine
constexpr eng::Color dust{1, 0.98f, 0.92f, 0.9f};

bool named(const Node& n, const char* part) {
  return n.name().find(part) != std::string::npos;
}

// Drives `hinge` at `speed` to `degrees`, the one angle its limits leave it.
void set_pose(eng::Hinge2D* hinge, float speed, float degrees) {
  if (!hinge) return;
  hinge->set_motor_speed(speed);
  hinge->set_limits(degrees, degrees);
}

}  // namespace

bool on_ground(const eng::Contact& c) {
  return c.other && c.other->tag() == ground_tag;
}

bool player_one(const Node& fighter) {
  return named(fighter, "One");
}

bool player_two(const Node& fighter) {
  return named(fighter, "Two");
}

// ---- dressing ---------------------------------------------------------------------

CharacaterSelection* CharacaterSelection::find(eng::World& w) {
  return on_camera<CharacaterSelection>(w);
}

void ChangeCharacter::on_start() {
  eng::World& w = world();
  CharacaterSelection* looks = CharacaterSelection::find(w);
  if (!looks) {
    w.log().warn("jump duel: no CharacaterSelection on the camera; '{}' keeps its clothes",
                 node().name());
    return;
  }
  // The shortest of the three lists sets the limit, so one index fits them all. HeadBand is not
  // counted; wear() checks the index against each list itself.
  const int count =
      int(std::min({looks->UpBody.size(), looks->UpLeg.size(), looks->DownLeg.size()}));
  if (count == 0) return;
  eng::Store& store = eng::store(w);
  // A stored character outside the lists reads as the first.
  auto stored = [&](std::string_view key) {
    // Stored numbers start at 1 and indices at 0: with nine characters, 9 gives index 8 and 42
    // gives index 0.
    const int v = store.get_int(key, 1);
    return v >= 1 && v <= count ? v - 1 : 0;
  };
  // Stays -1 for a node that is neither fighter, or for player two in a mode other than 1 and 2;
  // the clothes are then left alone.
  int index = -1;
  if (player_one(node())) {
    index = stored(keys::CurrentPlayerOne);
  } else if (player_two(node())) {
    const int mode = store.get_int(keys::mode, 1);
    if (mode == 2) index = stored(keys::CurrentPlayerTwo);
    if (mode == 1) index = w.random().range(0, std::min(ai_characters, count));
  }
  if (index < 0) return;
  auto wear = [&](Node* part, const std::vector<eng::SpriteRef>& list) {
    if (auto* view = part ? part->get<eng::SpriteView>() : nullptr;
        view && size_t(index) < list.size())
      view->def.sprite = list[size_t(index)];
  };
  wear(node().child(0), looks->UpBody);
  wear(node().child(1), looks->UpLeg);
  wear(node().child(2), looks->DownLeg);
  wear(node().find("Body/Head/Band"), looks->HeadBand);
}

// ---- the kick -----------------------------------------------------------------------

FighterController* controller_of(const Node& fighter) {
  if (player_one(fighter)) return fighter.get<JYPlayerController>();
  if (player_two(fighter)) return fighter.get<PlayerTwoController>();
  return nullptr;
}

// Finds the hinges by child order and builds the lower leg's collider from the sprite it shows at
// this moment. Without a hinge the pointer stays null, which set_pose() accepts.
void FighterController::on_start() {
  Node* upper = node().child(1);
  Node* lower = node().child(2);
  UpperLegJoint = upper ? upper->get<eng::Hinge2D>() : nullptr;
  LowerLegJoint = lower ? lower->get<eng::Hinge2D>() : nullptr;
  auto* view = lower ? lower->get<eng::SpriteView>() : nullptr;
  if (view && view->def.sprite)
    lower->add<eng::Shape2D>(eng::Shape2D::from_sprite(*view->def.sprite, def_.leg_collider));
  else
    world().log().warn("jump duel: '{}' has no lower leg to stand on", node().name());
}

// Sets the pose, waits, then folds the legs back to 0. In the air the pose and the sound still
// come, but neither force nor dust.
void FighterController::Push() {
  if (!Global::statics(world()).GameStart) return;
  // The lambda captures nothing and takes the controller as a parameter: parameters are kept in
  // the coroutine's frame, while captures would be gone with the lambda after this statement.
  start_routine("Jump", [](FighterController& self) -> eng::Routine {
    const Pose pose = self.kick_pose();
    set_pose(self.UpperLegJoint.get(), kick_speed, pose.upper);
    set_pose(self.LowerLegJoint.get(), kick_speed, pose.lower);
    Node* leg = self.node().child(2);
    if (auto* body = leg ? leg->get<eng::Body2D>() : nullptr; body && self.InContact) {
      body->add_force(pose.force);
      dust_puff(self.world(), leg->position() - eng::Vec3(0, 0.35f, 0), dust);
    }
    sound(self.world(), "whoosh", 0.7f);
    // Real time, so slow motion does not stretch the kick.
    co_await eng::wait_real(kick_seconds);
    // The hinges live as long as the fighter, and this routine no longer.
    set_pose(self.UpperLegJoint.get(), fold_speed, 0);
    set_pose(self.LowerLegJoint.get(), fold_speed, 0);
  }(*this));
}

// ---- ground contact -----------------------------------------------------------------

namespace {
FighterController* controller_above(const Node& n) {
  const Node* fighter = n.parent();
  return fighter ? controller_of(*fighter) : nullptr;
}
}  // namespace

// Only the beginning of a contact counts as a landing; on_contact_stay sets the flag without
// calling landed().
void GroundContact::on_contact_begin(const eng::Contact& c) {
  if (!on_ground(c)) return;
  if (FighterController* f = controller_above(node())) f->InContact = true;
  landed();
}

void GroundContact::on_contact_stay(const eng::Contact& c) {
  if (!on_ground(c)) return;
  // Repairs the flag when the foot touches two pieces of ground and leaves one: the end of that
  // contact clears it, and the other contact sets it again.
  if (FighterController* f = controller_above(node())) f->InContact = true;
}

void GroundContact::on_contact_end(const eng::Contact& c) {
  if (!on_ground(c)) return;
  if (FighterController* f = controller_above(node())) f->InContact = false;
}

// On player two's leg in mode 1 this component puts an AiController in its place and removes
// itself. Elsewhere it stays.
void CreatePollygonCollider::on_start() {
  const Node* fighter = node().parent();
  if (!fighter || !player_two(*fighter)) return;
  if (eng::store(world()).get_int(keys::mode, 1) != 1) return;
  node().add<AiController>();
  set_enabled(false);
  destroy();
}

// The delay is drawn here, once per call, and handed to the routine. The controller is looked up
// only after the wait, and Push() checks the round then, so a press that comes due after the
// decision does nothing.
void AiController::JumpRandomly() {
  const float delay = world().random().range(0.0f, max_delay);
  start_routine("JumpRandomly", [](AiController& self, float delay) -> eng::Routine {
    co_await eng::wait_real(delay);
    if (FighterController* f = controller_above(self.node())) f->Push();
  }(*this, delay));
}

// ---- camera -------------------------------------------------------------------------

CameraFollow* CameraFollow::find(eng::World& w) {
  return on_camera<CameraFollow>(w);
}

void CameraFollow::on_start() {
  world().time().target_frame_rate = 60;
  Xoffset = 0;
  // Keeps the height difference found at the start, so the followed object must already be in its
  // place.
  if (Node* f = FollowedObject.get()) Yoffset = node().position().y - f->position().y;
}

void CameraFollow::on_physics_step(float step) {
  if (Node* f = FollowedObject.get()) {
    const eng::Vec3 at = f->position();
    const eng::Vec3 target(at.x + Xoffset, at.y + Yoffset, -10);
    node().set_position(eng::lerp(node().position(), target, FollowSmoothness));
  }
  auto* cam = node().get<eng::Camera>();
  if (!cam) return;
  const float aspect = world().screen().aspect();
  // Wide screens keep CameraSize; narrower ones scale it up to hold the width. With a reference of
  // 16:9, a 720 by 1280 screen gives a factor of about 3.16. The 0.01 prevents a division by zero.
  const float size = CameraSize * std::max(1.0f, reference_aspect / std::max(aspect, 0.01f));
  if (cam->def.ortho_size != size)
    cam->def.ortho_size = eng::lerp(cam->def.ortho_size, size, 10 * step);
}

void FightCentre::on_start() {
  // Sets the centre before the first physics step, so that followers do not start from a stale
  // place.
  follow();
}

void FightCentre::on_physics_step(float) {
  follow();
}

// Takes the mean position of the bodies that still exist. With none left the node stays where it
// is.
void FightCentre::follow() {
  eng::Vec3 sum(0);
  int n = 0;
  for (const auto& b : bodies)
    if (Node* body = b.get()) {
      sum += body->position();
      ++n;
    }
  if (n) node().set_position({sum.x / float(n), sum.y / float(n), 0});
}

// ---- buttons ------------------------------------------------------------------------

void JumpPad::press() {
  // Keys and pointer both pass through here, so a pad that is not live blocks both.
  if (!live()) return;
  if (FighterController* f = fighter.get()) f->Push();
}

void JumpPad::on_pointer_down(eng::PointerEvent&) {
  press();
}

void FighterKeys::on_frame(float) {
  auto* in = world().find_system<eng::Input>();
  if (!in) return;
  using eng::Key;
  using eng::PadButton;
  // One pad is shared by its shoulders; with a second pad, the first pad's
  // A is player one's and any of the second pad's buttons player two's.
  auto second_pad = [&] {
    return in->pad_pressed(PadButton::a, 1) || in->pad_pressed(PadButton::left_shoulder, 1) ||
           in->pad_pressed(PadButton::right_shoulder, 1);
  };
  if (JumpPad* two = player_two.get();
      two && (in->key_pressed(Key::a) || in->key_pressed(Key::left_shift) ||
              in->pad_pressed(PadButton::left_shoulder, 0) || second_pad()))
    two->press();
  // Player two's press does not end the function, so both fighters can jump in the same frame.
  JumpPad* one = player_one.get();
  if (!one) return;
  bool pressed = in->key_pressed(Key::l) || in->key_pressed(Key::right_shift) ||
                 in->pad_pressed(PadButton::right_shoulder, 0) || in->pad_pressed(PadButton::a, 0);
  // Alone against the AI, the usual tap keys jump too.
  const bool alone = !player_two || !player_two->live();
  if (alone) pressed = pressed || in->tap_pressed();
  if (pressed) one->press();
}

}  // namespace jump
