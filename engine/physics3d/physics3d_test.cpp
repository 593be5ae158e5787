#include "engine/physics3d/physics3d.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/testing/digest.h"

namespace eng {
namespace {

constexpr float step = 0.02f;

// Writes down every physics event its node receives, as "enter Other".
struct Recorder : Component {
  std::vector<std::string> lines;
  std::vector<Contact> contacts;
  void on_trigger_enter(Node& o) override { lines.push_back(fmt::format("enter {}", o.name())); }
  void on_trigger_stay(Node& o) override { lines.push_back(fmt::format("stay {}", o.name())); }
  void on_trigger_exit(Node& o) override { lines.push_back(fmt::format("exit {}", o.name())); }
  void on_contact_begin(const Contact& c) override { add("begin", c); }
  void on_contact_stay(const Contact& c) override { add("stay", c); }
  void on_contact_end(const Contact& c) override { add("end", c); }
  void add(const char* what, const Contact& c) {
    lines.push_back(fmt::format("{} {}", what, c.other->name()));
    contacts.push_back(c);
  }
  int count(const std::string& line) const {
    return int(std::count(lines.begin(), lines.end(), line));
  }
};

struct Fixture : ::testing::Test {
  World w{7};
  Physics3D& physics = Physics3D::install(w);

  Node& ground() {
    Node& g = w.create("Ground");
    g.set_position({0, -0.5f, 0});
    g.add<Collider>(Collider::Def{.size = {40, 1, 40}});
    return g;
  }
  Node& ball(std::string name, Vec3 at, Body::Def def = {}) {
    Node& n = w.create(std::move(name));
    n.set_position(at);
    n.add<Body>(def);
    n.add<Collider>(Collider::Def{.shape = Collider::Shape::sphere});
    return n;
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i) w.step(step);
  }
};

// ---- determinism ------------------------------------------------------------------

uint64_t hash_positions(const World& w) {
  Digest d;
  for (auto& root : w.roots()) {
    d.pod(root->position());
    d.pod(root->rotation());
  }
  return d.value();
}

uint64_t run_pile(uint64_t seed) {
  World w(seed);
  Physics3D::install(w);
  Node& g = w.create("Ground");
  g.set_position({0, -0.5f, 0});
  g.add<Collider>(Collider::Def{.size = {20, 1, 20}});
  for (int i = 0; i < 60; ++i) {
    Node& n = w.create(fmt::format("B{}", i));
    n.set_position({w.random().range(-2.0f, 2.0f), 1 + i * 0.6f, w.random().range(-2.0f, 2.0f)});
    n.set_euler({w.random().range(0.0f, 90.0f), 0, 0});
    n.add<Body>();
    n.add<Collider>(i % 2 ? Collider::Def{.shape = Collider::Shape::sphere}
                          : Collider::Def{.size = {0.8f, 0.5f, 0.6f}});
  }
  for (int i = 0; i < 1000; ++i) w.step(step);
  return hash_positions(w);
}

TEST(Physics3DDeterminism, SameSeedGivesBitIdenticalPilesAfterAThousandSteps) {
  EXPECT_EQ(run_pile(3), run_pile(3));
  // The hash must see the bodies: another seed piles them differently.
  EXPECT_NE(run_pile(3), run_pile(4));
}

// ---- events ------------------------------------------------------------------------

TEST_F(Fixture, TriggerReportsEnterAndExitExactlyOnceToBothSidesWhenABodyPassesThrough) {
  Node& gate = w.create("Gate");
  gate.add<Collider>(Collider::Def{.size = {2, 2, 0.5f}, .trigger = true});
  auto& at_gate = gate.add<Recorder>();
  Node& b = ball("Ball", {0, 0, -3}, {.gravity = false});
  auto& at_ball = b.add<Recorder>();
  b.get<Body>()->set_velocity({0, 0, 5});
  run(70);  // 7 m: through the gate and well past it

  EXPECT_GT(b.position().z, 3.0f);
  for (auto* rec : {&at_gate, &at_ball}) {
    const std::string other = rec == &at_gate ? "Ball" : "Gate";
    EXPECT_EQ(rec->count(fmt::format("enter {}", other)), 1);
    EXPECT_EQ(rec->count(fmt::format("exit {}", other)), 1);
    ASSERT_GE(rec->lines.size(), 3u);
    EXPECT_EQ(rec->lines.front(), fmt::format("enter {}", other));
    EXPECT_EQ(rec->lines.back(), fmt::format("exit {}", other));
    EXPECT_GT(rec->count(fmt::format("stay {}", other)), 0);
  }
}

TEST_F(Fixture, ContactBeginsOnceWhileRestingAndEndsOnceWhenLifted) {
  Node& g = ground();
  auto& at_ground = g.add<Recorder>();
  Node& b = ball("Ball", {0, 2, 0});
  auto& at_ball = b.add<Recorder>();
  run(100);
  EXPECT_EQ(at_ball.count("begin Ground"), 1);
  EXPECT_EQ(at_ground.count("begin Ball"), 1);
  EXPECT_EQ(at_ball.count("end Ground"), 0);
  // The ball rests on the ground: the normal points from the ground up to it.
  ASSERT_FALSE(at_ball.contacts.empty());
  EXPECT_GT(at_ball.contacts.back().normal.y, 0.99f);
  EXPECT_LT(at_ground.contacts.back().normal.y, -0.99f);
  EXPECT_NEAR(b.position().y, 0.5f, 0.05f);

  b.get<Body>()->set_velocity({0, 8, 0});
  run(20);
  EXPECT_EQ(at_ball.count("end Ground"), 1);
  EXPECT_EQ(at_ground.count("end Ball"), 1);
  EXPECT_EQ(at_ball.count("begin Ground"), 1);
}

TEST_F(Fixture, TriggerOnAChildReportsToTheBodyNodeAboveItToo) {
  Node& player = ball("Player", {0, 0, 0}, {.gravity = false});
  auto& at_player = player.add<Recorder>();
  Node& ring = player.add_child("Ring");
  ring.add<Collider>(Collider::Def{.shape = Collider::Shape::sphere, .radius = 3, .trigger = true});
  auto& at_ring = ring.add<Recorder>();
  Node& toy = ball("Toy", {2, 0, 0}, {.gravity = false});
  run(2);
  EXPECT_EQ(at_ring.count("enter Toy"), 1);
  EXPECT_EQ(at_player.count("enter Toy"), 1);
  // The ring never reports its own body.
  EXPECT_EQ(at_ring.count("enter Player"), 0);
  EXPECT_EQ(ring.get<Collider>()->attached_body(), player.get<Body>());
  (void)toy;
}

TEST_F(Fixture, ATriggerMovedByCodeFindsABodyThatHasGoneToSleep) {
  ground();
  Node& b = ball("Sleeper", {0, 0.5f, 0});
  auto& at_ball = b.add<Recorder>();
  run(200);
  ASSERT_TRUE(b.get<Body>()->sleeping());
  Node& sweep = w.create("Sweep");  // no body of its own: a piece moved by code
  sweep.set_position({-4, 0.5f, 0});
  sweep.add<Collider>(Collider::Def{.size = {1, 2, 2}, .trigger = true});
  for (int i = 0; i < 80; ++i) {
    sweep.translate({0.1f, 0, 0});
    w.step(step);
  }
  EXPECT_EQ(at_ball.count("enter Sweep"), 1);
  EXPECT_EQ(at_ball.count("exit Sweep"), 1);
}

// A hook that does something drastic when the ball first touches the crate.
// It acts once, and touches nothing of itself afterwards: the act may have
// destroyed it.
struct Drastic : Component {
  std::function<void(Node& self, Node& other)> act;
  void on_contact_begin(const Contact& c) override { once(*c.other); }
  void on_trigger_enter(Node& other) override { once(other); }
  void once(Node& other) {
    if (!act) return;
    auto run = std::move(act);
    act = nullptr;
    run(node(), other);
  }
};

// What each recorder still standing heard, e.g. "Crate 1/1 Ball 1/0" for one
// begin (or enter) and one end (or exit) at the crate.
std::string heard(const std::vector<Ref<Recorder>>& recorders) {
  std::string s;
  for (const Ref<Recorder>& r : recorders) {
    if (!r) continue;
    int begins = 0, ends = 0;
    for (const std::string& line : r->lines) {
      begins += line.starts_with("begin") || line.starts_with("enter");
      ends += line.starts_with("end") || line.starts_with("exit");
    }
    s += fmt::format("{} {}/{} ", r->node().name(), begins, ends);
  }
  return s;
}

TEST(Physics3DHooks, DestroyingOrDisablingInsideAHookIsSafeAndTheSurvivorsHearTheEnd) {
  struct Case {
    const char* name;
    bool trigger;  // the crate is a trigger piece, else a fixed solid body
    std::function<void(Node& self, Node& other)> act;  // run by the ball, first touch
    std::string heard;
  };
  const std::vector<Case> cases = {
      // The ball is gone by the next step: nobody is left to name in an exit.
      {"destroy self", true, [](Node& s, Node&) { s.destroy(); }, "Crate 1/0 "},
      {"destroy other", true, [](Node&, Node& o) { o.destroy(); }, "Ball 1/0 "},
      // Without its body the ball is a fixed piece, which a bodiless trigger
      // does not see: both hear the exit.
      {"disable own body", true, [](Node& s, Node&) { s.get<Body>()->set_enabled(false); },
       "Crate 1/1 Ball 1/1 "},
      // The ball's recorder comes after the hook that switched its node off.
      {"deactivate self", true, [](Node& s, Node&) { s.set_active(false); }, "Crate 1/1 Ball 0/0 "},
      {"clear the scene", true, [](Node& s, Node&) { s.world().clear_scene(); }, ""},
      {"destroy other solid", false, [](Node&, Node& o) { o.destroy(); }, "Ball 1/0 "},
      // The crate's collider stays as a fixed piece, which the ball then meets
      // (and drifts off) as a new pair.
      {"disable other body", false, [](Node&, Node& o) { o.get<Body>()->set_enabled(false); },
       "Crate 2/2 Ball 2/2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World w(1);
    Physics3D::install(w);
    Node& crate = w.create("Crate");
    if (!c.trigger) crate.add<Body>(Body::Def{.type = Body::Type::fixed});
    crate.add<Collider>(Collider::Def{.trigger = c.trigger});
    Ref<Recorder> at_crate = &crate.add<Recorder>();
    Node& ball = w.create("Ball");
    ball.set_position({0, 0, -2});
    ball.add<Body>(Body::Def{.gravity = false}).set_velocity({0, 0, 4});
    ball.add<Collider>(Collider::Def{.shape = Collider::Shape::sphere});
    ball.add<Drastic>().act = c.act;
    Ref<Recorder> at_ball = &ball.add<Recorder>();
    for (int i = 0; i < 60; ++i) w.step(step);
    EXPECT_EQ(heard({at_crate, at_ball}), c.heard);
  }
}

// ---- bodies and nodes ------------------------------------------------------------

TEST_F(Fixture, ForcesActForOneStepAndImpulsesAtOnce) {
  Node& a = ball("A", {0, 10, 0}, {.mass = 2, .gravity = false});
  Node& b = ball("B", {5, 10, 0}, {.mass = 2, .gravity = false});
  a.get<Body>()->apply_force({100, 0, 0});  // 100 N × 0.02 s / 2 kg
  b.get<Body>()->apply_impulse({4, 0, 0});  // 4 N·s / 2 kg, before any step
  EXPECT_NEAR(b.get<Body>()->velocity().x, 2.0f, 1e-5f);
  run(3);
  EXPECT_NEAR(a.get<Body>()->velocity().x, 1.0f, 1e-4f);
  EXPECT_NEAR(b.get<Body>()->velocity().x, 2.0f, 1e-4f);
}

TEST_F(Fixture, NodesAndBodiesFollowEachOtherBothWays) {
  ground();
  // Dynamic: the solver writes the node; setting the node teleports the body.
  Node& falling = ball("Falling", {0, 5, 0});
  run(10);
  EXPECT_LT(falling.position().y, 5.0f);
  falling.set_position({8, 3, 0});
  run(1);
  EXPECT_NEAR(falling.position().x, 8.0f, 1e-3f);
  EXPECT_NEAR(falling.position().y, 3.0f, 0.1f);

  // Kinematic: code moves the node, the body pushes a dynamic one out of the way.
  Node& pusher = w.create("Pusher");
  pusher.set_position({-3, 0.5f, 5});
  pusher.add<Body>(Body::Def{.type = Body::Type::kinematic});
  pusher.add<Collider>();
  Node& pushed = ball("Pushed", {0, 0.5f, 5});
  run(30);
  for (int i = 0; i < 60; ++i) {
    pusher.translate({0.05f, 0, 0});
    w.step(step);
  }
  EXPECT_NEAR(pusher.position().x, 0.0f, 1e-4f);
  EXPECT_GT(pushed.position().x, 0.9f);
  EXPECT_NEAR(pusher.get<Body>()->velocity().x, 2.5f, 1e-3f);
}

TEST_F(Fixture, LockedAxesAndGravityOffHoldTheBodyWhereCodeWants) {
  Node& n = ball("Locked", {0, 3, 0},
                 {.lock_position = {.y = true}, .lock_rotation = {true, true, true}});
  n.get<Body>()->set_velocity({1, 0, 0});
  n.get<Body>()->set_angular_velocity({3, 3, 3});
  Node& floating = ball("Floating", {5, 3, 0}, {.gravity = false});
  run(50);
  EXPECT_NEAR(n.position().y, 3.0f, 1e-5f);
  EXPECT_NEAR(n.position().x, 1.0f, 1e-3f);
  EXPECT_NEAR(glm::angle(n.rotation()), 0.0f, 1e-5f);
  EXPECT_NEAR(floating.position().y, 3.0f, 1e-5f);
}

TEST_F(Fixture, GrowingANodeScaleGrowsItsCollider) {
  ground();
  Node& b = ball("Ball", {0, 0.5f, 0});
  run(50);
  EXPECT_NEAR(b.position().y, 0.5f, 0.05f);
  EXPECT_TRUE(physics.nodes_in_sphere({1.2f, 0.5f, 0}, 0.1f).empty());
  b.set_local_scale(Vec3(3));
  run(50);
  // Radius 1.5 now: it rests higher and reaches the probe.
  EXPECT_NEAR(b.position().y, 1.5f, 0.05f);
  EXPECT_EQ(physics.nodes_in_sphere({1.2f, 1.5f, 0}, 0.1f), std::vector<Node*>{&b});
}

TEST_F(Fixture, ATriggerThatGrowsAndShrinksInPlaceFindsAndLosesWhatItReaches) {
  // Resized by its radius and by its node's scale, as rings are, step after step.
  Node& ring = w.create("Ring");
  auto& seen = ring.add<Recorder>();
  auto& trigger = ring.add<Collider>(
      Collider::Def{.shape = Collider::Shape::sphere, .radius = 1, .trigger = true});
  Node& post = w.create("Post");  // a body: two fixed things never meet
  post.set_position({3, 0, 0});
  post.add<Body>(Body::Def{.gravity = false, .can_sleep = false});
  post.add<Collider>(Collider::Def{.size = {1, 1, 1}});
  run(2);
  EXPECT_EQ(seen.count("enter Post"), 0);
  for (float r = 1.2f; r <= 3.0f; r += 0.2f) {
    trigger.set_radius(r);
    run(1);
  }
  EXPECT_EQ(seen.count("enter Post"), 1) << "grown to reach it";
  ring.set_local_scale(Vec3(0.5f));  // a shrinking node takes its trigger with it
  run(2);
  EXPECT_EQ(seen.count("exit Post"), 1);
  ring.set_local_scale(Vec3(1));
  run(2);
  EXPECT_EQ(seen.count("enter Post"), 2);
}

TEST_F(Fixture, LayersThatDoNotCollidePassThroughEachOther) {
  physics.set_layers_collide(0, 3, false);
  Node& g = ground();
  Node& ghost = ball("Ghost", {0, 1, 0});
  ghost.set_layer(3);
  Node& solid = ball("Solid", {3, 1, 0});
  run(40);
  EXPECT_LT(ghost.position().y, -1.0f);
  EXPECT_NEAR(solid.position().y, 0.5f, 0.05f);
  (void)g;
}

// ---- queries ---------------------------------------------------------------------

TEST_F(Fixture, NodesInSphereFindsTouchingCollidersByMask) {
  // Four unit boxes in a row, on layers 0..3; the last one is a trigger.
  for (int i = 0; i < 4; ++i) {
    Node& n = w.create(fmt::format("N{}", i));
    n.set_layer(i);
    n.set_position({i * 2.0f, 0, 0});
    n.add<Collider>(Collider::Def{.trigger = i == 3});
  }
  Node& far_away = w.create("Far");
  far_away.set_position({0, 20, 0});
  far_away.add<Collider>();
  auto names = [&](Vec3 c, float r, QueryFilter f) {
    std::string s;
    for (Node* n : physics.nodes_in_sphere(c, r, f)) s += fmt::format("{} ", n->name());
    return s;
  };
  struct Case {
    Vec3 centre;
    float radius;
    QueryFilter filter;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{3, 0, 0}, 10, {}, "N0 N1 N2 N3 "},
      {{3, 0, 0}, 10, {.triggers = false}, "N0 N1 N2 "},
      {{3, 0, 0}, 10, {.layers = layer_bit(1) | layer_bit(3)}, "N1 N3 "},
      {{1, 0, 0}, 0.49f, {}, ""},  // the gap between N0 and N1
      {{1, 0, 0}, 0.51f, {}, "N0 N1 "},
      {{2, 1.6f, 0}, 0.5f, {}, ""},  // above N1's top face (y 0.5) by 1.1
      {{2, 0.9f, 0}, 0.5f, {}, "N1 "},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.centre, c.radius, c.filter), c.expected);
}

