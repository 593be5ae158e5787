/*
 * Runs small 2D worlds and checks where their nodes come to rest, what their contact hooks hear
 * and what point queries return. A Stage owns a fresh world for each case, so no body, layer
 * setting or log line carries over to the next. Tests build a scene, step it with run(), then
 * compare nodes, bodies and hinges with values worked out from the geometry. Shapes join the
 * simulation at the next step or query, so a scene may be put together in several calls before the
 * first one. Recorder components count the hooks they hear, and Duel plays a scripted fight whose
 * poses are compared bit for bit between worlds.
 */
#include "engine/physics2d/physics2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/world.h"

namespace eng {
namespace {

// Serves both as the frame length and as the fixed step, so one w.step(dt) makes one physics step
// and run(60) is one second.
constexpr float dt = 1.0f / 60;

// Degrees of a node's turn about z, in (-180, 180].
float z_degrees(const Node& n) {
  // The turned x axis gives the angle: after a 45 degree turn it is about (0.71, 0.71), and atan2
  // of those two is 45.
  Vec3 r = n.right();
  return std::atan2(r.y, r.x) * 180 / 3.14159265f;
}

// The world must stay declared before the reference: members are built in order, and install()
// needs a finished world. Silencing the log does not empty it, since the bow-tie test still finds
// its warning there with contains().
struct Stage {
  World w;
  Physics2D& physics;
  Stage() : physics(Physics2D::install(w)) {
    w.log().silence();
    w.time().fixed_step = dt;
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) w.step(dt);
  }
  /// A fixed slab 20 m wide whose top is at y = 0.
  Node& ground(Shape2D::Def def = {.size = {20, 1}}) {
    Node& g = w.create("Ground");
    g.set_tag("ForeGround");
    // Centred half a metre down, the 1 m thick default slab reaches up to exactly 0. A caller's
    // def replaces the default whole, so it has to give the size again to keep that top edge. With
    // no Body2D on the node, the shape is a fixed part of the scene.
    g.set_position({0, -0.5f, 0});
    g.add<Shape2D>(def);
    return g;
  }
  // With the defaults this is a dynamic 1 x 1 m box, so its centre rests at y = 0.5 on ground().
  Node& box(std::string name, Vec2 at, Shape2D::Def shape = {}, Body2D::Def body = {}) {
    Node& n = w.create(std::move(name));
    n.set_position({at, 0});
    n.add<Body2D>(body);
    n.add<Shape2D>(shape);
    return n;
  }
};

// Counts solid touches and sensor overlaps apart, so a report through the wrong kind of hook shows
// as a wrong count.
struct Recorder : Component {
  struct Count {
    int begin = 0, stay = 0, end = 0;
    std::vector<Node*> others;  // every begin's and end's other node
  };
  Count contact, trigger;
  Vec3 first_normal{0};
  // Called last in the begin hooks, after the counts are taken, so a callback that destroys this
  // node leaves nothing here still to be read or written.
  std::function<void(Node& other)> on_begin;

  void on_contact_begin(const Contact& c) override {
    // The count is compared before it goes up, so the normal comes from the first touch and later
    // ones leave it alone.
    if (contact.begin++ == 0) first_normal = c.normal;
    contact.others.push_back(c.other);
    if (on_begin) on_begin(*c.other);
  }
  void on_contact_stay(const Contact&) override { ++contact.stay; }
  void on_contact_end(const Contact& c) override {
    ++contact.end;
    contact.others.push_back(c.other);
  }
  void on_trigger_enter(Node& other) override {
    ++trigger.begin;
    trigger.others.push_back(&other);
    if (on_begin) on_begin(other);
  }
  void on_trigger_stay(Node&) override { ++trigger.stay; }
  void on_trigger_exit(Node& other) override {
    ++trigger.end;
    trigger.others.push_back(&other);
  }
};

// Two fighters of three hinged parts each, kicked at scripted steps, over
// a heap of boxes: everything the simulation does at once.
struct Duel {
  struct Fighter {
    Body2D* shin = nullptr;
    Hinge2D* upper = nullptr;
    Hinge2D* lower = nullptr;
    // Sign of the sideways kick: -1 pushes towards -x, 1 towards +x. It also mirrors the hinge
    // angles in press().
    float side = 1;
  };
  Stage s;
  Fighter one, two;
  // Kept in creation order, which is the same for equal box counts, so the results of two duels
  // line up float by float.
  std::vector<Node*> bodies;

