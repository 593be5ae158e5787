/*
 * Builds a character from simple shapes under one model node and moves it by formula instead of by
 * recorded animation. make_model adds the torso, head, limbs and belt in the order of `Part`, then
 * an Animator made from the table of states. The integer "CurrentStat" selects a state, its
 * function turns the time into a Pose, and apply() writes that pose to the model and its limbs.
 * Child order, `Part` and the indices in apply() must therefore stay in step.
 */
#include "games/throw/models.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "engine/anim/animator.h"
#include "engine/core/node.h"
#include "engine/render/views.h"

namespace throw_arena {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec3;

constexpr float two_pi = 2 * std::numbers::pi_v<float>;

// Entry n - 1 belongs to character n. The colours are body, head and accent; hands share the
// head's colour, and the nose and headgear take the accent.
constexpr std::array<CharacterLook, character_count> looks = {{
    {"小橙", {1.0f, 0.55f, 0.15f, 1}, {1.0f, 0.82f, 0.6f, 1}, {0.55f, 0.3f, 0.12f, 1}},
    {"蓝星", {0.2f, 0.5f, 0.95f, 1}, {0.65f, 0.88f, 1.0f, 1}, {1.0f, 0.85f, 0.2f, 1}},
    {"绿芽", {0.3f, 0.75f, 0.35f, 1}, {0.88f, 0.96f, 0.72f, 1}, {0.15f, 0.55f, 0.2f, 1}},
    {"紫帽", {0.6f, 0.35f, 0.85f, 1}, {0.96f, 0.87f, 0.96f, 1}, {0.16f, 0.12f, 0.22f, 1}},
    {"粉兔", {0.98f, 0.5f, 0.7f, 1}, {1.0f, 0.92f, 0.94f, 1}, {1.0f, 0.72f, 0.82f, 1}},
    {"金角", {0.95f, 0.8f, 0.15f, 1}, {1.0f, 0.95f, 0.76f, 1}, {0.9f, 0.32f, 0.2f, 1}},
}};

constexpr Color eye_color{0.1f, 0.1f, 0.15f, 1};

// Where the parts sit, model space (feet at the origin, facing +z). The
// children of the model keep this order: the poses reach them by index.
enum Part : size_t { torso, head, arm_l, arm_r, leg_l, leg_r, belt };
constexpr Vec3 torso_at{0, 1.15f, 0};
constexpr Vec3 head_at{0, 1.78f, 0};
constexpr float head_size = 0.56f;
// Given for the +x side; make_model mirrors x for the other one.
constexpr Vec3 shoulder{0.42f, 1.5f, 0};
constexpr Vec3 hip{0.17f, 0.75f, 0};

// A bare node without a shape of its own. Used as a joint, it lets a limb hung below it swing
// about the shoulder or hip instead of about its own middle.
Node& part(Node& parent, const char* name, Vec3 at) {
  Node& n = parent.add_child(name);
  n.set_local_position(at);
  return n;
}

Node& shape(Node& parent, const char* name, eng::Shape s, Vec3 at, Vec3 size, Color color,
            Vec3 euler = Vec3(0)) {
  Node& n = part(parent, name, at);
  n.set_local_euler(euler);
  n.add<eng::ShapeView>(eng::ShapeView::Def{.shape = s, .size = size, .color = color});
  return n;
}

// Each character's own headgear, on the head.
void headgear(Node& head, int n, const CharacterLook& look) {
  using eng::Shape;
  const Color c = look.accent;
  switch (n) {
    case 1:  // floppy ears
      shape(head, "EarL", Shape::box, {-0.24f, 0.12f, 0}, {0.12f, 0.34f, 0.1f}, c, {0, 0, -18});
      shape(head, "EarR", Shape::box, {0.24f, 0.12f, 0}, {0.12f, 0.34f, 0.1f}, c, {0, 0, 18});
      break;
    case 2:  // an antenna with a ball
      shape(head, "Antenna", Shape::cylinder, {0, 0.38f, 0}, {0.05f, 0.28f, 0.05f}, c);
      shape(head, "AntennaBall", Shape::sphere, {0, 0.55f, 0}, Vec3(0.15f), c);
      break;
    case 3:  // a sprout
      shape(head, "LeafL", Shape::sphere, {-0.09f, 0.34f, 0}, {0.2f, 0.08f, 0.12f}, c, {0, 0, 25});
      shape(head, "LeafR", Shape::sphere, {0.09f, 0.34f, 0}, {0.2f, 0.08f, 0.12f}, c, {0, 0, -25});
      shape(head, "Stem", Shape::cylinder, {0, 0.3f, 0}, {0.04f, 0.12f, 0.04f}, c);
      break;
    case 4:  // a top hat
      shape(head, "Brim", Shape::cylinder, {0, 0.22f, 0}, {0.6f, 0.05f, 0.6f}, c);
      shape(head, "Crown", Shape::cylinder, {0, 0.4f, 0}, {0.38f, 0.34f, 0.38f}, c);
      break;
    case 5:  // long ears
      shape(head, "EarL", Shape::capsule, {-0.11f, 0.46f, 0}, {0.13f, 0.52f, 0.13f}, c, {0, 0, 8});
      shape(head, "EarR", Shape::capsule, {0.11f, 0.46f, 0}, {0.13f, 0.52f, 0.13f}, c, {0, 0, -8});
      break;
    default:  // horns
      shape(head, "HornL", Shape::capsule, {-0.17f, 0.3f, 0}, {0.11f, 0.3f, 0.11f}, c, {0, 0, 28});
      shape(head, "HornR", Shape::capsule, {0.17f, 0.3f, 0}, {0.11f, 0.3f, 0.11f}, c, {0, 0, -28});
      break;
  }
}

// ---- poses ------------------------------------------------------------------------

// A pose: limb swings about the shoulder and hip axes (degrees, negative
// forward), arms spread sideways, the body's lean and roll, and where the
// model sits on its node.
struct Pose {
  float arm_l = 0, arm_r = 0, leg_l = 0, leg_r = 0;
  // Spread is not zero by default, so a pose that leaves it out still holds the arms a little away
  // from the body.
  float spread = 6;
  float pitch = 0, roll = 0;
  Vec3 offset{0};
};

// Overwrites the model's own position and rotation with each pose. Anything that places a
// character has to move the parent node, or the next pose undoes it.
void apply(Node& model, const Pose& p) {
  model.set_local_position(p.offset);
  model.set_local_euler({p.pitch, 0, p.roll});
  // The arms get opposite signs so that both open outwards from the body.
  if (Node* a = model.child(arm_l)) a->set_local_euler({p.arm_l, 0, -p.spread});
  if (Node* a = model.child(arm_r)) a->set_local_euler({p.arm_r, 0, p.spread});
  if (Node* l = model.child(leg_l)) l->set_local_euler({p.leg_l, 0, 0});
  if (Node* l = model.child(leg_r)) l->set_local_euler({p.leg_r, 0, 0});
}

// t counts whole turns: 0.25 gives 1, 0.5 gives 0 and 0.75 gives -1. Since t = 0 and t = 1 give
// the same value, a looping pose closes without a jump.
float wave(float t) {
  return std::sin(two_pi * t);
}
// Starts fast and settles: 0.5 already gives 0.75. The curve turns back after t = 1, so it suits
// only values from 0 to 1.
float ease_out(float t) {
  return 1 - (1 - t) * (1 - t);
}

// One row per state: its name, the "CurrentStat" number that selects it, its length, whether it
// repeats, and the pose at time t.
struct StateDef {
  const char* name;
  int stat;
  float length;
  bool loop;
  Pose (*pose)(float t);
};

// The numbers in the second column must differ, or two states would claim the same "CurrentStat".
// The pose functions capture nothing, which lets them be stored as plain function pointers.
const std::array<StateDef, 10> state_defs = {{
    {"Standing", standing, 2.0f, true,
     [](float t) {
       return Pose{.arm_l = 3 * wave(t), .arm_r = -3 * wave(t), .offset = {0, 0.015f * wave(t), 0}};
     }},
    {"Walk1", walking_1, 0.6f, true,
     [](float t) {
       const float s = wave(t);
       // Arm and leg of one side swing against each other: at t = 0.25 the left arm is 25 degrees
       // back and the left leg 30 forward. The absolute value lifts the body twice per cycle, once
       // for each step, and never lowers it below the ground.
       return Pose{.arm_l = 25 * s,
                   .arm_r = -25 * s,
                   .leg_l = -30 * s,
                   .leg_r = 30 * s,
                   .offset = {0, 0.05f * std::abs(s), 0}};
     }},
    {"Walk2", walking_2, 0.42f, true,
     [](float t) {
       const float s = wave(t);
       return Pose{.arm_l = 45 * s,
                   .arm_r = -45 * s,
                   .leg_l = -45 * s,
                   .leg_r = 45 * s,
                   .pitch = 10,
                   .offset = {0, 0.09f * std::abs(s), 0}};
     }},
    {"Walk3", walking_3, 0.8f, true,
     [](float t) {
       const float s = wave(t);
       // A waddle: the arms stay nearly still while the body rolls from side to side with the
       // legs.
       return Pose{.arm_l = -10,
                   .arm_r = -10,
                   .leg_l = -18 * s,
                   .leg_r = 18 * s,
                   .spread = 30 + 8 * s,
                   .roll = 9 * s};
     }},
    {"Grab", grabbing, 0.3f, false,
     [](float t) {
       const float k = ease_out(t);
       // At k = 1 the arms point just above straight ahead, since -90 would be level.
       return Pose{.arm_l = -95 * k, .arm_r = -95 * k, .spread = 10, .pitch = 12 * k};
     }},
    {"CarryWalk", walking_with_load, 0.6f, true,
     [](float t) {
       const float s = wave(t);
       // -172 holds the arms almost straight up, under the load.
       return Pose{.arm_l = -172,
                   .arm_r = -172,
                   .leg_l = -28 * s,
                   .leg_r = 28 * s,
                   .spread = 14,
                   .offset = {0, 0.04f * std::abs(s), 0}};
     }},
    {"Throw", throwing, 0.35f, false,
     [](float t) {
       const float k = ease_out(t);
       // Starts with the arms where CarryWalk holds them, so the swing continues from the carrying
       // pose. They come forward from -172 to -52 while the body tips from -10 to 15.
       return Pose{.arm_l = -172 + 120 * k,
                   .arm_r = -172 + 120 * k,
                   .leg_l = -15 * k,
                   .leg_r = 20 * k,
                   .pitch = -10 + 25 * k};
     }},
    {"Lifted", being_lifted, 0.45f, true,
     [](float t) {
       const float s = wave(t);
       // The arms move in opposite phase round -150, between -125 and -175, which reads as
       // struggling.
       return Pose{.arm_l = -150 + 25 * s,
                   .arm_r = -150 - 25 * s,
                   .leg_l = -40 * s,
                   .leg_r = 40 * s,
                   .spread = 25,
                   .roll = 6 * s};
     }},
    {"Held", held_overhead, 0.7f, true,
     [](float t) {
       const float s = wave(t);
       // Lying across the carrier's head: feet towards +z, head towards -z.
       return Pose{.arm_l = -160 + 20 * s,
                   .arm_r = -160 - 20 * s,
                   .leg_l = -20 * s,
                   .leg_r = 20 * s,
                   .spread = 30,
                   .pitch = -90,
                   .offset = {0, 0.35f, 1.0f}};
     }},
    {"Cheer", cheering, 0.8f, true,
     [](float t) {
       const float s = wave(t);
       return Pose{.arm_l = -160 + 15 * s,
                   .arm_r = -160 - 15 * s,
                   .spread = 28,
                   .offset = {0, 0.18f * std::abs(s), 0}};
     }},
}};

// Builds one state and one transition from each row, so a new pose needs only a new row and its
// number. With "CurrentStat" at 5, only the condition of "Grab" holds.
eng::Animator::Def animator_def() {
  eng::Animator::Def def;
  for (const StateDef& s : state_defs) {
    // The lambda copies the function pointer, so it does not depend on the loop variable.
    def.states.push_back({.name = s.name,
                          .length = s.length,
                          .loop = s.loop,
                          .apply = [pose = s.pose](Node& n, float t) { apply(n, pose(t)); }});
    def.transitions.push_back(
        {.to = s.name,
         .conditions = {
             {.parameter = "CurrentStat", .test = eng::AnimTest::equal, .value = float(s.stat)}}});
  }
  def.entry = "Standing";
  return def;
}

}  // namespace

