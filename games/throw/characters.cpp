/*
 * Drives how the player and the opponents move, grab, carry, throw and fall out of a stage.
 * Contacts lead to `grab`, which calls the victim's `be_grabbed` and then the carrier's
 * `on_grabbed_one`; a released touch or the opponent's carry routine leads to `throw_load`.
 * Touching a node tagged "Arena" hands control back to whoever was thrown, while dropping below
 * the fall height runs `fall`. `Walk` and `HaveSomethingInTheHand` decide at each stage whether
 * steering, physics or a timed pose is in charge. Kill count, camera and store are shared through
 * the world, so a fall also updates places and growth.
 */
#include "games/throw/characters.h"

#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/core/state_fields.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/joystick.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/service.h"
#include "games/throw/feedback.h"
#include "games/throw/models.h"
#include "games/throw/pd_global.h"

namespace throw_arena {

namespace {

using eng::Node;
using eng::Vec3;
namespace keys = hub::keys;

constexpr float moving_speed = 0.2f;  // m/s: slower than this a character stands
constexpr double grab_pose_seconds = 1;
constexpr double lift_pose_seconds = 1;
// Together with `hands_free_seconds` this gives 0.2 + 1 = 1.2 s from the throw until the thrower
// may grab again.
constexpr double collider_back_seconds = 0.2;
constexpr double hands_free_seconds = 1;  // after the collider is back
constexpr float walk_style_min_seconds = 3, walk_style_max_seconds = 6;
constexpr float camera_growth = 1.05f;

// Accepts null, so the result of a `Ref` lookup can be passed without a check, as
// `EnemyBehaviour::fall` does.
bool tagged(const Node* n, std::string_view tag) {
  return n && n->tag() == tag;
}

}  // namespace

// ---- Character ------------------------------------------------------------------------

void Character::on_start() {
  // Without the model or its Animator the reference stays empty; `set_stat` then does nothing and
  // `stat` answers 0.
  if (Node* model = node().find("Chr_v001")) MyAnim = model->get<eng::Animator>();
  // The character comes in as a parameter, not a capture: a parameter is kept in the coroutine's
  // frame, while the lambda object is gone once this statement ends. The other inline routines
  // here follow the same pattern.
  start_routine("walk style", [](Character& self) -> eng::Routine {
    eng::Random& random = self.world().random();
    for (;;) {
      self.randomWalking = random.range(1, 3 + 1);
      co_await eng::wait_real(random.range(walk_style_min_seconds, walk_style_max_seconds));
    }
  }(*this));
}

void Character::state_fields(eng::StateFields& out) const {
  out.add("Walk", Walk);
  out.add("HaveSomethingInTheHand", HaveSomethingInTheHand);
  out.add("CurrentStat", stat());
  Node* load = CollectedSceneObject.get();
  out.add("CollectedSceneObject", load ? load->name() : std::string());
}

eng::Body* Character::body() const {
  return node().get<eng::Body>();
}

eng::Collider* Character::box() const {
  return node().get<eng::Collider>();
}

void Character::set_stat(int stat) {
  if (eng::Animator* a = MyAnim.get()) a->set_int("CurrentStat", stat);
}

int Character::stat() const {
  eng::Animator* a = MyAnim.get();
  return a ? a->get_int("CurrentStat") : 0;
}

std::string Character::avatar() const {
  Node* model = node().find("Chr_v001");
  auto* a = model ? model->get<Avatar>() : nullptr;
  return a ? a->name : std::string();
}

// Below 0.2 m/s the character stands. Otherwise the current style picks one of three consecutive
// states: style 3 gives `walking_1` + 2. The clamp keeps a style outside 1 to 3 from reaching an
// unrelated state.
void Character::show_free_stat(float speed) {
  if (speed < moving_speed)
    set_stat(standing);
  else
    set_stat(walking_1 + std::clamp(randomWalking, 1, 3) - 1);
}

void Character::PickedUpAnimationTrigger() {
  start_routine("lifted", [](Character& self) -> eng::Routine {
    self.set_stat(being_lifted);
    co_await eng::wait_real(lift_pose_seconds);
    self.set_stat(held_overhead);
  }(*this));
}

// The target comes from the x scale alone, so the character is taken to be scaled uniformly. From
// 1 it grows to 1.1, and a later credit takes it to 1.21.
void Character::Scale() {
  eng::tween::scale(node(), node().local_scale().x * growth, growth_seconds);
}

// Clears `Walk` first so that the victim's own movement code stops driving it, then takes it out
// of the simulation. With the collider off it makes no ground contact overhead, which would
// otherwise count as a landing.
void Character::be_grabbed(Character& carrier) {
  Walk = false;
  if (eng::Body* b = body()) b->set_type(eng::Body::Type::kinematic);
  if (eng::Collider* c = box()) c->set_enabled(false);
  node().set_parent(&carrier.node(), true);
  PickedUpAnimationTrigger();
}

// Checks nothing itself: the contact handlers must have made sure that this one is free and that
// neither has its hands full. `be_grabbed` has to come first, because the tweens below work in
// local space and `overhead` is measured from the carrier.
void Character::grab(Character& other) {
  other.be_grabbed(*this);
  CollectedSceneObject = &other.node();
  HaveSomethingInTheHand = true;
  set_stat(grabbing);
  on_grabbed_one();
  Node& load = other.node();
  eng::tween::move_local(load, overhead, lift_seconds);
  eng::tween::rotate_local(load, Vec3(0, 180, 0), turn_seconds);
  grab_stars(world(), load.position() + Vec3(0, 1, 0));
  play_sound(world(), "hit");
}

// The player may let go before the 0.8 s lift is over. A move tween still running would keep
// pulling the load towards a local position that means nothing once it has left its carrier.
void Character::throw_load() {
  if (Node* load = CollectedSceneObject.get()) eng::kill_tweens(*load);
  set_stat(throwing);
  start_routine("throw", throw_routine(CollectedSceneObject));
}

// Runs on the thrower, so `forward` is the thrower's heading. It takes a reference, not a pointer,
// because the load may disappear during the waits; the hands are freed even then.
eng::Routine Character::throw_routine(eng::Ref<Node> thrown) {
  if (Node* t = thrown.get()) {
    if (auto* b = t->get<eng::Body>()) {
      // Must precede the forces, which have no effect on a kinematic body.
      b->set_type(eng::Body::Type::dynamic);
      b->apply_force(node().forward() * throw_forward);
      b->apply_force({0, throw_up, 0});
    }
    t->set_parent(nullptr, true);
    throw_trail(*t);
    play_sound(world(), "whoosh");
  }
  co_await eng::wait_real(collider_back_seconds);
  // Looked up again, since the pointer from before the wait may no longer be valid.
  if (Node* t = thrown.get())
    if (auto* c = t->get<eng::Collider>()) c->set_enabled(true);
  co_await eng::wait_real(hands_free_seconds);
  // Until this point `on_frame` leaves the walk and stand states alone, so the throwing pose is
  // not overwritten.
  HaveSomethingInTheHand = false;
}

// ---- the player -------------------------------------------------------------------------

PDPlayerMovement* PDPlayerMovement::find(eng::World& w) {
  Node* n = w.find_with_tag("Player");
  return n ? n->get<PDPlayerMovement>() : nullptr;
}

void PDPlayerMovement::on_start() {
  Character::on_start();
  if (WCameraFollow* cam = WCameraFollow::find(world())) cam->FollowedObject = &node();
  rb = body();
  // A joystick given in the `Def` wins; the search by path is only a fallback.
  if (!joystick)
    if (Node* stick = world().find("Canvas/Joystick")) joystick = stick->get<eng::Joystick>();
  eng::store(world()).set_text(keys::OurPlayerAvatar, avatar());
}

void PDPlayerMovement::on_physics_step(float) {
  eng::Body* b = rb.get();
  // While carried or in flight the body keeps its own velocity; writing the stick's value here
  // would cancel the throw.
  if (!Walk || !b) return;
  const eng::Vec2 in = joystick ? joystick->value() : eng::Vec2(0);
  // The vertical speed is passed through so that gravity still acts. A stick at (0.6, 0.8) with
  // `Speed` 6 gives 3.6 m/s along x and 4.8 m/s along z.
  const Vec3 v(in.x * Speed, b->velocity().y, in.y * Speed);
  b->set_velocity(v);
  // The screen is "touched" while the stick is held: by a finger on it, or
  // on the desktop by the keys and the gamepad that drive it.
  auto* input = world().find_system<eng::Input>();
  const bool held = input && (input->screen_held() || input->move_axis() != eng::Vec2(0));
  // Turns the +Z axis towards the direction of travel: moving along +X gives atan2(6, 0), a
  // quarter turn about Y. With no horizontal speed the last heading is kept.
  if (held && (v.x != 0 || v.z != 0))
    node().set_rotation(glm::angleAxis(std::atan2(v.x, v.z), Vec3(0, 1, 0)));
}

void PDPlayerMovement::on_frame(float) {
  if (node().position().y < fall_height) {
    fall();
    return;
  }
  if (!HaveSomethingInTheHand && Walk) {
    const eng::Body* b = rb.get();
    // Only x and z count as walking speed, so vertical motion alone does not start the walk
    // animation.
    const Vec3 v = b ? b->velocity() : Vec3(0);
    show_free_stat(std::hypot(v.x, v.z));
  }
  auto* input = world().find_system<eng::Input>();
  if (HaveSomethingInTheHand && input && input->screen_released()) throw_load();
}

void PDPlayerMovement::on_contact_begin(const eng::Contact& c) {
  // Rolled before any filtering, so touching the ground also draws a new value. A roll of 1
  // refuses the grab below, 2 and 3 allow it.
  vulnerbale = world().random().range(1, 3 + 1);
  Node* other = c.other;
  if (!other) return;
  if (tagged(other, "Arena")) {
    Walk = true;  // landed (or still standing)
    return;
  }
  if (!tagged(other, "Target") || vulnerbale < 2 || HaveSomethingInTheHand || !free()) return;
  auto* enemy = other->get<EnemyBehaviour>();
  if (enemy && !enemy->HaveSomethingInTheHand) grab(*enemy);
}

void PDPlayerMovement::on_grabbed_one() {
  start_routine("grab", [](PDPlayerMovement& self) -> eng::Routine {
    co_await eng::wait_real(grab_pose_seconds);
    self.set_stat(walking_with_load);
  }(*this));
}

void PDPlayerMovement::CallShowAds() {
  if (hub::Service* service = hub::find_service(world()))
    service->CallShowAds();
  else
    world().log().warn("throw arena: no bridge on the camera; no interstitial after the fall");
}

// The growth factor goes into the camera's shared statics even when no camera is found; only
// `DoSize` needs the instance.
void PDPlayerMovement::Scale() {
  Character::Scale();
  WCameraFollow::statics(world()).grow(camera_growth);
  if (WCameraFollow* cam = WCameraFollow::find(world())) cam->DoSize();
  play_sound(world(), "coin");
}

void PDPlayerMovement::fall() {
  splash(world(), node().position());
  play_sound(world(), "lose");
  WCameraFollow* cam = WCameraFollow::find(world());
  Node* panel = cam ? cam->Continuebutton.get() : nullptr;
  if (panel) panel->set_active(true);
  node().set_active(false);
  // `isShowAds` limits the request to one per component, and without a continue panel none is
  // made.
  if (panel && panel->active() && !isShowAds) {
    CallShowAds();
    isShowAds = true;
  }
}

// ---- the opponents ------------------------------------------------------------------------

void EnemyBehaviour::on_start() {
  Character::on_start();
  agent = node().get<eng::NavAgent>();
  wander.begin(world(), node().position());
}

std::string EnemyBehaviour::name() const {
  Node* handler = node().find("NameHandler");
  auto* holder = handler ? handler->get<hub::GetThisName>() : nullptr;
  return holder ? holder->ThisName : std::string();
}

void EnemyBehaviour::on_frame(float) {
  if (node().position().y < fall_height) {
    fall();
    return;
  }
  if (Walk) behave();
  if (!HaveSomethingInTheHand && !IsInHand) {
    eng::NavAgent* a = agent.get();
    // Speed is read from the agent, because `on_physics_step` keeps zeroing the body's velocity
    // while the agent is in charge.
    show_free_stat(a ? glm::length(a->velocity()) : 0.0f);
  }
}

void EnemyBehaviour::on_physics_step(float) {
  // The agent places the node every frame; a speed the body gathered
  // meanwhile (gravity, pushes) would wait to fling it at the next throw.
  eng::NavAgent* a = agent.get();
  eng::Body* b = body();
  // `Walk` is false in flight, so the speed given by a throw survives until landing.
  if (Walk && a && a->on_mesh() && b && b->type() == eng::Body::Type::dynamic)
    b->set_velocity(Vec3(0));
}

void EnemyBehaviour::behave() {
  eng::NavAgent* a = agent.get();
  if (!a || !a->live()) return;
  if (isAware) {
    Node* chased = followThisSceneObject.get();
    if (chased && chased->active())
      arena::head_for(*a, chased->position());
    else
      isAware = false;
    // Also taken in the frame that gives up a chase; wandering resumes on the next one.
    return;
  }
  arena::wander_at(world(), *a, wander, node().position(), wanderSpeed, stalled_speed);
}

void EnemyBehaviour::on_contact_begin(const eng::Contact& c) {
  Node* other = c.other;
  if (!other) return;
  // `isjump` restricts this to the first touch after a throw; ordinary ground contacts while
  // walking must not reset the agent and body.
  if (tagged(other, "Arena") && isjump) land();
  if (!free() || HaveSomethingInTheHand) return;
  if (tagged(other, "Target")) {
    auto* enemy = other->get<EnemyBehaviour>();
    if (enemy && !enemy->HaveSomethingInTheHand) grab(*enemy);
  } else if (tagged(other, "Player")) {
    auto* player = other->get<PDPlayerMovement>();
    if (player && !player->HaveSomethingInTheHand) grab(*player);
  }
}

void EnemyBehaviour::land() {
  if (eng::NavAgent* a = agent.get()) a->set_enabled(true);
  isjump = false;
  IsInHand = false;
  Walk = true;
  // From here the agent moves it; what is left of the throw would only
  // fight the agent.
  if (eng::Body* b = body()) b->set_velocity(Vec3(0));
}

// The newest character noticed replaces the one being chased.
void EnemyBehaviour::on_trigger_enter(Node& other) {
  if (!tagged(&other, "Target") && !tagged(&other, "Player")) return;
  followThisSceneObject = &other;
  isAware = true;
  // Each notice ends on its own clock, whatever later notices do.
  start_routine("aware", [](EnemyBehaviour& self) -> eng::Routine {
    eng::Random& random = self.world().random();
    co_await eng::wait_real(random.range(aware_min_seconds, aware_max_seconds));
    // If a notice at 0 s drew 5 s, the chase ends at 5 s even when another at 3 s has changed the
    // target.
    self.isAware = false;
  }(*this));
}

void EnemyBehaviour::state_fields(eng::StateFields& out) const {
  Character::state_fields(out);
  out.add("isjump", isjump);
  out.add("IsInHand", IsInHand);
  out.add("isAware", isAware);
}

// The agent is switched off before the base class attaches the node to its carrier, since an
// active agent would go on placing it. `WhoShootedMe` is not cleared on landing, so a later fall
// still credits the last grabber.
void EnemyBehaviour::be_grabbed(Character& carrier) {
  isjump = true;
  if (eng::NavAgent* a = agent.get()) a->set_enabled(false);
  Character::be_grabbed(carrier);
  WhoShootedMe = &carrier.node();
  IsInHand = true;
}

void EnemyBehaviour::on_grabbed_one() {
  start_routine("carry", carry_routine());
}

// Counting the grab pose, the throw comes 4 to 7 s after the grab.
eng::Routine EnemyBehaviour::carry_routine() {
  co_await eng::wait_real(grab_pose_seconds);
  set_stat(walking_with_load);
  co_await eng::wait_real(world().random().range(carry_min_seconds, carry_max_seconds));
  throw_load();
}

void EnemyBehaviour::fall() {
  eng::World& w = world();
  // A reference into shared state: the increment below is what the next opponent to fall compares
  // against.
  int32_t& kills = PDGlobal::statics(w).KillsNumber;
  WCameraFollow* cam = WCameraFollow::find(w);
  const int32_t total = cam ? cam->PlayersAmount : 0;
  eng::Store& s = eng::store(w);
  // The places go by how many are left before this one counts.
  if (total == kills + 2) {
    s.set_text(keys::thirdplace, name());
    s.set_text(keys::ThirdPlaceAvatar, avatar());
  } else if (total == kills + 1) {
    s.set_text(keys::secondplace, name());
    s.set_text(keys::SecondPlaceAvatar, avatar());
  }
  ++kills;
  Node* by = WhoShootedMe.get();
  if (tagged(by, "Target")) {
    if (auto* thrower = by->get<EnemyBehaviour>()) thrower->Scale();
  } else {
    // The player's throw, or (with no grabber on record) nobody else's.
    PDPlayerMovement* player = by ? by->get<PDPlayerMovement>() : nullptr;
    // Reached when nobody ever grabbed this opponent or the grabber is gone: the camera's player
    // gets the credit and the level.
    if (!player && cam && cam->player()) player = cam->player()->get<PDPlayerMovement>();
    if (player) {
      player->Scale();
      s.set_int(keys::OurLevel, s.get_int(keys::OurLevel, 0) + 1);
    }
  }
  splash(w, node().position());
  play_sound(w, "slap");
  node().set_active(false);
}

}  // namespace throw_arena