  // Stacks three parts that meet edge to edge: the torso spans y 1.1 to 2.1, the thigh 0.6 to 1.1
  // and the shin 0.1 to 0.6. The parts share a group and so never push each other, while the two
  // fighters need different groups to be able to collide.
  Fighter fighter(const std::string& name, float x, float side, int group) {
    Node& root = s.w.create(name);
    auto part = [&](const char* part_name, Vec2 at, Vec2 size) -> Node& {
      Node& n = root.add_child(part_name);
      n.set_position({x + at.x, at.y, 0});
      n.add<Body2D>();
      n.add<Shape2D>(Shape2D::Def{.size = size, .group = group});
      bodies.push_back(&n);
      return n;
    };
    Node& torso = part("Body", {0, 1.6f}, {0.6f, 1.0f});
    Node& thigh = part("UpLeg", {0, 0.85f}, {0.25f, 0.5f});
    Node& shin = part("DownLeg", {0, 0.35f}, {0.25f, 0.5f});
    // The anchor is the top edge of the lower part: 0.85 + 0.25 = 1.1 for the thigh, just where
    // the torso ends. Limits are on with both bounds left at 0, so the joints start locked
    // straight whatever the motor does.
    Hinge2D::Def joint{.anchor = {0, 0.25f},
                       .motor = true,
                       .motor_speed = -5,
                       .max_motor_torque = 400,
                       .limits = true};
    joint.connected = torso.get<Body2D>();
    Hinge2D& upper = thigh.add<Hinge2D>(joint);
    // Each hinge takes its own copy of the def, so changing the connected body here leaves the
    // upper hinge tied to the torso.
    joint.connected = thigh.get<Body2D>();
    Hinge2D& lower = shin.add<Hinge2D>(joint);
    return {shin.get<Body2D>(), &upper, &lower, side};
  }

  explicit Duel(int boxes) {
    s.ground();
    one = fighter("FighterOne", -2, -1, 1);
    two = fighter("FighterTwo", 2, 1, 2);
    // Rows of 16 boxes, 0.6 m apart: box 17 is column 1 of row 1, at x = -3.9 and y = 3.6. Boxes
    // are 0.4 m wide, so they start 0.2 m clear of one another.
    for (int i = 0; i < boxes; ++i)
      bodies.push_back(&s.box("Box" + std::to_string(i),
                              {-4.5f + 0.6f * static_cast<float>(i % 16), 3.0f + 0.6f * (i / 16)},
                              {.size = {0.4f, 0.4f}}));
  }

  // Equal bounds lock a joint at one angle. Side -1 gives -40 degrees at the upper hinge and 120
  // at the lower one, side 1 gives 40 and -120. The force acts for the coming step alone, so this
  // has to be called right before the step it belongs to.
  static void press(Fighter& f) {
    f.upper->set_motor_speed(-100);
    f.lower->set_motor_speed(-100);
    f.upper->set_limits(-40 * -f.side, -40 * -f.side);
    f.lower->set_limits(120 * -f.side, 120 * -f.side);
    f.shin->add_force({600 * f.side, 2000});
  }
  // Locks both joints back at the angle they were built with, which straightens the leg.
  static void fold(Fighter& f) {
    f.upper->set_motor_speed(-5);
    f.lower->set_motor_speed(-5);
    f.upper->set_limits(0, 0);
    f.lower->set_limits(0, 0);
  }