const CharacterLook& look_of(int n) {
  // Keeps the index inside the array: 6 reads entry 5, while 0 and 7 both read entry 0.
  return looks[size_t(n >= 1 && n <= character_count ? n - 1 : 0)];
}

std::string avatar_name(int n) {
  return fmt::format("Chr_v00{}Avatar", n);
}

// Compares with names built by avatar_name, so both directions share one format. "Chr_v004Avatar"
// gives 4 and "Chr_v007Avatar" gives 0.
int character_of_avatar(std::string_view avatar) {
  for (int n = 1; n <= character_count; ++n)
    if (avatar == avatar_name(n)) return n;
  return 0;
}

Node& make_model(Node& parent, int n, Color belt_color) {
  using eng::Shape;
  const CharacterLook& look = look_of(n);
  // The node has this name for every n, so lookups by path work for all characters; the Avatar
  // carries the number.
  Node& model = parent.add_child("Chr_v001");
  // The parts in the order of `Part`.
  shape(model, "Torso", Shape::capsule, torso_at, {0.7f, 0.92f, 0.7f}, look.body);
  Node& head = shape(model, "Head", Shape::sphere, head_at, Vec3(head_size), look.head);
  // The face lies towards +z, the way the model looks. Children of the head do not shift the
  // indices that the poses use.
  shape(head, "EyeL", Shape::sphere, {-0.11f, 0.04f, 0.24f}, Vec3(0.1f), eye_color);
  shape(head, "EyeR", Shape::sphere, {0.11f, 0.04f, 0.24f}, Vec3(0.1f), eye_color);
  shape(head, "Nose", Shape::sphere, {0, -0.06f, 0.27f}, Vec3(0.07f), look.accent);
  headgear(head, n, look);
  // Left before right, as `Part` lists them; swapping the two would swap the limbs in every pose.
  for (float side : {-1.0f, 1.0f}) {
    Node& arm = part(model, side < 0 ? "ArmL" : "ArmR", {side * shoulder.x, shoulder.y, 0});
    shape(arm, "Arm", Shape::capsule, {0, -0.3f, 0}, {0.2f, 0.68f, 0.2f}, look.body);
    shape(arm, "Hand", Shape::sphere, {0, -0.62f, 0}, Vec3(0.2f), look.head);
  }
  for (float side : {-1.0f, 1.0f}) {
    Node& leg = part(model, side < 0 ? "LegL" : "LegR", {side * hip.x, hip.y, 0});
    // The sole ends at the model's origin: 0.75 - 0.36 - 0.78 / 2 = 0.
    shape(leg, "Leg", Shape::capsule, {0, -0.36f, 0}, {0.26f, 0.78f, 0.26f}, look.body);
  }
  // Comes after the limbs, so it leaves their indices alone.
  shape(model, "Belt", Shape::cylinder, {0, 0.84f, 0}, {0.76f, 0.16f, 0.76f}, belt_color);
  model.add<eng::Animator>(animator_def());
  model.add<Avatar>(avatar_name(n));
  return model;
}

}  // namespace throw_arena
