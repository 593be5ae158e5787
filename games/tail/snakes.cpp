/*
 * Runs the snakes of a match: steering, the chains, the bots' decisions, and what follows when a
 * head touches a tail or a home space. Physics steps drive the player's head and drag the chains,
 * frames let a bot home, chase or wander, and triggers on a head choose between taking a tail and
 * starting a bank. A carried tail is recorded twice, as a child of the snake's root from index 2
 * on and as a chain element, so both records must change together. A bank is a coroutine in real
 * time, guarded by a flag raised before it starts and lowered once the head is back in the chain.
 */
#include "games/tail/snakes.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string_view>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "games/hub/keys.h"
#include "games/tail/art.h"
#include "games/tail/gwb_global.h"
#include "games/tail/widgets.h"

namespace tail {

namespace {

using eng::Node;
using eng::Vec3;

constexpr eng::Color white{1, 1, 1, 1};
constexpr Vec3 space_turn{90, 0, 0};  // flat on the arena, seen from above
constexpr Vec3 burst_turn{-90, 0, 0};

bool contains(std::string_view name, std::string_view word) {
  return name.find(word) != std::string_view::npos;
}

// The spherical blend of two position vectors: direction and length both
// move `t` of the way. Vectors too short to have a direction, or pointing
// straight at each other, blend linearly.
Vec3 slerp(Vec3 a, Vec3 b, float t) {
  const float la = glm::length(a), lb = glm::length(b);
  // The division by each length below needs both to be non-zero.
  if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
  const Vec3 na = a / la, nb = b / lb;
  const Vec3 axis = glm::cross(na, nb);
  const float sin_angle = glm::length(axis);
  const float cos_angle = glm::dot(na, nb);
  // Parallel vectors have no rotation plane: with the same direction just the length is blended,
  // and with opposite ones the straight line is used. Going on would normalize a vector of about
  // zero length.
  if (sin_angle < 1e-7f) return cos_angle > 0 ? na * (la + (lb - la) * t) : a + (b - a) * t;
  const float angle = std::atan2(sin_angle, cos_angle) * t;
  // `across` is the unit vector at right angles to `na` in the plane of both, so cosine and sine
  // of the partial angle turn `na` towards `nb`. For a = (2,0,0), b = (0,0,4) and t = 0.5 the
  // angle is 45 degrees and the length 3, giving about (2.12, 0, 2.12).
  const Vec3 across = glm::normalize(nb - na * cos_angle);
  return (na * std::cos(angle) + across * std::sin(angle)) * (la + (lb - la) * t);
}

// Null for the player's snake as well as for a root without a head, so callers must test the
// result.
TailCollectingAi* bot_head(const Node* root) {
  Node* head = head_of(root);
  return head ? head->get<TailCollectingAi>() : nullptr;
}

}  // namespace

bool play_scene(eng::World& w) {
  const std::string& scene = w.get<eng::Scenes>().active();
  return scene == SampleScene || scene == TEAM;
}

bool team_match(eng::World& w) {
  return w.get<eng::Scenes>().active() == TEAM;
}

// ---- chain ------------------------------------------------------------------------

void SnakeBody::AddBodyPart(Node& newpart) {
  BodyParts.emplace_back(&newpart);
}

bool SnakeBody::remove_part(const Node& part) {
  // Starting at 1 also makes this harmless on a chain emptied by a running bank: nothing is found
  // and false comes back.
  for (size_t i = 1; i < BodyParts.size(); ++i)
    if (BodyParts[i].get() == &part) {
      BodyParts.erase(BodyParts.begin() + std::ptrdiff_t(i));
      return true;
    }
  return false;
}

void SnakeBody::chain_step(float step) {
  Node* head = BodyParts.empty() ? nullptr : BodyParts.front().get();
  // A bank empties the chain while its tails fly, so this return leaves them to their tweens.
  if (!head) return;
  const float height = head->position().y;
  // Front to back matters: `prev` has already moved in this pass, so each element follows the new
  // place of the one ahead.
  for (size_t i = 1; i < BodyParts.size(); ++i) {
    Node* cur = BodyParts[i].get();
    Node* prev = BodyParts[i - 1].get();
    // A part that is gone is skipped, and so is the one right behind it for this step, as it has
    // nothing to follow.
    if (!cur || !prev) continue;
    CurBodyPart = cur;
    PrevBodyPart = prev;
    const Vec3 ahead = prev->position();
    const Vec3 at = cur->position();
    dis = glm::distance(ahead, at);
    // The share grows with the gap, so stretched chains catch up. With speed 1, step 0.02 and
    // minDistance 0.25, a gap of 0.25 gives t = 0.02 and a gap of 0.5 gives 0.04; from 6.25 on the
    // cap of 0.5 holds, so no element jumps onto the one ahead. A zero minDistance takes the cap
    // instead of dividing by it.
    const float t = minDistance > 0 ? std::min(speed * step * dis / minDistance, 0.5f) : 0.5f;
    // The blend turns about the world origin, since it works on position vectors. Only x and z
    // come from the element ahead; the height is the head's.
    cur->set_position(slerp(at, Vec3(ahead.x, height, ahead.z), t));
  }
}

// ---- player -----------------------------------------------------------------------

void PlayerController::on_start() {
  // The head's body is what steering moves; the root stays where it was placed.
  if (Node* head = head_of(&node())) rb = head->get<eng::Body>();
}

void PlayerController::startParticleForAmoment() {
  // Stopping the earlier run first gives a second bank within the time its full sparkle, instead
  // of the old run's end cutting it short.
  stop_routine("sfm");
  // The lambda captures nothing and gets the component as a parameter: parameters live in the
  // coroutine's frame, while captures would die with the temporary lambda at the first wait.
  start_routine("sfm", [](PlayerController& self) -> eng::Routine {
    Node* picture = head_picture_of(&self.node());
    Node* fx = picture ? picture->child(1) : nullptr;
    eng::Ref<eng::ParticleEmitter> ps = fx ? fx->get<eng::ParticleEmitter>() : nullptr;
    if (!ps) co_return;
    ps->play();
    co_await eng::wait_real(sparkle_seconds);
    // The emitter may have gone during the wait, so the reference is tested again.
    if (ps) ps->stop();
  }(*this));
}

void PlayerController::on_physics_step(float step) {
  eng::Joystick* stick = joystick.get();
  const eng::Vec2 in = stick && stick->live() ? stick->value() : eng::Vec2(0);
  // A thumb that lies exactly on an axis holds the head still, as the touch
  // stick always did; keys and pads give exact axes all the time, so from
  // them only no input at all does.
  const bool thumb = stick && stick->pointer() >= 0;
  const bool still = thumb ? (in.x == 0 || in.y == 0) : (in.x == 0 && in.y == 0);
  if (eng::Body* body = rb.get()) {
    if (still) {
      body->set_velocity(Vec3(0));
      body->set_angular_velocity(Vec3(0));
    } else {
      // The stick's y steers along world z. The vertical velocity is passed through, so steering
      // does not cancel a fall.
      body->set_velocity({in.x * SpeedOfBigCube, body->velocity().y, in.y * SpeedOfBigCube});
    }
  }
  // The screen held as the games mean it: a finger down, or a tap key.
  auto* input = world().find_system<eng::Input>();
  const bool held = input && input->screen_held();
  if (held)
    speed = MoveFollowSpeed;
  else if (touched_)
    speed = IdleFollowSpeed;
  // Remembering the last state means the idle speed is set just on the step after a release. Until
  // the first touch, `speed` keeps whatever value it had.
  touched_ = held;
  chain_step(step);
}

// ---- bots -------------------------------------------------------------------------

void AiControl::on_start() {
  if (Node* head = head_of(&node())) {
    agent = head->get<eng::NavAgent>();
    rb = head->get<eng::Body>();
  }
  // A first draw that finds no mesh leaves the goal where the bot stands.
  wanderPoint = node().position();
  new_wander_point();
}

std::optional<Vec3> AiControl::RandomWanderPoint() {
  return arena::random_wander_point(world(), node().position(), wanderRadius);
}

void AiControl::new_wander_point() {
  // Goals are drawn around the root, not the head. As the root does not travel with the head, a
  // bot keeps wandering about its starting place.
  wander.renew(world(), node().position());
}

void AiControl::on_physics_step(float step) {
  chain_step(step);
}

void AiControl::on_contact_begin(const eng::Contact&) {
  new_wander_point();
}

void AiControl::on_frame(float) {
  eng::NavAgent* a = agent.get();
  if (!a || !GWBGlobal::statics(world()).gameStart) return;
  a->set_speed(wanderSpeed);
  // Homing comes before chasing, and chasing before wandering. A homing bot returns here, so the
  // stall check below does not touch it.
  if (BackToBase) {
    home();
    return;
  }
  if (tracking) {
    chase();
  } else {
    wander.step(world(), *a, node().position());
    search();
  }
  // This redraws the wander goal even during a chase; `Target` is untouched, and the chase steers
  // back to it on the next frame.
  if (arena::stalled(*a, stalled_speed)) new_wander_point();
}

void AiControl::search() {
  Node* head = head_of(&node());
  auto* physics = world().find_system<eng::Physics3D>();
  if (!head || !physics) return;
  physics->nodes_in_sphere(head->position(), sight, seen_,
                           {.layers = eng::layer_bit(layers::tail)});
  const bool team = team_match(world());
  for (Node* n : seen_) {
    if (n->tag() != "Tail") continue;
    Node* carrier = n->parent();
    // Free tails qualify in both kinds of match. In solo a tail in another snake's chain does too;
    // in a team match bots do not go after carried tails, though their heads still snatch those
    // they happen to touch.
    const bool takes = !carrier || (!team && carrier != &node() && carrier->get<SnakeBody>());
    if (!takes) continue;
    // The first match in the query's order wins, without comparing distances.
    Target = n;
    tracking = true;
    // Counts choices, not catches: a target lost to a rival still brings the trip home nearer.
    ++nailPurchased;
    return;
  }
}

void AiControl::chase() {
  if (!play_scene(world())) return;
  // Relies on `on_frame` having tested the agent before calling.
  eng::NavAgent& a = *agent;
  // A target still worth following returns from inside this block; falling out of it ends the
  // chase. That happens when the tail is gone, when it is in this snake's own chain, or, in a team
  // match, when anyone carries it.
  if (Node* t = Target.get(); t && !t->destroying()) {
    arena::head_for(a, t->position());
    Node* carrier = t->parent();
    if (!carrier) return;
    if (!team_match(world()) && carrier != &node()) return;  // along the other snake's chain
  }
  tracking = false;
  // With three choices needed, the bot heads home after its third chase ends, whether or not it
  // caught anything.
  if (nailPurchased >= chases_before_home) BackToBase = true;
}

void AiControl::home() {
  eng::NavAgent& a = *agent;
  Node* head = head_of(&node());
  if (!team_match(world())) {
    // Already standing on the home space the homing is over: its contact
    // began earlier and will not begin again while the head stays on it.
    if (TailCollectingAi* h = bot_head(&node()); h && h->on_home_space()) {
      h->arrive_home();
      return;
    }
    if (Node* space = node().child(1)) arena::head_for(a, space->position());
    return;
  }
  Node* base = TeamBase.get();
  if (!base) {
    world().log().debug("{}: no team base to go home to; back to wandering", node().name());
    BackToBase = false;
    nailPurchased = 0;
    return;
  }
  arena::head_for(a, base->position());
  // Being near enough ends the homing but banks nothing. The bank itself starts from the head's
  // trigger contact with the base.
  if (head && glm::distance(head->position(), base->position()) < base_reached) {
    BackToBase = false;
    nailPurchased = 0;
  }
}

// ---- heads ------------------------------------------------------------------------

Node& SnakeHead::root() const {
  Node* r = node().parent();
  assert(r && "a head is child 0 of its snake's root");
  return *r;
}

SnakeBody* SnakeHead::chain() const {
  return root().get<SnakeBody>();
}

void SnakeHead::on_create() {
  // Starting from the present place keeps the first frame from reading the distance to x = 0 as a
  // movement and turning the picture.
  lastPos = node().position().x;
}

void SnakeHead::show(const eng::SpriteRef& picture) {
  // An empty picture leaves the current one showing.
  if (eng::SpriteView* view = MyHeadSpriteRendreer.get(); view && picture)
    view->def.sprite = picture;
}

void SnakeHead::wear(eng::SpriteRef opened, eng::SpriteRef closed, eng::SpriteRef happy,
                     eng::SpriteRef tail) {
  MyEyeOpened = std::move(opened);
  MyEyeClosed = std::move(closed);
  MyEyeHappy = std::move(happy);
  // Used for tails taken from now on; those already in the chain keep their picture.
  MyTail = std::move(tail);
  Node* picture = node().child(0);
  MyHeadSpriteRendreer = picture ? picture->get<eng::SpriteView>() : nullptr;
  show(MyEyeOpened);
  CloseAndOpen();
}

void SnakeHead::CloseAndOpen() {
  // Without this, wearing new pictures would leave two blinks running on one face.
  stop_routine("CloseAndOpen");
  start_routine("CloseAndOpen",
                blink(
                    world(), [this] { show(MyEyeClosed); }, [this] { show(MyEyeOpened); }));
}

void SnakeHead::HappyForAmoment() {
  start_routine("HappyForAmoment", [](SnakeHead& self) -> eng::Routine {
    self.show(self.MyEyeHappy);
    co_await eng::wait_real(happy_seconds);
    self.show(self.MyEyeOpened);
  }(*this));
}

void SnakeHead::on_frame(float) {
  const float x = node().position().x;
  velocityx = x - lastPos;
  lastPos = x;
  Node* picture = node().child(0);
  if (!picture) return;
  Vec3 s = picture->local_scale();
  // The scale is written just when the direction changes, and a head moving straight along z keeps
  // its last facing. Using the absolute value keeps the picture's own size and makes the sign
  // independent of what it was before.
  if (velocityx > 0 && doneRight) {
    doneRight = false;
    s.x = std::abs(s.x);
    picture->set_local_scale(s);
  } else if (velocityx < 0 && !doneRight) {
    doneRight = true;
    s.x = -std::abs(s.x);
    picture->set_local_scale(s);
  }
}

bool SnakeHead::wear_skin(size_t skin) {
  GWBGlobal* g = GWBGlobal::find(world());
  // All four lists are checked before anything is worn, so a skin missing from one of them leaves
  // the old look whole. A negative number converted to `size_t` becomes huge and fails here too.
  if (!g || skin >= g->EyeOpened.size() || skin >= g->EyeClosed.size() ||
      skin >= g->EyeHappy.size() || skin >= g->Tail.size()) {
    world().log().warn("{}: no pictures for skin {}", root().name(), skin + 1);
    return false;
  }
  wear(g->EyeOpened[skin], g->EyeClosed[skin], g->EyeHappy[skin], g->Tail[skin]);
  return true;
}

void SnakeHead::make_home(int skin) {
  // The space must become the root's child 1, so this has to run before the snake carries a tail.
  if (Node* space = make_space(skin, &root())) space->set_name("Space");
}

Node* SnakeHead::found_alliance(int skin, const char* name, std::string_view word, int32_t side) {
  // The base has no parent, as several snakes share it. Without one, no bot is assigned or
  // dressed.
  Node* base = make_space(skin, nullptr);
  if (!base) return nullptr;
  base->set_name(name);
  for (Node* bot : world().find_all_with_tag("Ai")) {
    // Membership goes by name alone, so renaming the bots in the scene changes the alliances.
    if (!contains(bot->name(), word)) continue;
    TailCollectingAi* h = bot_head(bot);
    if (!h) continue;
    h->enemy = side;
    if (auto* ai = bot->get<AiControl>()) ai->TeamBase = base;
    // Members skip dressing themselves in their own `on_start`, so this is where they get their
    // look and start to blink.
    h->wear(MyEyeOpened, MyEyeClosed, MyEyeHappy, MyTail);
  }
  base->add<SpaceType>().type = side;
  return base;
}

Node* SnakeHead::make_space(int skin, Node* parent) {
  GWBGlobal* g = GWBGlobal::find(world());
  // The sign is tested before the conversion to `size_t`, and an empty factory counts as a missing
  // space.
  if (!g || skin < 0 || size_t(skin) >= g->Space.size() || !g->Space[size_t(skin)]) {
    world().log().warn("{}: no home space for skin {}", root().name(), skin + 1);
    return nullptr;
  }
  return &g->Space[size_t(skin)](world(), node().position(), eng::euler_degrees(space_turn),
                                 parent);
}

void SnakeHead::take(Node& t) {
  Node* carrier = t.parent();
  // Must be read before the tail gets its new parent, since both the happy face and the `took`
  // hook depend on it.
  const bool was_free = carrier == nullptr;
  if (carrier)
    if (auto* other = carrier->get<SnakeBody>()) other->remove_part(t);
  // The old chain has let go of the tail by now; otherwise two chains would pull at it.
  if (psCollecting) psCollecting(world(), t.position(), eng::euler_degrees(burst_turn));
  if (Node* picture = t.child(0))
    if (auto* view = picture->get<eng::SpriteView>(); view && MyTail) {
      view->def.sprite = MyTail;
      // White removes any tint, so the skin's picture shows in its own colours.
      view->def.color = white;
    }
  if (was_free) HappyForAmoment();
  t.set_parent(&root(), true);
  if (SnakeBody* body = chain()) body->AddBodyPart(t);
  // Runs last, so the hook finds the tail already in the chain and under the root.
  took(t, was_free);
}

eng::Routine SnakeHead::bank(eng::Ref<Node> base) {
  Node& r = root();
  SnakeBody* body = chain();
  int k = 0;
  // The scale is noted before any tween runs, as both growth steps at the end are measured from
  // it.
  const float s0 = base ? base->local_scale().x : 0;
  // An empty chain stops the follow step, which would otherwise drag the tails back while they
  // fly.
  if (body) body->BodyParts.clear();
  for (size_t i = 2; i < r.child_count(); ++i) {
    Node& t = *r.child(i);
    ++k;
    // A tail in flight can no longer be touched, so no rival snatches it out of the bank.
    if (auto* collider = t.get<eng::Collider>()) collider->set_enabled(false);
    if (Node* b = base.get()) {
      eng::tween::move(t, b->position(), bank_fly_seconds);
      eng::tween::scale(t, banked_scale, bank_fly_seconds);
    }
  }
  bank_began(k);
  co_await eng::wait_real(bank_seconds);
  // The raised `preventadding` has kept new tails out during the wait, so these are the same
  // children that were counted.
  for (size_t i = 2; i < r.child_count(); ++i) r.child(i)->destroy();
  if (Node* picture = head_picture_of(&r))
    if (auto* hb = picture->get<HeadBehaviour>()) hb->MyTailSaved += k;
  banked(k);
  if (body) body->BodyParts.emplace_back(r.child(0));
  // Lowered only after the head is back as element 0. A tail taken into the empty chain would have
  // become its leader.
  preventadding = false;
  if (Node* b = base.get()) {
    // The space swells past its new size and then settles. With 5 tails and a start of 0.5 it goes
    // to 0.68, then to 0.6.
    eng::tween::scale(*b, s0 + float(k) * space_growth + space_overshoot, 0.2f);
    co_await eng::wait_real(0.2);
    if (Node* again = base.get()) eng::tween::scale(*again, s0 + float(k) * space_growth, 0.1f);
  }
}

// ---- the player's head --------------------------------------------------------------

TailCollecting::TailCollecting(Def d)
    : Image1(d.Image1),
      Image2(d.Image2),
      SizeUp(d.SizeUp),
      Su(d.Su),
      pick_up_clip_(std::move(d.pick_up_clip)),
      snatch_clip_(std::move(d.snatch_clip)),
      bank_clip_(std::move(d.bank_clip)) {
  // Set in the body because the member belongs to the base class, which an initialiser list cannot
  // reach.
  psCollecting = std::move(d.psCollecting);
}

void TailCollecting::on_start() {
  const int s = GWBGlobal::selected_skin(world()) - 1;
  // The stored skin counts from 1, so a stored 0 gives -1, which `wear_skin` rejects; the head
  // then founds neither home nor alliance.
  if (!wear_skin(size_t(s))) return;
  if (!team_match(world())) {
    make_home(s);
    return;
  }
  Node* base = found_alliance(s, "FriendBase", "Friend", 1);
  if (auto* player = root().get<PlayerController>()) player->TeamBase = base;
}

void TailCollecting::on_trigger_enter(Node& other) {
  if (preventadding || !play_scene(world())) return;
  const bool team = team_match(world());
  Node& r = root();
  if (other.tag() == "Tail") {
    Node* carrier = other.parent();
    if (carrier == &r) return;
    if (carrier) {
      // Tails under a parent that is not a bot are left alone.
      if (carrier->tag() != "Ai") return;
      if (team) {
        TailCollectingAi* h = bot_head(carrier);
        if (!h || h->enemy == 1) return;  // a tail of the own alliance
      }
    }
    take(other);
    return;
  }
  // Fewer than three children means head and home but no tail, so there is nothing to bank.
  if (other.tag() != "Spaces" || r.child_count() < 3) return;
  if (!team && other.parent() == &r) {
    killsmallcubeOnSpace();
  } else if (team) {
    auto* base = other.get<SpaceType>();
    if (base && base->type == 1) killsmallcubeOnSpaceTeam();
  }
}

void TailCollecting::took(Node&, bool was_free) {
  // The hints change places on a free tail until the first solo bank stores the key.
  if (was_free && !team_match(world()) &&
      eng::store(world()).get_int(hub::keys::GWBFirstGame) == 0) {
    if (Node* n = Image1.get()) n->set_active(false);
    if (Node* n = Image2.get()) n->set_active(true);
  }
  if (auto* player = root().get<PlayerController>())
    player->SpeedOfBigCube += PlayerController::speed_per_tail;
  play(was_free ? pick_up_clip_ : snatch_clip_);
}

void TailCollecting::killsmallcubeOnSpace() {
  eng::Store& store = eng::store(world());
  if (store.get_int(hub::keys::GWBFirstGame) == 0) {
    if (Node* n = Image2.get()) n->set_active(false);
    store.set_int(hub::keys::GWBFirstGame, 1);
  }
  // Raised before the routine starts, so a further contact cannot begin a second bank.
  preventadding = true;
  if (auto* player = root().get<PlayerController>()) {
    player->startParticleForAmoment();
    player->SpeedOfBigCube = PlayerController::speed_after_bank;
  }
  start_routine("killsmallcubeOnSpace", bank(root().child(1)));
}

void TailCollecting::killsmallcubeOnSpaceTeam() {
  preventadding = true;
  auto* player = root().get<PlayerController>();
  if (player) {
    player->SpeedOfBigCube = PlayerController::speed_after_bank;
    player->startParticleForAmoment();
  }
  // Without a base the tails do not fly or shrink, but they are still removed and counted.
  start_routine("killsmallcubeOnSpaceTeam", bank(player ? player->TeamBase : nullptr));
}

void TailCollecting::bank_began(int k) {
  if (eng::Text* label = text_of(Su.get())) label->set_text(fmt::format("+{}", k));
  sizeupMsg();
  play(bank_clip_);
}

void TailCollecting::banked(int k) {
  if (GWBGlobal* g = GWBGlobal::find(world())) {
    g->CurrentScore += k;
    g->ScoreUpdate();
  }
  // In a team match the tails count twice over, for the player's own score and for the alliance.
  if (team_match(world())) GWBGlobal::statics(world()).Alliance += k;
}

void TailCollecting::sizeupMsg() {
  // A second bank within the message time restarts it; the older run would otherwise hide the
  // label too early.
  stop_routine("sizeupMsg");
  start_routine("sizeupMsg", [](TailCollecting& self) -> eng::Routine {
    if (Node* su = self.Su.get()) su->set_active(true);
    eng::Ref<eng::ImageView> flash = self.SizeUp ? self.SizeUp->get<eng::ImageView>() : nullptr;
    auto fade = [&](float alpha, float seconds) {
      eng::ImageView* image = flash.get();
      if (!image) return;
      // Ends a fade still in progress, so two tweens do not write the same alpha.
      eng::kill_tweens(image->node());
      eng::tween::fade(
          *image, [image] { return image->color(); },
          [image](eng::Color c) { image->set_color(c); }, alpha, seconds, {.real_time = true});
    };
    fade(1, flash_in_seconds);
    co_await eng::wait_real(message_seconds);
    fade(0, flash_out_seconds);
    if (Node* su = self.Su.get()) su->set_active(false);
  }(*this));
}

void TailCollecting::play(const std::string& clip) {
  if (auto* source = node().get<eng::AudioSource>()) source->play_one_shot(clip);
}

// ---- a bot's head -------------------------------------------------------------------

void TailCollectingAi::on_start() {
  if (!GWBGlobal::find(world())) return;
  const bool team = team_match(world());
  if (team && !contains(root().name(), "Boss")) return;  // its founder dresses it
  const int r = world().random().range(0, skin_count);
  if (!wear_skin(size_t(r))) return;
  // The same draw chooses the pictures and the home, so a bot's space matches its skin.
  if (!team)
    make_home(r);
  else
    found_alliance(r, "EnemyBase", "Enemy", 0);
}

void TailCollectingAi::on_trigger_enter(Node& other) {
  Node& r = root();
  const bool own_space = other.tag() == "Spaces" && other.parent() == &r;
  // Noted before the early return, because a contact that begins during a bank is not repeated.
  // `home` later relies on this flag to notice that the bot is already there.
  if (own_space) on_home_ = true;
  if (preventadding || !play_scene(world())) return;
  const bool team = team_match(world());
  if (other.tag() == "Tail") {
    Node* carrier = other.parent();
    if (!carrier) {
      take(other);
      return;
    }
    if (carrier == &r) return;
    if (carrier->tag() == "Ai") {
      TailCollectingAi* h = bot_head(carrier);
      // In solo any other snake's tail is fair game. In a team match the two `enemy` values must
      // differ, as the field holds the bot's own side.
      if (!team || (h && h->enemy != enemy)) take(other);
    } else if (carrier->tag() == "Player") {
      // The player belongs to side 1, so in a team match bots of that side leave its tails alone.
      if (!team || enemy != 1) take(other);
    }
    return;
  }
  if (other.tag() != "Spaces") return;
  if (!team && own_space) {
    arrive_home();
  } else if (team) {
    auto* base = other.get<SpaceType>();
    if (base && base->type == enemy) arrive_home();
  }
}

void TailCollectingAi::on_trigger_exit(Node& other) {
  if (other.tag() == "Spaces" && other.parent() == &root()) on_home_ = false;
}

void TailCollectingAi::arrive_home() {
  Node& r = root();
  auto* ai = r.get<AiControl>();
  // Cleared before the checks below, so a visit without tails also ends the homing. Crossing home
  // by chance resets the count as well: after two choices the bot again needs three.
  if (ai) {
    ai->BackToBase = false;
    ai->nailPurchased = 0;
  }
  if (preventadding || r.child_count() <= 2) return;
  preventadding = true;
  if (team_match(world()))
    start_routine("killsmallcubeOnSpaceTeam", bank(ai ? ai->TeamBase : nullptr));
  else
    start_routine("killsmallcubeOnSpace", bank(r.child(1)));
}

void TailCollectingAi::banked(int k) {
  // In solo a bot's bank shows up just in the count on its head picture, which `bank` has already
  // raised.
  if (!team_match(world())) return;
  GWBGlobalStatics& s = GWBGlobal::statics(world());
  (enemy != 0 ? s.Alliance : s.Enemy) += k;
}

}  // namespace tail