  /// Every body node's position and rotation after `steps` physics steps.
  std::vector<float> play(int steps, int press_one_at) {
    // With press_one_at = 0, fighter one kicks at steps 0, 45, 90 and folds 18 steps later, while
    // fighter two kicks at 7, 67, 127. The unequal periods keep shifting the two against each
    // other. press_one_at must stay below 27, or the remainder never reaches press_one_at + 18 and
    // the leg is not folded again.
    for (int i = 0; i < steps; ++i) {
      if (i % 45 == press_one_at) press(one);
      if (i % 45 == press_one_at + 18) fold(one);
      if (i % 60 == 7) press(two);
      if (i % 60 == 25) fold(two);
      s.w.step(dt);
    }
    // Shows that each frame made one physics step, so the kicks above fell on the intended steps.
    EXPECT_EQ(s.w.time().physics_steps, static_cast<uint64_t>(steps));
    std::vector<float> out;
    for (Node* n : bodies) {
      Vec3 p = n->position();
      Quat q = n->rotation();
      // Seven floats per body: 40 boxes and 6 fighter parts make 322.
      out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
    }
    return out;
  }
};

TEST(Physics2D, SameInputsGiveBitIdenticalTransformsAfterAThousandSteps) {
  Duel first(40), second(40), other(40);
  // Zero steps returns the poses as built, the baseline that shows the later runs moved something.
  std::vector<float> start = Duel(40).play(0, 0);
  std::vector<float> a = first.play(1000, 0);
  std::vector<float> b = second.play(1000, 0);
  std::vector<float> c = other.play(1000, 1);  // one fighter presses a step later
  ASSERT_EQ(a.size(), b.size());
  // Comparing bytes allows no tolerance; even 0 against -0 would count as a difference.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // The comparison can fail: things moved, and a small change shows.
  EXPECT_NE(std::memcmp(a.data(), start.data(), a.size() * sizeof(float)), 0);
  EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(float)), 0);
}

TEST(Physics2D, StepLengthIsTheWorldsFixedStep) {
  for (float h : {0.02f, 0.002f}) {
    SCOPED_TRACE(h);
    Stage s;
    s.physics.set_gravity({0, -10});
    // Overrides the Stage's step; the frame below has the same length, so it holds exactly one
    // physics step.
    s.w.time().fixed_step = h;
    Node& ball = s.box("Ball", {0, 5}, {.kind = Shape2D::Kind::circle});
    s.w.step(h);
    EXPECT_EQ(s.w.time().physics_steps, 1u);
    EXPECT_FLOAT_EQ(ball.get<Body2D>()->velocity().y, -10 * h);
    // Velocity is updated before position, so the first step already moves the ball: with h = 0.02
    // the speed becomes -0.2 m/s and the height 5 - 0.004 = 4.996. Updating position first would
    // leave it at 5.
    EXPECT_FLOAT_EQ(ball.position().y, 5 - 10 * h * h);
  }
}