TEST_F(Fixture, RaysHitTheNearestColliderAndListEveryOneInOrder) {
  for (int i = 0; i < 3; ++i) {
    Node& n = w.create(fmt::format("Wall{}", i));
    n.set_position({0, 0, 5.0f + i * 3});
    n.add<Collider>(Collider::Def{.size = {4, 4, 1}, .trigger = i == 0});
  }
  Ray ray{{0, 0, 0}, {0, 0, 1}};
  auto first = physics.ray_cast(ray, 100);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->node->name(), "Wall0");
  EXPECT_NEAR(first->distance, 4.5f, 1e-3f);
  EXPECT_NEAR(first->normal.z, -1.0f, 1e-3f);
  auto solid = physics.ray_cast(ray, 100, {.triggers = false});
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->node->name(), "Wall1");
  EXPECT_FALSE(physics.ray_cast(ray, 4.0f));
  std::string order;
  for (auto& h : physics.ray_cast_all(ray, 100)) order += fmt::format("{} ", h.node->name());
  EXPECT_EQ(order, "Wall0 Wall1 Wall2 ");
}

TEST_F(Fixture, ARayThroughAScreenPointHitsTheNodeDrawnThere) {
  w.screen() = {800, 600};
  Node& cam = w.create("Camera");
  cam.set_tag("MainCamera");
  cam.set_position({0, 5, -10});
  cam.look_at({0, 0, 0});
  Camera& camera = cam.add<Camera>();
  std::vector<Node*> crates;
  for (int i = 0; i < 3; ++i) {
    Node& n = w.create(fmt::format("Crate{}", i));
    n.set_position({-4.0f + 4 * i, 0, 2.0f * i});
    n.add<Collider>();
    crates.push_back(&n);
  }
  for (Node* n : crates) {
    Vec3 s = camera.world_to_screen(n->position());
    auto hit = physics.ray_cast_screen({s.x, s.y}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, n);
    EXPECT_EQ(w.pick({s.x, s.y}), n);
  }
  EXPECT_EQ(w.pick({5, 595}), nullptr);  // top-left corner: sky
}

}  // namespace
}  // namespace eng
