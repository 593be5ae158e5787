/*
 * Moves the player and the bots, runs their rings of captured toys and decides who is knocked out.
 * Trigger events reach touch(), which captures a loose toy at once and queues other colliders in
 * the world's StepContacts; settle_contacts() must then run after each physics step to turn that
 * queue into knock-outs and shed toys. A ring's toys are its child nodes, so child_count() is the
 * count the rules go by, and capture() and shed() move radius, trigger, root scale and layout
 * along with it. The two ring classes supply the hooks for sprite, growth and defeat, and reach
 * the level's counters through controller().
 */
#include "games/toy/contestants.h"

#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/toy/mn_global.h"

namespace toy {

namespace {

using eng::Node;
using eng::Vec3;

// Growth per toy taken or lost, and the camera's matching widening: the
// shrink factors are the exact inverses as the game writes them.
constexpr float grow_factor = 1.02f;
constexpr float shrink_factor = 0.98039216f;
constexpr float camera_grow_factor = 1.019f;
constexpr float camera_shrink_factor = 0.98135424f;
constexpr float resize_seconds = 0.2f;
// The player's ring while the screen is touched: the camera shows more.
constexpr float touch_camera_factor = 1.5f;
constexpr Vec3 wide_picture_euler{90, -90, 0};
constexpr Vec3 narrow_picture_euler{90, 180, 0};
// Bots slower than this give up what they tracked and pick a new goal.
constexpr float stalled_speed = 1;
// The fling of a shed toy, by side (velocity x, velocity z, spin in degrees
// per second); each value drawn between its two bounds.
struct FlingSide {
  float vx0, vx1, vz0, vz1, spin0, spin1;
};
constexpr FlingSide fling_sides[4] = {
    {5, 20, 5, 15, 50, 100},
    {10, 20, -15, -20, -50, -100},
    {-5, -20, -5, -15, -50, -100},
    {-10, -20, 15, 20, 50, 100},
};
constexpr float fling_min_seconds = 0.4f, fling_max_seconds = 0.6f;

// Null when the toy has no child 0 or that child carries no ToyPicture, so callers test the result
// before use.
ToyPicture* picture_of(Node& toy) {
  Node* pic = toy.child(0);
  return pic ? pic->get<ToyPicture>() : nullptr;
}

void scale_root(Node& root, float factor) {
  eng::tween::scale(root, root.local_scale().x * factor, resize_seconds);
}

// Changes only the size the camera aims for; after_follow() brings the visible size there over the
// next steps. Without a follow camera it does nothing.
void scale_camera(eng::World& w, float factor) {
  if (MNCameraFollow* cam = MNCameraFollow::find(w)) cam->CameraSize *= factor;
}

bool level_running(eng::World& w) {
  return MNGlobal::statics(w).gameStart;
}

}  // namespace

// The edges of pointers 0 and 1 are merged, so both flags can be true in one frame. A world
// without an Input system reports neither.
FirstPointer first_pointer(eng::World& w) {
  FirstPointer out;
  auto* input = w.find_system<eng::Input>();
  if (!input) return out;
  for (const eng::PointerState& p : input->pointers())
    if (p.id == 0 || p.id == 1) {
      out.pressed |= p.pressed;
      out.released |= p.released;
    }
  return out;
}

// ---- joystick -------------------------------------------------------------------

MNFloatingJoystick::MNFloatingJoystick(float handle_limit)
    : eng::Joystick(eng::Joystick::Def{.kind = eng::JoystickKind::floating,
                                       .handle_range = handle_limit,
                                       .radius_scale = 1.0f / 1000}) {}

// ---- player -------------------------------------------------------------------

void PlayerControl::on_start() {
  rb = node().get<eng::Body>();
}

void PlayerControl::Grow() {
  scale_root(node(), grow_factor);
  scale_camera(world(), camera_grow_factor);
}

void PlayerControl::Small() {
  scale_root(node(), shrink_factor);
  scale_camera(world(), camera_shrink_factor);
}

// The stick's y drives world z. The body's own vertical velocity is passed through, so steering
// does not cancel a fall; a missing joystick counts as centred and stops the horizontal motion.
void PlayerControl::on_physics_step(float) {
  eng::Body* body = rb.get();
  if (!body) return;
  if (!level_running(world())) {
    body->set_velocity(Vec3(0));
    return;
  }
  eng::Vec2 in = joystick ? joystick->value() : eng::Vec2(0);
  body->set_velocity({in.x * Speed, body->velocity().y, in.y * Speed});
}

// ---- bots -----------------------------------------------------------------------

void MNAiControl::on_start() {
  agent = node().get<eng::NavAgent>();
  // A first draw that finds no mesh leaves the bot where it stands.
  wanderPoint = node().position();
  new_wander_point();
}

void MNAiControl::Grow() {
  scale_root(node(), grow_factor);
}

void MNAiControl::Small() {
  scale_root(node(), shrink_factor);
}

std::optional<Vec3> MNAiControl::RandomWanderPoint() {
  return arena::random_wander_point(world(), node().position(), wanderRadius);
}

void MNAiControl::new_wander_point() {
  wander.renew(world(), node().position());
}

// Goals are set elsewhere, by new_wander_point() and on_trigger_enter(); this hands them to the
// shared steering each frame, and does nothing while the level is not running.
void MNAiControl::on_frame(float) {
  eng::NavAgent* a = agent.get();
  if (!a || !level_running(world())) return;
  arena::chase_or_wander(world(), *a, wander, tracking, trackedPoint, node().position(),
                         wanderSpeed, stalled_speed);
}

// The first toy seen wins: while tracking is set, later ones are ignored. The position is copied
// on entry, so a toy that moves afterwards is not followed.
void MNAiControl::on_trigger_enter(Node& other) {
  if (other.tag() != "Toy" || tracking) return;
  tracking = true;
  trackedPoint = other.position();
}

// Bumping into something draws a fresh wander goal, so the bot does not keep pushing towards one
// behind the obstacle. A tracked toy stays tracked.
void MNAiControl::on_contact_begin(const eng::Contact&) {
  new_wander_point();
}

// ---- rings --------------------------------------------------------------------

Node& RingBehaviour::root() const {
  Node* r = node().parent();
  assert(r && "a ring is child 0 of its contestant's root");
  return *r;
}

MNGlobal* RingBehaviour::controller() const {
  return MNGlobal::find(world());
}

// The speed lives on the contestant's root, under a different component for player and bot; a root
// with neither gives a ring that does not turn.
float RingBehaviour::root_rotation_speed() const {
  if (auto* p = root().get<PlayerControl>()) return p->RotationSpeed;
  if (auto* b = root().get<MNAiControl>()) return b->RotationSpeed;
  return 0;
}

void RingBehaviour::set_trigger_radius() {
  if (auto* trigger = node().get<eng::Collider>()) trigger->set_radius(radius);
}

// The sprite has to be chosen before the toys are dressed in it. Toys already in the ring at this
// point did not pass through capture(), so they add nothing to the radius: a ring set up with
// radius 4 and three toys starts at 4, not 4.15.
void RingBehaviour::on_start() {
  MySp = choose_sprite();
  ring_started();
  rotationSpeed = root_rotation_speed();
  lay_out(Layout::tweened, radius);
  for (size_t i = 0; i < node().child_count(); ++i)
    if (ToyPicture* pic = picture_of(*node().child(i))) pic->set_sprite(MySp);
  set_trigger_radius();
}

// Multiplying on the right turns the ring about its own y axis, and the toys, being its children,
// are carried round without any change to their local positions.
void RingBehaviour::on_frame(float) {
  node().set_local_rotation(node().local_rotation() *
                            glm::angleAxis(glm::radians(rotationSpeed), Vec3(0, 1, 0)));
}

// Spaces the toys evenly by child index: with four toys and r = 4 they land at (4, 0, 0), (0, 0,
// 4), (-4, 0, 0) and (0, 0, -4). An empty ring skips the loop, so the division by n never sees
// zero. Only Layout::set uses picture_euler; the other two modes leave the picture's rotation
// alone.
void RingBehaviour::lay_out(Layout how, float r, Vec3 picture_euler) {
  const size_t n = node().child_count();
  const Vec3 centre = node().position();
  for (size_t i = 0; i < n; ++i) {
    Node& toy = *node().child(i);
    const float a = 2 * std::numbers::pi_v<float> * float(i) / float(n);
    const Vec3 at(std::cos(a) * r, 0, std::sin(a) * r);
    if (how == Layout::set) {
      toy.set_local_position(at);
      if (Node* pic = toy.child(0)) pic->set_local_euler(picture_euler);
    } else {
      // A slide still running from an earlier layout would pull the toy back towards its old
      // place, so it is ended before the new move starts.
      eng::kill_tweens(toy);
      eng::tween::move_local(toy, at, how == Layout::tweened ? tween_seconds : 0);
      if (auto* turn = toy.get<RotateAroundParent>()) turn->look();
    }
    toy.look_at(centre);
  }
}

void RingBehaviour::capture(Node& toy) {
  radius += growth_step;
  set_trigger_radius();
  root_grow();
  // With its collider off a captured toy raises no more trigger events, so neither this ring nor a
  // rival's can take it while it is held.
  if (auto* collider = toy.get<eng::Collider>()) collider->set_enabled(false);
  toy.set_parent(&node(), true);
  if (auto* body = toy.get<eng::Body>()) body->set_type(eng::Body::Type::kinematic);
  if (ToyPicture* pic = picture_of(toy)) pic->set_sprite(MySp);
  // Comes after set_parent() so that the new toy is counted and gets a place of its own in the
  // circle.
  lay_out(Layout::tweened, radius);
}

// Undoes capture() step by step, for the toy added last. The collider stays off here; Force()
// switches it on when the flight ends, otherwise the ring would take the toy straight back.
void RingBehaviour::shed() {
  if (node().child_count() == 0) return;
  root_small();
  radius -= growth_step;
  set_trigger_radius();
  Node& toy = *node().child(node().child_count() - 1);
  toy.set_parent(nullptr, true);
  if (auto* body = toy.get<eng::Body>()) body->set_type(eng::Body::Type::dynamic);
  if (auto* fling = toy.get<RotateAroundParent>()) fling->Force();
  // The toy has already left the ring, so the remaining ones close the gap it leaves.
  lay_out(Layout::instant, radius);
}

void RingBehaviour::burst() {
  if (PsKill) PsKill(world(), node().position(), eng::euler_degrees({90, 0, 0}));
}

namespace {
// The foreign colliders the rings met in this physics step, settled together
// once all of the step's trigger events are in.
struct StepContacts {
  std::vector<std::pair<eng::Ref<RingBehaviour>, eng::Ref<Node>>> pending;
};
}  // namespace

// Called on enter and on every stay, so a collider that remains inside is queued again each step.
// That is what makes a ring lose one toy per step during a long contact.
void RingBehaviour::touch(Node& other) {
  // An inactive collider is no longer inside; a contestant that is out takes
  // part in nothing more.
  if (out_ || !live() || !other.active() || other.destroying()) return;
  if (other.tag() == "Toy") {
    // Two rings may touch the same toy in one step; the first to capture it gives it a parent, and
    // the second then finds it taken.
    if (!other.parent()) {
      on_loose_toy();
      capture(other);
    }
    return;
  }
  // Queued and not acted on here, because the outcome would otherwise depend on which ring's event
  // came first.
  world().state<StepContacts>().pending.emplace_back(this, &other);
}

void RingBehaviour::settle_contacts(eng::World& w) {
  // The queue is emptied before any entry is handled, so contacts added while settling wait for
  // the next call and cannot disturb the loops below.
  auto pending = std::move(w.state<StepContacts>().pending);
  w.state<StepContacts>().pending.clear();
  if (pending.empty()) return;
  // Knock-outs first, judged on the counts the step began with: an empty
  // ring is out when a rival's ring holds more. Only empty rings go out, so
  // no knock-out here changes another, and the winner keeps its toys.
  for (auto& [ring, other] : pending) {
    RingBehaviour* r = ring.get();
    Node* o = other.get();
    // A ring can have several entries in one step. The out_ test lets only the first successful
    // one knock it out, so counters and effects run once.
    if (!r || r->out_ || !r->live() || !o || !o->active() || r->node().child_count() > 0) continue;
    Node* rival = o->parent();
    // This ring is empty, so a single toy in the other node is enough to hold more. Walls and
    // contestants' bodies have no parent and drop out here; beaten_by() still checks the parent's
    // tag.
    if (rival && o->child_count() > 0) r->beaten_by(*rival);
  }
  // Then every ring still in play sheds one toy per foreign collider inside
  // it, as long as it holds any; a contestant knocked out above is gone.
  for (auto& [ring, other] : pending) {
    RingBehaviour* r = ring.get();
    Node* o = other.get();
    // The loser's ring is inactive by now, so the winner sheds nothing to it. With 3 against 5,
    // three steps leave 0 and 2; on the fourth the empty ring goes out and the other keeps its 2.
    if (!r || r->out_ || !r->live() || !o || !o->active()) continue;
    if (r->node().child_count() > 0) r->shed();
  }
}

void RingBehaviour::on_trigger_exit(Node&) {
  if (!out_) lay_out(Layout::set, radius, wide_picture_euler);
}

// Player ring.

eng::ParticleEmitter* ChildBehaviour::effect() const {
  Node* holder = root().child(1);
  Node* fx = holder ? holder->child(0) : nullptr;
  return fx ? fx->get<eng::ParticleEmitter>() : nullptr;
}

eng::SpriteRef ChildBehaviour::choose_sprite() {
  MNGlobal* g = controller();
  if (!g || g->OurCharacterSprites.empty()) return nullptr;
  const int c = g->selected_toy();
  // Toy numbers start at 1, sprite indices at 0: number 3, unlocked and with five sprites, picks
  // index 2. A locked number, or one past the end of the list, falls back to the first sprite.
  const size_t i = g->unlocked(c) && size_t(c) <= g->OurCharacterSprites.size() ? size_t(c - 1) : 0;
  return g->OurCharacterSprites[i];
}

void ChildBehaviour::root_grow() {
  if (auto* p = root().get<PlayerControl>()) p->Grow();
}

void ChildBehaviour::root_small() {
  if (auto* p = root().get<PlayerControl>()) p->Small();
}

// Runs before capture(), so the ranking is redrawn with the count from before this toy.
void ChildBehaviour::on_loose_toy() {
  if (MNGlobal* g = controller()) g->RankRefresh();
}

void ChildBehaviour::ButtonDown() {
  lay_out(Layout::set, radius, wide_picture_euler);
}

// Only the toys draw in. radius and the trigger keep their size, so with radius 4 the toys circle
// at 2 while the ring still reaches out to 4.
void ChildBehaviour::ButtonUp() {
  lay_out(Layout::set, radius / 2, narrow_picture_euler);
}

void ChildBehaviour::on_frame(float dt) {
  RingBehaviour::on_frame(dt);
  // Both edges of a tap that fits in one frame count, press first, so the
  // camera ends where it began.
  const FirstPointer p = first_pointer(world());
  // Press multiplies the camera size by 1.5 and release divides it again, for example 10 to 15 and
  // back to 10. The toys gained or lost in between multiply in as well and are kept.
  if (p.pressed) {
    if (auto* fx = effect()) fx->stop();
    scale_camera(world(), touch_camera_factor);
    ButtonDown();
  }
  if (p.released) {
    if (auto* fx = effect()) fx->play();
    scale_camera(world(), 1 / touch_camera_factor);
    ButtonUp();
  }
}

// mark_out() comes first so that further contacts queued for this ring in the same step are
// skipped. GameOver() is called only while the level is running.
void ChildBehaviour::beaten_by(Node& rival_root) {
  if (rival_root.tag() != "Target") return;
  mark_out();
  burst();
  if (level_running(world()))
    if (MNGlobal* g = controller()) g->GameOver();
  root().set_active(false);
}

// Bot ring.

eng::SpriteRef ChildBehaviourAi::choose_sprite() {
  MNGlobal* g = controller();
  if (!g || g->OurCharacterSprites.empty()) return nullptr;
  const auto& sprites = g->OurCharacterSprites;
  // The upper bound must be exclusive, as it is the sprite count and the result is used as an
  // index.
  return sprites[size_t(world().random().range(0, int(sprites.size())))];
}

// Each bot ring adds itself once at its start, which makes NumberOfPlayers the number of bots
// still in play, without the player. beaten_by() takes one off again.
void ChildBehaviourAi::ring_started() {
  if (MNGlobal* g = controller()) ++g->NumberOfPlayers;
}

void ChildBehaviourAi::root_grow() {
  if (auto* b = root().get<MNAiControl>()) b->Grow();
}

void ChildBehaviourAi::root_small() {
  if (auto* b = root().get<MNAiControl>()) b->Small();
}

void ChildBehaviourAi::beaten_by(Node& rival_root) {
  const bool by_player = rival_root.tag() == "Player";
  // Leaves before anything is changed when the rival is neither player nor bot, so the ring stays
  // in play.
  if (!by_player && rival_root.tag() != "Target") return;
  mark_out();
  if (Node* banner = UiKill.get())
    if (auto* message = banner->get<PlayerKilledMessage>()) {
      message->namekilled = display_name(&root());
      message->trig();
    }
  burst();
  root().set_active(false);
  MNGlobal* g = controller();
  if (g) --g->NumberOfPlayers;
  if (by_player) {
    if (g) ++g->NumberOfMykilled;
    eng::Store& s = eng::store(world());
    // The stored total is raised even when there is no controller; NumberOfMykilled counts for the
    // level's own display.
    s.set_int(hub::keys::MyKilled, s.get_int(hub::keys::MyKilled, 0) + 1);
  }
  if (!g) return;
  if (eng::Text* t = g->allKilled.get())
    t->set_text(fmt::format("总击败数 : {}", bots_per_level - g->NumberOfPlayers));
  if (by_player)
    if (eng::Text* t = g->myKilled.get())
      t->set_text(fmt::format("击败数 : {}", g->NumberOfMykilled));
  // The count reaches zero when the last bot falls. The running check keeps a win from being
  // declared after the level has already stopped.
  if (g->NumberOfPlayers == 0 && level_running(world())) g->GameWin();
}

// ---- toys -----------------------------------------------------------------------

void RotateAroundParent::on_start() {
  rb = node().get<eng::Body>();
}

void RotateAroundParent::look() {
  // A new layout restarts the turn, so an older one cannot end it early.
  stop_routine("looking");
  // The component is passed as a parameter, not captured: the closure is gone once this statement
  // ends, while the coroutine goes on after its wait and keeps its own copy of the parameters. The
  // 0.3 s turn outlasts the 0.2 s slide, so the toy faces the centre until it has arrived.
  start_routine("looking", [](RotateAroundParent& self) -> eng::Routine {
    self.node().set_local_scale(Vec3(1));
    self.lookat = true;
    co_await eng::wait_real(look_seconds);
    self.lookat = false;
  }(*this));
}

// Needs no stop of an earlier fling: the collider is off during the flight, so the toy cannot be
// captured and shed again before this routine has finished.
void RotateAroundParent::Force() {
  start_routine("Fo", [](RotateAroundParent& self) -> eng::Routine {
    self.node().set_local_scale(Vec3(1));
    eng::Random& random = self.world().random();
    // The draw gives 1 to 4 and is shifted to index 0 to 3. Velocity and spin come from the same
    // row, so their signs match the side; some rows list the bound further from zero second, as in
    // -15 to -20.
    const FlingSide& s = fling_sides[random.range(1, 4 + 1) - 1];
    const Vec3 velocity(random.range(s.vx0, s.vx1), 0, random.range(s.vz0, s.vz1));
    const float spin = random.range(s.spin0, s.spin1);
    if (eng::Body* body = self.rb.get()) {
      body->set_velocity(velocity);
      body->set_angular_velocity({0, glm::radians(spin), 0});
    }
    co_await eng::wait_real(random.range(fling_min_seconds, fling_max_seconds));
    // The body is looked up again because it may have gone during the wait.
    if (eng::Body* body = self.rb.get()) {
      body->set_velocity(Vec3(0));
      body->set_angular_velocity(Vec3(0));
    }
    if (auto* collider = self.node().get<eng::Collider>()) collider->set_enabled(true);
  }(*this));
}

void RotateAroundParent::on_frame(float) {
  // A toy shed while lookat is still set has no parent, and simply stops turning.
  if (Node* parent = node().parent(); lookat && parent) node().look_at(parent->position());
}

// ---- camera -----------------------------------------------------------------------

MNCameraFollow* MNCameraFollow::find(eng::World& w) {
  eng::Camera* cam = eng::Camera::main(w);
  return cam ? cam->node().get<MNCameraFollow>() : nullptr;
}

void MNCameraFollow::after_follow(float step) {
  auto* cam = node().get<eng::Camera>();
  // Covers a share of the remaining gap each step, so the zoom slows as it nears its target. With
  // a step of 0.02 s the share is 0.2: from 10 towards 15 the size goes to 11, then 11.8.
  if (cam && cam->def.ortho_size != CameraSize)
    cam->def.ortho_size = eng::lerp(cam->def.ortho_size, CameraSize, step * 10);
}

}  // namespace toy