TEST(Physics2D, HingeMotorDrivesToItsLimitAndStopsThere) {
  struct Case {
    // The angles are in degrees, and rest is where the arm should stop.
    float speed, lower, upper, rest;
  };
  const std::vector<Case> cases = {
      {90, -30, 45, 45},
      {-90, -30, 45, -30},
      {-100, 120, 120, 120},  // locked limits win over the motor's direction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    Stage s;
    s.physics.set_gravity({0, 0});
    // A 2 m arm pinned to the scene at its left end, the origin.
    Node& arm = s.box("Arm", {1, 0}, {.size = {2, 0.2f}});
    auto& hinge = arm.add<Hinge2D>(Hinge2D::Def{.anchor = {-1, 0},
                                                .motor = true,
                                                .motor_speed = c.speed,
                                                .max_motor_torque = 100,
                                                .limits = true,
                                                .lower_angle = c.lower,
                                                .upper_angle = c.upper});
    // Three seconds is ample: at 90 degrees/s the arm reaches 45 in half a second, and the rest of
    // the run shows that it stays there.
    s.run(180);
    EXPECT_NEAR(hinge.angle(), c.rest, 1.0f);
    EXPECT_NEAR(hinge.speed(), 0, 1.0f);
    // The hinge angle equals the node's own turn because the other side is the scene, which does
    // not turn, and the arm started at zero.
    EXPECT_NEAR(z_degrees(arm), c.rest, 1.0f);
    float r = c.rest * 3.14159265f / 180;
    // The centre stays 1 m from the pivot, so at 45 degrees it lies at about (0.71, 0.71). A
    // slipping anchor would show here even with the angle right.
    EXPECT_NEAR(arm.position().x, std::cos(r), 0.02f);
    EXPECT_NEAR(arm.position().y, std::sin(r), 0.02f);

    // Changed at run time: the legs fold back to zero.
    hinge.set_motor_speed(-5);
    // The zero-width range decides where the arm goes, not the motor: from -30 degrees a speed of
    // -5 alone would turn it further away.
    hinge.set_limits(0, 0);
    s.run(120);
    EXPECT_NEAR(hinge.angle(), 0, 1.0f);
    EXPECT_NEAR(z_degrees(arm), 0, 1.0f);
  }
}

TEST(Physics2D, HingeHoldsAgainWithItsAnchorsWhenItsBodyComesBack) {
  Stage s;
  Node& post = s.box("Post", {0, 2}, {.size = {0.2f, 0.2f}}, {.kind = Body2D::Kind::fixed});
  Node& arm = s.box("Arm", {1, 2}, {.size = {2, 0.2f}});
  // The anchor lies at the arm's left end, world (0, 2), the centre of the post. Both bounds are
  // 0, so the joint is rigid and gravity cannot swing the arm down.
  auto& hinge = arm.add<Hinge2D>(
      Hinge2D::Def{.connected = post.get<Body2D>(), .anchor = {-1, 0}, .limits = true});
  s.run(30);
  ASSERT_TRUE(hinge.joined());
  EXPECT_NEAR(arm.position().y, 2, 0.02f) << "held level by its locked hinge";

  // The joint ends with the post's body at once, so joined() is false before another step has run.
  post.set_active(false);
  EXPECT_FALSE(hinge.joined());
  s.run(30);
  EXPECT_LT(arm.position().y, 1.5f) << "falls while the post is away";

  // The hinge comes back with the anchors and zero angle of its first join, so it has to pull the
  // fallen arm up to (1, 2). Anchors taken afresh would hold the arm where it had dropped to, and
  // the position checks would fail.
  post.set_active(true);
  s.run(90);
  ASSERT_TRUE(hinge.joined());
  EXPECT_NEAR(arm.position().x, 1, 0.05f);
  EXPECT_NEAR(arm.position().y, 2, 0.05f);
  EXPECT_NEAR(hinge.angle(), 0, 2.0f);
}

