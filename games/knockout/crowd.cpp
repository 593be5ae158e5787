/*
 * Runs the crowds: leaders steer, loose followers join the leader who touches them, and a larger
 * crowd knocks out the leader of a smaller one. ControlScript's NextSlot is both the crowd's size
 * and the index of the next free place in the formation, so a follower joins by taking a place,
 * which raises the count. After that it glides after its leader at that offset. Followers are not
 * listed anywhere; KillEvent finds a crowd by comparing colours, so each leader needs a colour of
 * its own. The round's shared statics switch play on and off and carry the camera's targets.
 */
#include "games/knockout/crowd.h"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/knockout/round.h"
#include "games/knockout/sound.h"

namespace knockout {

namespace {

using eng::Node;
using eng::Vec2;
using eng::Vec3;

constexpr float grow_factor = 1.2f;
constexpr float grow_seconds = 0.6f;
constexpr float follow_rate = 10;  // blend weight per second towards the place
// Below this horizontal speed the player does not turn to face its velocity.
constexpr float facing_speed = 0.05f;
// The growth notice.
constexpr float notice_up = 1.1f, notice_down = 0.9f;
constexpr float notice_in_seconds = 0.2f, notice_out_seconds = 0.5f;
constexpr float notice_hold_seconds = 2;

bool playing(eng::World& w) {
  return statics(w).gamestart;
}

ControlScript* leader_of(Node* n) {
  return n ? n->get<ControlScript>() : nullptr;
}

// Replaces the whole rotation, so any tilt the node had is lost.
void set_heading(Node& n, float degrees) {
  n.set_rotation(glm::angleAxis(glm::radians(degrees), Vec3(0, 1, 0)));
}

}  // namespace

// The test is for equality, so callers must ask after each single follower; a jump from 39 to 41
// would miss the growth. Past 200 there is none.
bool growth_size(int32_t crowd) {
  return crowd == 40 || crowd == 80 || crowd == 120 || crowd == 160 || crowd == 200;
}

// Counts places handed out, so followers who overflowed and vanished are still in it.
int32_t crowd_size(const Node* leader) {
  auto* c = leader ? leader->get<ControlScript>() : nullptr;
  return c ? c->NextSlot : 0;
}

// Degrees about the vertical axis, as set_heading takes them: +z gives 0, +x gives 90 and -x gives
// -90. The height is ignored, and a direction with no horizontal part gives 0.
float heading_of(Vec3 d) {
  return glm::degrees(std::atan2(d.x, d.z));
}

// ---- ControlScript ---------------------------------------------------------------

bool ControlScript::is_player() const {
  return node().tag() == "Player";
}

Node* ControlScript::trigger_child() const {
  return node().child(0);
}

// The colour that marks this leader's crowd; followers copy it when taken. White stands in when
// there is no body or skin.
eng::Color ControlScript::texture() const {
  Node* body = trigger_child();
  Node* skin = body ? body->find("Skin") : nullptr;
  auto* view = skin ? skin->get<eng::ShapeView>() : nullptr;
  return view ? view->def.color : eng::Color{1, 1, 1, 1};
}

// Keeps the target size apart from the child's present scale. A second growth within the 0.6 s
// tween then builds on the full earlier size, 1 to 1.2 to 1.44, and not on a half-grown one.
// Another child starts afresh from its own scale. For bots it ends there; the camera, notice and
// sound belong to the player.
void ControlScript::grow(Node& child) {
  if (growing_.get() != &child) {
    growing_ = &child;
    grown_to_ = child.local_scale();
  }
  grown_to_ *= grow_factor;
  eng::tween::scale(child, grown_to_, grow_seconds);
  if (!is_player()) return;
  statics(world()).camera.grow(LCameraFollow::growth_factor);
  if (LCameraFollow* cam = LCameraFollow::find(world())) cam->DoSize();
  play_sound(world(), "coin");
}

// Hands out the next place and counts the follower even when there is no room. The crowd cap
// applies only to joining, while the end of the offset list binds takeovers too. An overflowing
// follower gets a random place from the overflow range, cut to the list's length: with 10 offsets,
// last is at most 9. An empty list gives the leader's own spot.
Vec2 ControlScript::take_place(bool join, bool& overflow) {
  const size_t n = PlayerOffsetList.size();
  overflow = (join && NextSlot > crowd_cap) || NextSlot < 0 || size_t(NextSlot) >= n;
  Vec2 place(0);
  if (!overflow) {
    place = PlayerOffsetList[size_t(NextSlot)];
  } else if (n > 0) {
    const int last = std::min(overflow_last, int(n) - 1);
    const int first = std::min(overflow_first, last);
    place = PlayerOffsetList[size_t(world().random().range(first, last + 1))];
  }
  ++NextSlot;
  return place;
}

void ControlScript::on_start() {
  rb = node().get<eng::Body>();
}

void ControlScript::on_physics_step(float) {
  eng::Body* body = rb.get();
  if (!is_player() || !body || !playing(world())) return;
  const Vec2 in = joystick ? joystick->value() : Vec2(0);
  // The vertical speed is passed through, so steering does not cancel a fall. The stick's y drives
  // world z.
  body->set_velocity({in.x * Speed, body->velocity().y, in.y * Speed});
}

void ControlScript::on_frame(float) {
  eng::Body* body = rb.get();
  auto* input = world().find_system<eng::Input>();
  if (!is_player() || !body || !input) return;
  // Keys and the pad stand in for the touch screen, as they do for the joystick.
  const bool touched = input->screen_held() || glm::length(input->move_axis()) > 0;
  const Vec3 v = body->velocity();
  // Faces the way the body really moves, not the way the stick points. Requiring input keeps a
  // shove from turning an idle player.
  if (touched && glm::length(Vec2(v.x, v.z)) > facing_speed) set_heading(node(), heading_of(v));
}

// ---- FSAiBehaviour ---------------------------------------------------------------

void FSAiBehaviour::on_start() {
  agent = node().get<eng::NavAgent>();
  wander.begin(world(), node().position());
  noted_crowd = crowd_size(&node());
}

void FSAiBehaviour::on_frame(float) {
  eng::NavAgent* a = agent.get();
  if (!a || !playing(world())) return;
  // Runs before the crowd check, so a follower taken since the last frame ends the chase from the
  // next frame on.
  arena::chase_or_wander(world(), *a, wander, tracking, trackedPoint, node().position(),
                         wanderSpeed, stalled_speed);
  // A grown crowd ends the chase (the follower was taken).
  if (const int32_t crowd = crowd_size(&node()); crowd > noted_crowd) {
    tracking = false;
    noted_crowd = crowd;
  }
}

// Fixes on the first follower to enter and remembers where it stood at that moment; others are
// ignored until the chase ends.
void FSAiBehaviour::on_trigger_enter(Node& other) {
  if (tracking || other.tag() != "MiniBot") return;
  tracking = true;
  trackedPoint = other.position();
}

void FSAiBehaviour::on_contact_begin(const eng::Contact&) {
  wander.renew(world(), node().position());
}

// ---- followers ---------------------------------------------------------------------

void FollowTheCollidedPlayer::on_start() {
  Myrend = node().get<eng::ShapeView>();
  box = node().get<eng::Collider>();
  start_routine("hop", hop());
}

eng::Color FollowTheCollidedPlayer::texture() const {
  const eng::ShapeView* view = Myrend.get();
  return view ? view->def.color : eng::Color{1, 1, 1, 1};
}

// Moves the height alone and reads x and z afresh at each tween step, because on_physics_step
// shifts them at the same time; that method in turn leaves the height alone. The random first wait
// keeps followers from hopping in unison.
eng::Routine FollowTheCollidedPlayer::hop() {
  Node& self = node();
  auto move_to = [&self](float height, float seconds) {
    eng::tween::tween_float(self, self.position().y, height, seconds,
                            [&self](float y) {
                              const Vec3 p = self.position();
                              self.set_position({p.x, y, p.z});
                            },
                            {.real_time = true});
  };
  co_await eng::wait_real(world().random().range(first_wait_min, first_wait_max));
  for (;;) {
    move_to(hop_height, up_seconds);
    co_await eng::wait_real(up_seconds);
    move_to(rest_height, down_seconds);
    co_await eng::wait_real(rest_seconds);
  }
}

void FollowTheCollidedPlayer::on_trigger_enter(Node& other) {
  Node* leader = other.parent();
  if (!leader || (leader->tag() != "Player" && leader->tag() != "AI")) return;
  join(*leader, other);
}

void FollowTheCollidedPlayer::join(Node& leader, Node& touching) {
  ControlScript* p = leader_of(&leader);
  if (!p) return;
  target = &leader;
  // eliminate_player is one way to get here: it switches colliders back on even for followers who
  // keep their crowd.
  if (follow) {
    // Already in a crowd: it trails its new leader at its old place, in its
    // old colour, counted in no crowd.
    if (eng::Collider* c = box.get()) c->set_enabled(false);
    return;
  }
  take(*p, true);
  // Must come after take, which raises NextSlot: the follower who finds it at 39 makes it 40 and
  // sets off the growth.
  if (growth_size(p->NextSlot)) p->grow(touching);
  if (p->is_player()) play_sound(world(), "click", 0.35f);
}

// Takeover after a knockout: no crowd cap and no click, and any growth is left to the caller.
void FollowTheCollidedPlayer::pass_to(ControlScript& winner) {
  target = &winner.node();
  take(winner, false);
}

// An overflowing follower is still recoloured and trails along until it vanishes; the running
// check keeps a second takeover from restarting that countdown. The new colour is what later
// assigns it to this crowd, and the collider goes off so that no other leader can pick it up by
// touch.
void FollowTheCollidedPlayer::take(ControlScript& leader, bool joining) {
  bool overflow = false;
  CurrentOffset = leader.take_place(joining, overflow);
  if (overflow && !routine_running("vanish"))
    start_routine("vanish", [](FollowTheCollidedPlayer& self) -> eng::Routine {
      co_await eng::wait_real(vanish_seconds);
      self.node().destroy();
    }(*this));
  if (eng::ShapeView* view = Myrend.get()) view->def.color = leader.texture();
  follow = true;
  if (eng::Collider* c = box.get()) c->set_enabled(false);
}

void FollowTheCollidedPlayer::on_physics_step(float step) {
  Node* leader = target.get();
  if (!follow || !leader) return;
  const Vec3 at = node().position();
  const Vec3 lead = leader->position();
  const Vec3 place(lead.x + CurrentOffset.x, at.y, lead.z + CurrentOffset.y);
  // Covers a share of the distance left, a fifth of it at a step of 0.02. The clamp makes a step
  // over 0.1 s land on the place instead of overshooting. The offset lies along the world axes, so
  // the formation does not turn with its leader.
  node().set_position(eng::lerp(at, place, std::clamp(follow_rate * step, 0.0f, 1.0f)));
}

// ---- eliminations ------------------------------------------------------------------

void KillEvent::on_trigger_enter(Node& other) {
  // This node's parent is judged only as the winner, the parent of the entering node only as the
  // loser. When the smaller side's own KillEvent fires, it therefore does nothing.
  FSStatics& s = statics(world());
  if (s.timer > round_seconds - 1) return;
  Node* loser_root = other.parent();
  Node* winner_root = node().parent();
  if (!loser_root || !winner_root || loser_root == winner_root) return;
  ControlScript* winner = leader_of(winner_root);
  ControlScript* loser = leader_of(loser_root);
  if (!winner || !loser || winner->out || loser->out) return;
  // A tie knocks out nobody: 12 against 12 passes, 12 against 11 ends the smaller.
  if (loser->NextSlot >= winner->NextSlot) return;
  if (loser_root->tag() == "AI")
    eliminate_bot(*winner, *loser, other);
  else if (loser_root->tag() == "Player")
    eliminate_player(*loser, other);
}

// Marks the loser out first, so that further touches are ignored, and reads its colour before any
// follower changes hands. pass_to recolours each follower and raises the winner's count.
void KillEvent::eliminate_bot(ControlScript& winner, ControlScript& loser, Node& entering) {
  loser.out = true;
  const eng::Color theirs = loser.texture();
  const bool player = winner.is_player();
  for (Node* n : world().find_all_with_tag("MiniBot")) {
    auto* f = n->get<FollowTheCollidedPlayer>();
    if (!f || n->destroying() || f->texture() != theirs) continue;
    f->pass_to(winner);
    // A bot does not grow on what it takes over; the player does.
    if (player && growth_size(winner.NextSlot)) winner.grow(node());
  }
  ++statics(world()).elimination;
  explode(entering.position(), node().rotation());
  loser.NextSlot = 0;
  loser.node().destroy();
  play_sound(world(), "hit");
}

// Unlike a bot's, the player's crowd is let go instead of passed to the winner, and the node is
// switched off, not destroyed. Clearing gamestart halts steering and the bots' chase.
void KillEvent::eliminate_player(ControlScript& loser, Node& entering) {
  loser.out = true;
  const eng::Color theirs = loser.texture();
  for (Node* n : world().find_all_with_tag("MiniBot")) {
    auto* f = n->get<FollowTheCollidedPlayer>();
    if (!f) continue;
    if (f->texture() == theirs) f->let_go();
    if (eng::Collider* c = f->box.get()) c->set_enabled(true);
  }
  FSStatics& s = statics(world());
  s.gamestart = false;
  loser.node().set_active(false);
  explode(entering.position(), eng::Quat(1, 0, 0, 0));
  if (Node* panel = text.get()) panel->set_active(true);
  if (Node* b = button.get()) b->set_active(true);
  s.isend = true;
  s.isgameover = true;
  play_sound(world(), "hit");
}

void KillEvent::explode(Vec3 at, eng::Quat turn) {
  if (particleExplosion) particleExplosion(world(), at, turn);
}

// ---- camera ------------------------------------------------------------------------

LCameraFollow::LCameraFollow(eng::World& w, Def d)
    : arena::FollowCamera({.FollowedObject = d.FollowedObject,
                           .offset = {0, start_height, start_distance},
                           .smoothness = smoothness,
                           .targets = &statics(w).camera}),
      SizeUp(d.SizeUp) {}

LCameraFollow* LCameraFollow::find(eng::World& w) {
  eng::Camera* cam = eng::Camera::main(w);
  return cam ? cam->node().get<LCameraFollow>() : nullptr;
}

// Swells the notice to 1.1 times its present scale and shows it, then 2 s after the start shrinks
// it to 1.1 * 0.9 = 0.99 of that scale and fades it out over 0.5 s.
void LCameraFollow::DoSize() {
  Node* notice = SizeUp.get();
  if (!notice) return;
  eng::kill_tweens(*notice);
  const Vec3 scale = notice->local_scale();
  const eng::TweenOptions now{.real_time = true};
  const eng::TweenOptions later{.delay = notice_hold_seconds, .real_time = true};
  eng::tween::scale(*notice, scale * notice_up, notice_in_seconds, now);
  eng::tween::scale(*notice, scale * notice_up * notice_down, notice_in_seconds, later);
  // The caption's fades are also attached to the notice node, so the kill_tweens above stops them
  // together with the picture's when the next growth comes early.
  auto fade = [notice, &now, &later](auto* graphic) {
    if (!graphic) return;
    auto get = [graphic] { return graphic->color(); };
    auto set = [graphic](eng::Color c) { graphic->set_color(c); };
    eng::tween::fade(*notice, get, set, 1, notice_in_seconds, now);
    eng::tween::fade(*notice, get, set, 0, notice_out_seconds, later);
  };
  fade(notice->get<eng::ImageView>());
  // Its caption comes and goes with the picture.
  for (size_t i = 0; i < notice->child_count(); ++i) fade(notice->child(i)->get<eng::Text>());
}

// ---- player marker -------------------------------------------------------------------

void FollowOurPlayer::on_start() {
  start_routine("find", [](FollowOurPlayer& self) -> eng::Routine {
    co_await eng::wait_real(find_seconds);
    auto players = self.world().find_all_with_tag("Player");
    if (players.empty())
      self.world().log().debug("FollowOurPlayer: no player to follow; the marker stays");
    else
      self.followed = players.back();
  }(*this));
}

void FollowOurPlayer::on_frame(float) {
  if (Node* p = followed.get()) {
    const Vec3 at = p->position();
    // Keeps the marker's own height, so it does not bob with the player.
    node().set_position({at.x, node().position().y, at.z});
  }
}

// ---- drag steering ----------------------------------------------------------------------

std::optional<Vec3> LPlayerMovement::ground_point(Vec2 screen) {
  auto* physics = world().find_system<eng::Physics3D>();
  if (!physics) return std::nullopt;
  auto hit = physics->ray_cast_screen(screen, ray_length, {.layers = myLayer, .triggers = false});
  if (!hit) return std::nullopt;
  return Vec3(hit->point.x, 0, hit->point.z);
}

void LPlayerMovement::on_physics_step(float step) {
  // Nobody moves before the tap or after the end.
  if (!playing(world())) {
    // Forgets the finger, so one held down since before the start counts as a new touch once play
    // begins.
    pointer_ = -1;
    return;
  }
  auto* input = world().find_system<eng::Input>();
  const eng::Joystick* stick = joystick.get();
  const eng::PointerState* touch = nullptr;
  // Takes the first finger that is not on the joystick, then keeps to that one until it lifts.
  if (input)
    for (const eng::PointerState& p : input->pointers())
      if (p.down && !(stick && stick->pointer() == p.id) && (pointer_ < 0 || p.id == pointer_)) {
        touch = &p;
        break;
      }
  if (!touch) {
    pointer_ = -1;
  } else if (pointer_ < 0) {
    // A touch begins: the heading stays, and later drags turn it by how
    // their direction from here differs from the way to here.
    if (std::optional<Vec3> at = ground_point(touch->position)) {
      pointer_ = touch->id;
      start_ = last_ = *at;
      const float heading = heading_of(node().forward());
      // Facing 0 with a touch at 90 gives an offset of -90. A later drag towards 90 then keeps the
      // heading at 0, and one towards 120 turns it to 30.
      offset_ = heading - heading_of(start_ - node().position());
      set_heading(node(), heading);
      return;
    }
  } else if (std::optional<Vec3> p = ground_point(touch->position); p && *p != last_) {
    const Vec3 d = *p - start_;
    // Back at the exact starting point there is no direction, and heading_of would give 0 and jerk
    // the player round.
    if (glm::length(Vec2(d.x, d.z)) > 0) set_heading(node(), heading_of(d) + offset_);
    last_ = *p;
  }
  // Runs with or without a finger down: the player keeps walking, and drags only turn it.
  // Flattening and normalizing keep the pace at speed whatever the tilt, and the length test
  // avoids dividing by zero.
  Vec3 ahead = node().forward();
  ahead.y = 0;
  if (glm::length(ahead) > 0) node().translate(glm::normalize(ahead) * speed * step);
}

}  // namespace knockout
