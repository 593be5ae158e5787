/*
 * Runs a snowball fight as a cycle of rolling, hitting and falling. A carried ball grows while its
 * owner moves; on touching another ball or a character it may knock a victim, which records the
 * attacker, and then push the victim's body. Landing on the arena gives control back. A character
 * below `out_height` goes through its own `fall_out`, which uses the recorded attacker and the
 * world's `KGlobalStatics`. Knocking must come before pushing, because a bot's live agent cancels
 * body velocity.
 */
#include "games/snowball/characters.h"

#include <cmath>

#include "engine/core/component.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/tween/tween.h"
#include "engine/ui/joystick.h"
#include "games/hub/service.h"
#include "games/snowball/k_global.h"

namespace snowball {

namespace {

using eng::Node;
using eng::Vec3;

bool is_character(const Node& n) {
  return n.tag() == "Player" || n.tag() == "Target";
}

void grow(Node& n, float factor) {
  eng::tween::scale(n, n.local_scale().x * factor, growth_seconds);
}

void apply_push(Node& character, Vec3 force) {
  if (auto* body = character.get<eng::Body>()) body->apply_force(force);
}

// A hit character is knocked off its feet; `by` is remembered as its attacker.
void knock(Node& character, Node* by, bool player_remembers) {
  // A bot's attacker is overwritten even by null, which later hands its fall to the player. The
  // player's is replaced only by a real node, so a hit without a known attacker leaves the earlier
  // one in place.
  if (auto* bot = character.get<AIBehaviour>())
    bot->knocked(by);
  else if (auto* player = character.get<OurPlayerMovement>())
    player->knocked(player_remembers ? by : nullptr);
}

void new_ball_for(Node& owner) {
  if (auto* bot = owner.get<AIBehaviour>())
    bot->createnewball();
  else if (auto* player = owner.get<OurPlayerMovement>())
    player->createnewball();
}

bool touches_arena(const eng::Contact& c) {
  return c.other && c.other->tag() == "Arena";
}

}  // namespace

float growth_factor(int count) {
  return count <= 3 ? 1.5f : 1.1f;
}

Node* carried_ball(const Node& owner) {
  for (size_t i = 0; i < owner.child_count(); ++i) {
    Node* c = owner.child(i);
    if (c->name() == "Sphere" && !c->destroying() && c->get<SnowBallBehaviour>()) return c;
  }
  return nullptr;
}

// ---- player -------------------------------------------------------------------------

void OurPlayerMovement::on_start() {
  rb = node().get<eng::Body>();
}

void OurPlayerMovement::on_physics_step(float) {
  eng::Body* body = rb.get();
  // While knocked, the body keeps the velocity the push gave it; writing the stick's velocity here
  // would cancel the sideways flight.
  if (StopMoving || !body) return;
  const eng::Vec2 in = joystick ? joystick->value() : eng::Vec2(0);
  body->set_velocity({in.x * Speed, body->velocity().y, in.y * Speed});
}

void OurPlayerMovement::on_frame(float) {
  if (node().position().y < out_height) {
    fall_out();
    return;
  }
  eng::Input* in = world().find_system<eng::Input>();
  if (!in) return;
  // The keyboard and the pad stand in for a thumb on the stick: steering
  // with them is touching the screen, and letting go ends the touch.
  const bool keys = glm::length(in->move_axis()) > 0;
  const bool touched = in->screen_held() || keys;
  if (eng::Body* body = rb.get(); touched && body) {
    Vec3 v = body->velocity();
    v.y = 0;
    if (glm::length(v) > 1e-4f) node().look_at(node().position() + v);
  }
  // Letting go of the keys counts only if the screen is not held: keys down last frame, none now
  // and no touch gives true once, since `steering_` is then false.
  const bool ended = in->screen_released() || (steering_ && !keys && !in->screen_held());
  steering_ = keys;
  if (ended) fire();
}

void OurPlayerMovement::fire() {
  Node* ball = carried_ball(node());
  auto* behaviour = ball ? ball->get<SnowBallBehaviour>() : nullptr;
  if (!behaviour || ball->local_scale().z <= fire_size) return;
  SnowBallChild = ball;
  behaviour->release(node().forward(), fire_force);
  KGlobal::sound(world(), "whoosh");
  createnewball();
}

void OurPlayerMovement::on_contact_begin(const eng::Contact& c) {
  if (touches_arena(c)) StopMoving = false;
}

void OurPlayerMovement::knocked(Node* by) {
  StopMoving = true;
  if (by) WhoShootedMe = by;
}

void OurPlayerMovement::createnewball() {
  if (newball) newball(node());
}

void OurPlayerMovement::CallshowAd() {
  if (hub::Service* s = bridge(world(), "OurPlayerMovement")) s->CallShowAds();
}

void OurPlayerMovement::show_for(const eng::Ref<Node>& notice, const char* routine,
                                 double seconds) {
  show(notice, true);
  // A new notice of the same kind restarts the wait, so an older one
  // cannot hide it early.
  stop_routine(routine);
  // The lambda captures nothing and takes its data by value: the closure is gone once this
  // statement ends, while the parameters live in the coroutine's own frame across the wait.
  start_routine(routine, [](eng::Ref<Node> n, double s) -> eng::Routine {
    co_await eng::wait_real(s);
    show(n, false);
  }(notice, seconds));
}

void OurPlayerMovement::Scale() {
  KGlobalStatics& s = KGlobal::statics(world());
  ++s.addnum;
  ++s.PlayerKillsNumber;
  show_for(sizeUp, "sizeUp", sizeUp_seconds);
  // The counter is raised first, so the player's third knock-out passes 3 and grows by 1.5, the
  // fourth passes 4 and grows by 1.1.
  grow(node(), growth_factor(s.addnum));
  s.camera.grow(camera_growth);
  KGlobal::sound(world(), "coin");
}

void OurPlayerMovement::fall_out() {
  KGlobalStatics& s = KGlobal::statics(world());
  if (s.revivenum > 0) {
    --s.revivenum;
    node().set_position(revive_place);
    show_for(sizeUp1, "sizeUp1", sizeUp1_seconds);
    KGlobal::sound(world(), "coin");
    return;
  }
  KGlobal::knocked_off(world(), node().position());
  node().set_active(false);
  for (const eng::Ref<Node>* n : {&nameTag, &sizeUp, &sizeUp1}) show(*n, false);
  // This comes before the lose panel is shown, because the panel reads `ByKillName` when it is
  // enabled. With no attacker the name set at level start stays.
  if (Node* by = WhoShootedMe.get()) s.ByKillName = display_name(by);
  CallshowAd();
  KGlobal::sound(world(), "lose");
  show(lose, true);
}

// ---- bots ---------------------------------------------------------------------------

void AIBehaviour::on_start() {
  agent = node().get<eng::NavAgent>();
  wander.begin(world(), node().position());
}

void AIBehaviour::on_physics_step(float) {
  // While the agent walks the bot it alone moves it: what a push, a bump
  // or the pull of a stage it stands on left in the body would carry the
  // bot off its way, or throw it when it is next hit.
  eng::NavAgent* a = agent.get();
  eng::Body* body = node().get<eng::Body>();
  if (a && a->live() && body) body->set_velocity(Vec3(0));
}

void AIBehaviour::on_frame(float) {
  if (node().position().y < out_height) {
    fall_out();
    return;
  }
  eng::NavAgent* a = agent.get();
  // Despite its name, `walk` being true stops the wandering; `land` clears it.
  if (walk || !a || !a->live()) return;
  arena::wander_at(world(), *a, wander, node().position(), wanderSpeed, stalled_speed);
}

// A bot on the stage once `isjump` is set has landed, whether it touched
// down just now or already lay there: a bot hit again just before it came
// down lands within the 0.2 s, and would otherwise stand for good.
void AIBehaviour::land(const eng::Contact& c) {
  if (!isjump || !touches_arena(c)) return;
  if (eng::NavAgent* a = agent.get()) a->set_enabled(true);
  isjump = false;
  walk = false;
}

// `land` also runs for contacts that merely continue, so a bot still touching the stage right
// after a hit would count as landed at once. The wait gives the push time to lift it.
void AIBehaviour::hold() {
  start_routine("hold", [](AIBehaviour& self) -> eng::Routine {
    co_await eng::wait_real(hold_seconds);
    self.isjump = true;
  }(*this));
}

void AIBehaviour::knocked(Node* by) {
  hold();
  // The agent must be off before the caller applies the push, or `on_physics_step` would wipe out
  // the resulting velocity.
  if (eng::NavAgent* a = agent.get()) a->set_enabled(false);
  walk = true;
  WhoShootedMe = by;
}

void AIBehaviour::Scale() {
  KGlobalStatics& s = KGlobal::statics(world());
  // `addnum1` is shared by the level's bots: if one has two knock-outs and another has one, the
  // next bot to score grows by 1.1 even on its first.
  ++s.addnum1;
  grow(node(), growth_factor(s.addnum1));
}

void AIBehaviour::createnewball() {
  if (newball) newball(node());
}

void AIBehaviour::fall_out() {
  KGlobalStatics& s = KGlobal::statics(world());
  ++s.KillsNumber;
  Node* by = WhoShootedMe.get();
  if (by && by->tag() == "Target") {
    if (auto* rival = by->get<AIBehaviour>()) {
      rival->Scale();
      ++rival->killnumber;
    }
  } else if (Node* player = world().find_with_tag("Player")) {
    // Every other fall is the player's: its pushes, and falls nobody caused.
    if (auto* p = player->get<OurPlayerMovement>()) p->Scale();
  }
  KGlobal::knocked_off(world(), node().position());
  show(nameTag, false);
  // Switched off, not destroyed: the win panel still ranks fallen bots by `killnumber` and shows
  // their names.
  node().set_active(false);
}

// ---- snowballs ----------------------------------------------------------------------

Node* SnowBallBehaviour::owner() const {
  return node().parent();
}

void SnowBallBehaviour::on_create() {
  node().set_name("Sphere");
  // Kept apart from the parent link, which `release` cuts, so a fired ball can still name its
  // shooter.
  Mydad = node().parent();
}

void SnowBallBehaviour::on_start() {
  if (Node* p = node().parent(); p && is_character(*p)) {
    const eng::TweenOptions linear{.ease = eng::Ease::linear};
    // Linear growth that advances only while the owner rolls: a ball starting at 0.05 heads for 1
    // and passes the `fire_size` of 0.4 after about 3.7 s of rolling.
    eng::tween::scale(node(), node().local_scale() * grown_scale, grow_seconds, linear);
    eng::tween::move_local(node(), rolled_place, grow_seconds, linear);
  }
  start_routine("collider", [](SnowBallBehaviour& self) -> eng::Routine {
    co_await eng::wait_real(collider_delay);
    if (auto* c = self.node().get<eng::Collider>()) c->set_enabled(true);
  }(*this));
}

bool SnowBallBehaviour::owner_rolling() const {
  const Node* dad = Mydad.get();
  if (!dad || !dad->active()) return false;
  if (dad->tag() == "Player") {
    auto* body = dad->get<eng::Body>();
    return body && glm::length(body->velocity()) > player_rolling;
  }
  auto* a = dad->get<eng::NavAgent>();
  return a && a->live() && glm::length(a->velocity()) > bot_rolling;
}

void SnowBallBehaviour::on_frame(float dt) {
  if (!node().parent()) done = true;
  if (!done)
    node().set_local_rotation(node().local_rotation() *
                              glm::angleAxis(glm::radians(spin_speed * dt), Vec3(1, 0, 0)));
  if (owner_rolling())
    eng::play_tweens(node());
  else
    eng::pause_tweens(node());
  if (node().position().y < lost_height) node().destroy();
}

void SnowBallBehaviour::release(Vec3 direction, float force) {
  // The tweens go first: after detaching, local space is world space, and a surviving move would
  // drag the ball towards `rolled_place` near the world origin.
  eng::kill_tweens(node());
  node().set_parent(nullptr, true);
  auto& body = node().add<eng::Body>(eng::Body::Def{
      .mass = mass_, .linear_drag = drag_, .angular_drag = drag_, .can_sleep = false});
  // A fired ball touches things at once, even in its first second: without
  // its collider it would drop through the stage and be lost.
  if (auto* c = node().get<eng::Collider>()) {
    c->set_trigger(false);
    c->set_enabled(true);
  }
  ShotAngle = direction;
  body.apply_force(direction * force);
}

void SnowBallBehaviour::burst() {
  if (ExplosionBallOnBall) ExplosionBallOnBall(world(), node().position(), node().rotation());
  KGlobal::sound(world(), "hit");
}

void SnowBallBehaviour::touch(Node& other) {
  if (CollisionDone || !live() || node().destroying()) return;
  if (other.tag() == "SnowBall")
    ball_on_ball(other);
  else if (is_character(other))
    ball_on_character(other);
}

void SnowBallBehaviour::ball_on_ball(Node& other) {
  CollisionDone = true;
  const float l = node().local_scale().x;
  const float o = other.local_scale().x;
  Node* mine = owner();
  burst();
  // Judged from this ball's side. At 1.0 against 0.8 the limit is 0.96 and the larger wins;
  // against 0.9 it is 1.08, so neither owner is pushed, yet the ball bursts all the same.
  if (l > win_ratio * o) {
    if (Node* victim = other.parent()) {
      Node* dad = Mydad.get();
      knock(*victim, mine ? mine : dad, mine && mine->tag() == "Target");
      const float dad_scale = dad ? dad->local_scale().x : 1;
      // With size 0.5 and an owner scaled 1.5, a carried ball pushes with 1200 * 0.5 * 1.5 = 900,
      // a fired one with 1200 * 0.5 * 2.25 = 1350, before `lift` is added.
      const Vec3 away = mine ? mine->forward() * (push * l * mine->local_scale().x)
                             : ShotAngle * (push * l * dad_scale * dad_scale);
      apply_push(*victim, lift + away);
    }
  }
  if (mine) new_ball_for(*mine);
  node().destroy();
}

void SnowBallBehaviour::ball_on_character(Node& other) {
  burst();
  CollisionDone = true;
  Node* mine = owner();
  knock(other, mine ? mine : Mydad.get(), true);
  const float l = node().local_scale().x;
  // A loose ball pushes by a fixed 200 whatever its size, so the 700 of `lift` dominates; a
  // carried one scales with ball and carrier.
  const Vec3 away =
      mine ? other.forward() * (push * l * mine->local_scale().x) : ShotAngle * loose_push;
  apply_push(other, away + lift);
  if (mine)
    CollisionDone = false;  // a carried ball stays, ready for the next one
  else
    node().destroy();
}

}  // namespace snowball