TEST(Physics2D, NodesMovedByCodeCarryTheirBodies) {
  struct Case {
    const char* name;
    Body2D::Kind kind;
    bool pushes;  // travels through the step, so what it meets is shoved
  };
  for (const Case& c : {Case{"dynamic jumps", Body2D::Kind::dynamic, false},
                        Case{"kinematic travels", Body2D::Kind::kinematic, true},
                        Case{"fixed jumps", Body2D::Kind::fixed, false}}) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.physics.set_gravity({0, 0});
    Node& mover = s.box("Mover", {0, 0}, {}, {.kind = c.kind});
    // In the way of a travelling mover; out of reach of a jumping one, which
    // would be shoved back by what it lands in.
    Node& ball = s.box("Ball", {c.pushes ? 1.2f : 5.0f, 0}, {.kind = Shape2D::Kind::circle});
    // Lets the bodies and shapes join at their first poses, so that the change below counts as a
    // move made by code.
    s.run(1);
    mover.set_position({0.5f, 0.25f, 0});
    mover.set_euler({0, 0, 30});
    s.run(1);
    auto& body = *mover.get<Body2D>();
    EXPECT_NEAR(body.position().x, 0.5f, 1e-4f);
    EXPECT_NEAR(body.position().y, 0.25f, 1e-4f);
    EXPECT_NEAR(body.angle(), 30, 1e-2f);
    EXPECT_NEAR(mover.position().x, 0.5f, 1e-4f) << "the node stays where it was put";
    if (c.pushes) {
      // The gap between mover and ball is 0.2 m and the mover travels 0.5 m within one step, so it
      // must hit the ball on its way.
      EXPECT_GT(ball.get<Body2D>()->velocity().x, 1.0f);
    }
    s.run(10);
    // The speed a kinematic body needs to reach its node has to end with that step; left on, it
    // would carry the body about half a metre further each step.
    EXPECT_NEAR(body.position().x, 0.5f, 1e-3f) << "moving the node is no lasting push";
    EXPECT_NEAR(body.velocity().x, 0, 1e-3f);
  }
}

TEST(Physics2D, ConcaveSpriteOutlineCollidesWhereItIsAndNotInItsNotch) {
  // A U three units wide: arms one unit thick, a notch one unit wide whose
  // floor lies one unit above the bottom.
  Sprite u{.name = "U",
           .shape = SpriteShape::polygon,
           .size = {3, 3},
           .outline = {{-1.5f, -1.5f},
                       {1.5f, -1.5f},
                       {1.5f, 1.5f},
                       {0.5f, 1.5f},
                       {0.5f, -0.5f},
                       {-0.5f, -0.5f},
                       {-0.5f, 1.5f},
                       {-1.5f, 1.5f}},
           .image = nullptr};
  struct Case {
    const char* name;
    bool on_body;  // on a child of a fixed body rather than fixed by itself
    float scale;
  };
  for (const Case& c : {Case{"fixed shape", false, 1}, Case{"child of a body", true, 2}}) {
    SCOPED_TRACE(c.name);
    Stage s;
    // Puts the bottom of the U at y = 0 for either scale, as it reaches 1.5 units below its
    // centre.
    const Vec2 centre{0, 1.5f * c.scale};
    auto at = [&](Vec2 local) { return centre + local * c.scale; };
    Node& holder = s.w.create("Holder");
    Node* cup = &holder;
    if (c.on_body) {
      holder.set_position({centre + Vec2(5, 0), 0});
      holder.set_local_scale(Vec3(c.scale));
      holder.add<Body2D>(Body2D::Def{.kind = Body2D::Kind::fixed});
      cup = &holder.add_child("Cup");
      // The parent's scale of 2 turns -2.5 into -5 m, which cancels the holder's shift. The cup
      // lands on centre only if both offset and scale are taken into account.
      cup->set_local_position({-5 / c.scale, 0, 0});
    } else {
      holder.set_position({centre, 0});
    }
    cup->add<Shape2D>(Shape2D::from_sprite(u));

    struct Probe {
      Vec2 local;
      bool solid;
    };
    // The points sit in each arm, in the base, in the notch, 0.05 above the notch floor and
    // outside. A hull or bounding box in place of the concave outline would wrongly hold the two
    // notch points.
    for (Probe p : {Probe{{-1, 1}, true}, Probe{{1, 1}, true}, Probe{{0, -1}, true},
                    Probe{{0, 0.5f}, false}, Probe{{0, -0.45f}, false}, Probe{{2, 0}, false}}) {
      SCOPED_TRACE(testing::Message() << "probe " << p.local.x << "," << p.local.y);
      // The first query makes the waiting shape join, so no step is needed before it.
      EXPECT_EQ(s.physics.shape_at(at(p.local)) == cup, p.solid);
    }

    // Balls dropped into the notch sink to its floor; over an arm they stay on top.
    const float r = 0.3f;
    Node& in_notch = s.box("InNotch", at({0, 3}), {.kind = Shape2D::Kind::circle, .radius = r});
    Node& on_arm = s.box("OnArm", at({-1, 3}), {.kind = Shape2D::Kind::circle, .radius = r});
    s.run(240);
    EXPECT_NEAR(in_notch.position().x, at({0, 0}).x, 0.05f);
    // The floor is at local y = -0.5, so the ball rests at 1.3 for scale 1 and 2.3 for scale 2.
    // Its radius is not scaled, because the ball is a node of its own.
    EXPECT_NEAR(in_notch.position().y, at({0, -0.5f}).y + r, 0.05f);
    EXPECT_NEAR(on_arm.position().y, at({0, 1.5f}).y + r, 0.05f);
  }
}

TEST(Physics2D, UnusableOutlineLogsAndFallsBackToItsBoundingBox) {
  Stage s;
  Node& n = s.w.create("BowTie");
  auto& shape = n.add<Shape2D>(
      Shape2D::Def{.kind = Shape2D::Kind::polygon, .outline = {{0, 0}, {2, 2}, {2, 0}, {0, 2}}});
  // The contains() call also makes the shape join its body, so the log is checked after it.
  EXPECT_TRUE(shape.contains({1.0f, 0.2f}));  // inside the box, outside both triangles' tips
  EXPECT_TRUE(shape.contains({1.9f, 1.0f}));
  EXPECT_FALSE(shape.contains({2.2f, 1.0f}));
  EXPECT_TRUE(s.w.log().contains("using its bounding box", LogLevel::warn));
}

TEST(Physics2D, ContactBeginsAndEndsExactlyOnceWithTheOtherNode) {
  struct Case {
    const char* name;
    bool sensor_ground;
    bool shape_on_child;
  };
  for (const Case& c : {Case{"solid on solid", false, false}, Case{"sensor ground", true, false},
                        Case{"shape on a child of the body", false, true}}) {
    SCOPED_TRACE(c.name);
    Stage s;
    Node& ground = s.ground({.size = {20, 1}, .sensor = c.sensor_ground});
    auto& heard_by_ground = ground.add<Recorder>();
    Node& box = s.w.create("Box");
    // Starts 5 cm above the ground, so the touch begins during the run and not at the join.
    box.set_position({0, 0.55f, 0});
    box.add<Body2D>();
    Node& toucher = c.shape_on_child ? box.add_child("Foot") : box;
    toucher.add<Shape2D>();
    std::vector<Recorder*> box_side = {&box.add<Recorder>()};
    if (c.shape_on_child) box_side.push_back(&toucher.add<Recorder>());

    auto count = [&](Recorder& r) -> Recorder::Count& {
      return c.sensor_ground ? r.trigger : r.contact;
    };
    s.run(60);
    // A sensor does not hold the box up: it falls through the slab and leaves it within this first
    // second, so nothing is resting there to check.
    if (!c.sensor_ground) {
      // Resting: touching, not yet ended, reported every step meanwhile.
      EXPECT_EQ(count(heard_by_ground).begin, 1);
      EXPECT_EQ(count(heard_by_ground).end, 0);
      // The bound is loose because stay reports pause once the box falls asleep.
      EXPECT_GT(count(heard_by_ground).stay, 10);
      EXPECT_NEAR(box_side[0]->first_normal.y, 1, 1e-3f) << "normal points from ground to box";
      EXPECT_NEAR(heard_by_ground.first_normal.y, -1, 1e-3f);
    }
    // From y = 50 the box falls only about 5 m in the next second, so it cannot land and start a
    // second touch.
    box.set_position({0, 50, 0});  // a teleport ends any touch
    s.run(60);

    for (Recorder* r : box_side) {
      EXPECT_EQ(count(*r).begin, 1);
      EXPECT_EQ(count(*r).end, 1);
      // The first entry is from the begin and the second from the end, so this also checks that
      // the end names the same node.
      EXPECT_EQ(count(*r).others, (std::vector<Node*>{&ground, &ground}));
    }
    EXPECT_EQ(count(heard_by_ground).begin, 1);
    EXPECT_EQ(count(heard_by_ground).end, 1);
    // The ground is told the node that carries the shape, here the foot, not the node of the body.
    EXPECT_EQ(count(heard_by_ground).others, (std::vector<Node*>{&toucher, &toucher}));
  }
}

TEST(Physics2D, CollisionGroupsDecideWhatTouches) {
  struct Case {
    const char* name;
    int box_layer, ground_layer;
    int apart_a, apart_b;  // a pair of layers set not to collide (-1: none)
    int box_group, ground_group;
    bool rests;
  };
  // The pair 20, 3 is given in the opposite order to the box and ground layers, which also checks
  // that the setting works both ways.
  const std::vector<Case> cases = {
      {"same layer", 0, 0, -1, -1, 0, 0, true},
      {"layers set apart", 3, 5, 3, 5, 0, 0, false},
      {"layers above sixteen set apart", 3, 20, 20, 3, 0, 0, false},
      {"another pair set apart", 3, 20, 3, 4, 0, 0, true},
      {"shared group", 0, 0, -1, -1, 7, 7, false},
      {"different groups", 0, 0, -1, -1, 7, 8, true},
  };
  for (const auto& c : cases) {
    for (bool after_landing : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << c.name << (after_landing ? ", changed after landing" : ""));
      Stage s;
      Node& ground = s.w.create("Ground");
      ground.set_layer(c.ground_layer);
      ground.set_position({0, -0.5f, 0});
      ground.add<Shape2D>(Shape2D::Def{.size = {20, 1}, .group = c.ground_group});
      Node& box = s.w.create("Box");
      box.set_layer(c.box_layer);
      box.set_position({0, 1, 0});
      box.add<Body2D>();
      // When the change comes after landing, the box starts without a group so that it can land
      // first.
      auto& shape = box.add<Shape2D>(Shape2D::Def{.group = after_landing ? 0 : c.box_group});
      auto part = [&] {
        if (c.apart_a >= 0) s.physics.set_layers_collide(c.apart_a, c.apart_b, false);
      };
      if (after_landing) {
        s.run(60);
        ASSERT_NEAR(box.position().y, 0.5f, 0.05f);
        part();
        // The new def puts the shape through another join, so in the "different groups" case the
        // box must find the ground again and stay up.
        if (c.box_group) shape.set_def(Shape2D::Def{.group = c.box_group});
      } else {
        part();
      }
      s.run(90);
      if (c.rests)
        EXPECT_NEAR(box.position().y, 0.5f, 0.05f);
      else
        EXPECT_LT(box.position().y, -1.0f);
    }
  }
}

TEST(Physics2D, HooksMayDestroyOrSwitchOffAnythingMidDelivery) {
  enum class Act { destroy_self, destroy_other, switch_off_other, destroy_both, clear_scene };
  struct Case {
    const char* name;
    Act act;
  };
  const std::vector<Case> cases = {{"destroy self", Act::destroy_self},
                                   {"destroy the other", Act::destroy_other},
                                   {"switch the other off", Act::switch_off_other},
                                   {"destroy both", Act::destroy_both},
                                   {"clear the scene", Act::clear_scene}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    Node& ground = s.ground();
    std::vector<Ref<Recorder>> boxes;
    bool cleared = false;  // clearing frees at once; a second clear would run inside the first
    for (int i = 0; i < 3; ++i) {
      // Equal heights make the three boxes land together, so the first hook acts while begin
      // reports for the others are still to come. They stand 1 m apart and touch nothing but the
      // ground.
      Node& box = s.box("Box" + std::to_string(i), {-2.0f + 2 * i, 0.52f});
      auto& r = box.add<Recorder>();
      r.on_begin = [&s, &box, &cleared, act = c.act](Node& other) {
        switch (act) {
          case Act::destroy_self:
            box.destroy();
            break;
          case Act::destroy_other:
            other.destroy();
            break;
          case Act::switch_off_other:
            other.set_active(false);
            break;
          case Act::destroy_both:
            box.destroy();
            other.destroy();
            break;
          case Act::clear_scene:
            if (!std::exchange(cleared, true)) s.w.clear_scene();
            break;
        }
      };
      boxes.emplace_back(&r);
    }
    Ref<Node> ground_ref(&ground);
    s.run(30);

    switch (c.act) {
      case Act::destroy_self:
      case Act::destroy_both:
        EXPECT_EQ(s.physics.body_count(), 0u);
        // A Ref turns empty when its target is destroyed, so it can be tested here where a plain
        // pointer would dangle.
        for (auto& b : boxes) EXPECT_FALSE(b);
        break;
      case Act::destroy_other:
      case Act::switch_off_other:
        // The ground went under the boxes: each heard its touch end once.
        for (auto& b : boxes) {
          ASSERT_TRUE(b);
          EXPECT_EQ(b->contact.begin, 1);
          EXPECT_EQ(b->contact.end, 1);
        }
        // The point lies inside the slab's old area but well clear of the boxes, so nothing else
        // could answer for the ground.
        EXPECT_EQ(s.physics.shape_at({5, -0.5f}), nullptr) << "the ground left the simulation";
        EXPECT_LT(boxes[0]->node().position().y, 0);
        break;
      case Act::clear_scene:
        EXPECT_EQ(s.w.node_count(), 0u);
        EXPECT_EQ(s.physics.body_count(), 0u);
        break;
    }
    // Switching a node off keeps it alive, so the ground outlasts that case as well as the one
    // where the boxes destroy themselves.
    EXPECT_EQ(static_cast<bool>(ground_ref), c.act != Act::destroy_other &&
                                                 c.act != Act::destroy_both &&
                                                 c.act != Act::clear_scene);
  }
}

TEST(Physics2D, PointerPicksTheNearestShapeUnderTheScreenPoint) {
  Stage s;
  Node& cam_node = s.w.create("Camera");
  cam_node.set_tag("MainCamera");
  cam_node.set_position({0, 0, -10});
  auto& cam = cam_node.add<Camera>(Camera::Def{.projection = Camera::Projection::orthographic});
  Node& back = s.box("Back", {2, 1}, {.size = {2, 2}}, {.kind = Body2D::Kind::fixed});
  // box() places nodes at z = 0, so depth is set afterwards. From the camera at z = -10, the back
  // box is 11 m away and the front one 9 m.
  back.set_position({2, 1, 1});
  Node& front = s.box("Front", {2.5f, 1}, {.size = {1, 1}}, {.kind = Body2D::Kind::fixed});
  front.set_position({2.5f, 1, -1});
  s.run(1);
  // An orthographic view does not shift with depth, so a point projected from z = 0 lies over the
  // same x and y of both boxes.
  auto screen = [&](Vec2 p) { return Vec2(cam.world_to_screen(Vec3(p, 0))); };
  // Both boxes cover (2.5, 1), so the nearer one must win; x = 1.5 is covered by the back box
  // alone.
  EXPECT_EQ(s.w.pick(screen({2.5f, 1})), &front);
  EXPECT_EQ(s.w.pick(screen({1.5f, 1})), &back);
  EXPECT_EQ(s.w.pick(screen({-2, 1})), nullptr);
}

}  // namespace
}  // namespace eng
