/*
 * Builds the snowball game's menu and levels in code, node by node. register_game gives the scene
 * list one builder for the menu and one per level, and counts up the revives when a revive video
 * is rewarded. A level goes up in a fixed order (camera, stage, overlay, characters, manager,
 * follower), because the later parts are handed pointers to the earlier ones. Balls and effects
 * travel as templates, closures that components keep and can run later. What must outlast a scene,
 * such as the revive count, lies in KGlobal's statics, looked up by world.
 */
#include "games/snowball/scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "engine/ui/ui.h"
#include "games/effects/effects.h"
#include "games/hub/music.h"
#include "games/hub/name_tags.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/snowball/characters.h"
#include "games/snowball/k_global.h"

namespace snowball {

namespace {

using eng::Color;
using eng::Node;
using eng::Ref;
using eng::SpriteShape;
using eng::Vec2;
using eng::Vec3;
using eng::World;
using eng::ui::Box;

// ---- tuning -----------------------------------------------------------------

// Stages: pieces whose tops lie at y = 0, each a box or a disc, over a drop.
struct Piece {
  bool disc;
  Vec2 at;        // centre x, z
  // A disc reads only the first number; the second is written as 0 in the list below.
  Vec2 size;      // box: edges along x and z; disc: radius in x
  // Turns the whole node, so collider, nav surface and tiles turn together. The diamond's 60 by 60
  // box at 45 degrees reaches 30 * sqrt(2), about 42.4, along x and z.
  float yaw = 0;  // degrees about the vertical
};
// The two top colours alternate over tiles or rings; the side colour also shows in the gaps
// between tiles.
struct StageLook {
  std::vector<Piece> pieces;
  Color top_a, top_b, side;
};
// Every stage holds the revive place (25, 0, 0) and a ring of radius 16
// round the middle, where the bots start.
const std::array<StageLook, level_count>& stages() {
  // Built on the first call and kept for good, so the reference returned stays valid. Level n is
  // entry n - 1. The clover's outer discs sit 16 from the middle at 0, 120 and 240 degrees, which
  // gives -8 = 16 * cos 120 and 13.86 = 16 * sin 120.
  static const std::array<StageLook, level_count> list = {{
      // 1: a square field.
      {{{false, {0, 0}, {70, 70}}},
       {0.96f, 0.98f, 1, 1},
       {0.72f, 0.84f, 0.98f, 1},
       {0.3f, 0.48f, 0.78f, 1}},
      // 2: a round table.
      {{{true, {0, 0}, {38, 0}}},
       {0.96f, 0.98f, 1, 1},
       {0.68f, 0.8f, 0.98f, 1},
       {0.28f, 0.42f, 0.76f, 1}},
      // 3: a cross of two bars.
      {{{false, {0, 0}, {84, 30}}, {false, {0, 0}, {30, 84}}},
       {0.97f, 0.96f, 1, 1},
       {0.8f, 0.72f, 0.96f, 1},
       {0.42f, 0.34f, 0.7f, 1}},
      // 4: two round halves.
      {{{true, {-18, 0}, {26, 0}}, {true, {18, 0}, {26, 0}}},
       {0.95f, 0.98f, 0.98f, 1},
       {0.68f, 0.9f, 0.88f, 1},
       {0.22f, 0.5f, 0.55f, 1}},
      // 5: a diamond.
      {{{false, {0, 0}, {60, 60}, 45}},
       {0.99f, 0.97f, 0.93f, 1},
       {0.96f, 0.82f, 0.64f, 1},
       {0.6f, 0.44f, 0.32f, 1}},
      // 6: a long bridge.
      {{{false, {0, 0}, {96, 40}}},
       {0.96f, 0.99f, 0.97f, 1},
       {0.72f, 0.9f, 0.78f, 1},
       {0.28f, 0.5f, 0.4f, 1}},
      // 7: a clover of four discs.
      {{{true, {0, 0}, {18, 0}},
        {true, {16, 0}, {20, 0}},
        {true, {-8, 13.86f}, {20, 0}},
        {true, {-8, -13.86f}, {20, 0}}},
       {0.98f, 0.96f, 0.98f, 1},
       {0.96f, 0.76f, 0.88f, 1},
       {0.64f, 0.34f, 0.5f, 1}},
  }};
  return list;
}
constexpr float stage_thickness = 2.5f;
constexpr float tile_size = 5;   // about this many metres per checker tile
constexpr float ring_width = 5;  // the rings on round pieces
constexpr float tile_height = 0.1f;
constexpr float piece_lift = 0.01f;  // later pieces draw over earlier ones where they overlap
constexpr int disc_segments = 48;
constexpr float drop_height = -30;
constexpr float drop_size = 700;
constexpr Color drop_color{0.07f, 0.13f, 0.28f, 1};
constexpr Color floe_color{0.72f, 0.82f, 0.92f, 1};
constexpr Color sky{0.66f, 0.82f, 0.96f, 1};

// Characters: the root at the feet; the carried ball rolls in front.
constexpr float body_radius = 0.6f;
constexpr float body_height = 2.4f;  // the collider's; the looks reach a little higher
constexpr float torso_height = 1.75f;
constexpr float head_height = 2.05f;  // centre of the head
constexpr float head_size = 0.95f;
constexpr float character_mass = 5;
constexpr float character_drag = 0.3f;
constexpr float player_speed = 8;  // metres per second at full deflection
constexpr float bot_speed = 4;     // the bots' wanderSpeed
constexpr float bot_acceleration = 20;
constexpr float bot_turn = 360;  // degrees per second
// Not sorted by size: the first ten bots take the ring of 16, and the other radii come into use
// only with an eleventh bot and beyond.
constexpr std::array<float, 5> spawn_rings = {16, 26, 8, 21, 11};
constexpr float spawn_ring_start = 18;  // degrees: no bot starts on the player's line
constexpr Vec3 player_start{25, 0.05f, 0};
// 2.4 + 1.4 = 3.8, well clear of the bobble, whose top is at about 2.84.
constexpr float name_height = body_height + 1.4f;
constexpr Color player_color{0.92f, 0.22f, 0.2f, 1};
constexpr std::array<Color, 10> bot_colors = {{{0.2f, 0.5f, 0.92f, 1},
                                               {0.25f, 0.72f, 0.35f, 1},
                                               {0.98f, 0.72f, 0.15f, 1},
                                               {0.62f, 0.36f, 0.85f, 1},
                                               {0.95f, 0.5f, 0.72f, 1},
                                               {0.15f, 0.75f, 0.78f, 1},
                                               {0.55f, 0.38f, 0.25f, 1},
                                               {0.98f, 0.5f, 0.2f, 1},
                                               {0.45f, 0.48f, 0.55f, 1},
                                               {0.7f, 0.82f, 0.2f, 1}}};
constexpr Color scarf_color{0.98f, 0.98f, 0.98f, 1};
constexpr Color skin_color{1, 0.87f, 0.74f, 1};
constexpr Color eye_color{0.08f, 0.08f, 0.1f, 1};

// Snowballs: grown to 20 times their first size, their centre as high as
// their radius all the way, so they roll on the ground in front of their
// owner at any size of its.
constexpr float ball_start_scale = 2 * SnowBallBehaviour::rolled_place.y / 20;
// The height is half the diameter, so the new ball touches the ground; 1.0 ahead clears the body's
// radius of 0.6.
constexpr Vec3 ball_start_place{0, ball_start_scale / 2, 1.0f};
constexpr Color snow{0.97f, 0.98f, 1, 1};
constexpr Color snow_speck{0.7f, 0.78f, 0.88f, 1};
constexpr float ball_mass = 1;

// Camera.
constexpr float camera_fov = 50;
constexpr float camera_pitch = 42;  // degrees below the horizon: 18 up, 20 behind
constexpr float follow_smoothness = 0.05f;

// Effects.
constexpr Color burst_color{0.92f, 0.96f, 1, 1};
constexpr Color splash_color{0.55f, 0.8f, 1, 1};

// Overlay.
constexpr Vec2 reference{1280, 720};
constexpr Color ink{1, 1, 1, 1};
constexpr Color dark_ink{0.1f, 0.14f, 0.25f, 1};
constexpr Color panel{0.05f, 0.1f, 0.22f, 0.55f};
constexpr Color tag_pill{0.05f, 0.1f, 0.22f, 0.5f};
constexpr Color veil{0.02f, 0.05f, 0.12f, 0.6f};
constexpr Color card{0.95f, 0.97f, 1, 1};
constexpr Color gold{1, 0.82f, 0.22f, 1};
constexpr Color go_green{0.25f, 0.72f, 0.38f, 1};
constexpr Color video_red{0.9f, 0.3f, 0.3f, 1};
constexpr Color calm_blue{0.24f, 0.5f, 0.9f, 1};
constexpr Color notice_face{1, 0.78f, 0.2f, 1};
constexpr float big_size = 60, label_size = 34, small_size = 26;

// ---- shared parts -----------------------------------------------------------

void make_light(World& w) {
  Node& light = w.create("Light");
  light.set_euler({55, 25, 0});
  light.add<eng::DirectionalLight>(
      eng::DirectionalLight::Def{.intensity = 0.9f, .ambient = {0.45f, 0.5f, 0.58f, 1}});
}

// Adds a shape for the eye only: no collider comes with it. Whoever needs contact adds a collider
// of matching size to the same node.
eng::ShapeView& look(Node& n, eng::Shape shape, Vec3 size, Color color, bool unlit = false) {
  return n.add<eng::ShapeView>(
      eng::ShapeView::Def{.shape = shape, .size = size, .color = color, .unlit = unlit});
}

// A character's looks under its root, facing +z: body, scarf, head with
// eyes, and a hat with a bobble.
void make_looks(World& w, Node& root, Color color) {
  // The hat takes the body's colour at 60 percent, so the player's red of 0.92 becomes about 0.55.
  const Color dark{color.r * 0.6f, color.g * 0.6f, color.b * 0.6f, 1};
  Node& body = w.create("Body", &root);
  // The capsule is placed by its centre; half its height up puts its lower end at the root, where
  // the feet are.
  body.set_local_position({0, torso_height / 2, 0});
  look(body, eng::Shape::capsule, {2 * body_radius, torso_height, 2 * body_radius}, color);
  Node& scarf = w.create("Scarf", &root);
  scarf.set_local_position({0, torso_height - 0.25f, 0});
  look(scarf, eng::Shape::cylinder, {2 * body_radius - 0.1f, 0.22f, 2 * body_radius - 0.1f},
       scarf_color);
  Node& head = w.create("Head", &root);
  head.set_local_position({0, head_height, 0});
  look(head, eng::Shape::sphere, Vec3(head_size), skin_color);
  for (float side : {-1.0f, 1.0f}) {
    Node& eye = w.create(side < 0 ? "EyeL" : "EyeR", &root);
    // About 0.455 from the centre of a head with radius 0.475, so an eye of radius 0.075 is half
    // sunk and bulges out at the front.
    eye.set_local_position({side * 0.17f, head_height + 0.06f, head_size * 0.44f});
    look(eye, eng::Shape::sphere, Vec3(0.15f), eye_color);
  }
  Node& hat = w.create("Hat", &root);
  // Puts the hat's centre at about 2.45 and its top at 2.63, above the collider's 2.4. The looks
  // overhang the collider, so the hat meets nothing.
  hat.set_local_position({0, head_height + head_size * 0.42f, 0});
  look(hat, eng::Shape::cylinder, {head_size * 0.95f, 0.36f, head_size * 0.95f}, dark);
  Node& bobble = w.create("Bobble", &root);
  bobble.set_local_position({0, head_height + head_size * 0.42f + 0.26f, 0});
  look(bobble, eng::Shape::sphere, Vec3(0.26f), scarf_color);
}

// Snow flying off a hit.
EffectTemplate snow_burst() {
  auto snow = effects::sparks(36, 0.5f, {0.4f, 0.9f}, {4, 10}, {0.25f, 0.6f}, burst_color);
  snow.gravity = {0, -12, 0};
  snow.radius = 0.8f;
  // The settings are captured by value, as the closure lives on in components long after this
  // function has returned.
  return [snow](World& w, Vec3 at, eng::Quat turn) {
    // The flash has zero alpha, so only the flakes are seen, unlike in splash().
    effects::burst(w, "ExplosionBallOnBall", at, turn, snow, {.color = {0, 0, 0, 0}});
  };
}

// A character dropping out: a blue splash and a flash that swells and goes.
EffectTemplate splash() {
  auto drops = effects::sparks(60, 0.8f, {0.6f, 1.2f}, {6, 14}, {0.35f, 0.8f}, splash_color);
  drops.shape = eng::ParticleEmitter::Def{}.shape;  // a cone upwards, not every way
  drops.gravity = {0, -9, 0};
  drops.cone_angle = 35;
  drops.radius = 1;
  return [drops](World& w, Vec3 at, eng::Quat turn) {
    effects::burst(w, "KnockOff", at, turn, drops,
                   {.color = {0.7f, 0.9f, 1, 0.7f}, .grow_to = Vec3(8), .seconds = 0.45f});
  };
}

// The snowball template: a small white ball in front of its owner, its
// collider off for its first second.
BallTemplate snowball_template() {
  // Made once and copied into each ball's behaviour, so making a ball does not set up the sparks
  // again.
  EffectTemplate burst = snow_burst();
  return [burst](Node& owner) -> Node& {
    World& w = owner.world();
    // A child of its owner, so the place and scale set below are local and the ball moves along
    // with the character.
    Node& ball = w.create("Sphere", &owner);
    ball.set_tag("SnowBall");
    ball.set_local_position(ball_start_place);
    ball.set_local_scale(Vec3(ball_start_scale));
    look(ball, eng::Shape::sphere, Vec3(1), snow);
    // Specks that show the ball turning as it rolls.
    const std::array<Vec3, 4> specks = {
        {{0, 0.44f, 0.24f}, {0.3f, -0.2f, 0.33f}, {-0.34f, 0.1f, -0.3f}, {0.1f, -0.42f, -0.2f}}};
    // The specks lie between 0.46 and 0.5 from the centre, about on the surface of a ball of
    // radius 0.5. As children they grow and turn with it.
    for (size_t i = 0; i < specks.size(); ++i) {
      Node& speck = w.create("Speck" + std::to_string(i + 1), &ball);
      speck.set_local_position(specks[i]);
      look(speck, eng::Shape::sphere, Vec3(0.16f), snow_speck);
    }
    // A trigger reports what it overlaps but pushes nothing, so a carried ball does not shove
    // characters about. Its radius is in the ball's own space and grows with the node's scale, in
    // step with the sphere that is drawn.
    auto& collider = ball.add<eng::Collider>(eng::Collider::Def{
        .shape = eng::Collider::Shape::sphere, .radius = 0.5f, .trigger = true, .friction = 0.4f});
    collider.set_enabled(false);
    // No Body is added here: the mass is only handed to the behaviour.
    ball.add<SnowBallBehaviour>(
        SnowBallBehaviour::Def{.ExplosionBallOnBall = burst, .mass = ball_mass});
    return ball;
  };
}

// ---- the stage --------------------------------------------------------------

// The top of a disc as triangles facing up, in the node's space.
eng::NavShape::Def disc_top(float radius, float top) {
  // A fan: vertex 0 is the centre and 1 to 48 run round the rim from +x towards +z. The straight
  // edges cut slightly inside the true circle, by about 0.08 on a radius of 38.
  eng::NavShape::Def d;
  d.vertices.push_back({0, top, 0});
  for (int i = 0; i < disc_segments; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * float(i) / float(disc_segments);
    d.vertices.push_back({std::cos(a) * radius, top, std::sin(a) * radius});
  }
  for (int i = 0; i < disc_segments; ++i) {
    // The modulo closes the fan: for i = 47, a is 48 and b wraps to 1. The order 0, b, a makes the
    // normal point up; with a and b swapped the triangles would face down.
    const uint32_t a = uint32_t(1 + i), b = uint32_t(1 + (i + 1) % disc_segments);
    d.indices.insert(d.indices.end(), {0, b, a});
  }
  return d;
}

// Builds one piece. The node itself carries the collider and, if asked for, the nav surface; the
// children are looks only. The index gives the piece its name and its lift, so the order in the
// list matters.
void make_piece(World& w, const StageLook& stage, size_t index, bool navmesh) {
  const Piece& p = stage.pieces[index];
  Node& n = w.create("Stage" + std::to_string(index + 1));
  n.set_tag("Arena");
  // Sinks the node by 1.25, half the thickness, which brings the top to y = 0. The second number
  // of a Vec2 place is z here.
  n.set_position({p.at.x, -stage_thickness / 2, p.at.y});
  n.set_euler({0, p.yaw, 0});
  // Raises only the visible tops. The colliders all end at y = 0, so a character crossing from one
  // piece to the next meets no step.
  const float lift = piece_lift * float(index);
  const float top = stage_thickness / 2;
  if (p.disc) {
    const float r = p.size.x;
    n.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::cylinder,
                                            .radius = r,
                                            .height = stage_thickness,
                                            .friction = 0.6f});
    if (navmesh) n.add<eng::NavSurface>(disc_top(r, top));
    Node& side = w.create("Side", &n);
    // Lowered by 0.02 so that its upper face does not share a plane with the tops and flicker
    // through them.
    side.set_local_position({0, -0.02f, 0});
    look(side, eng::Shape::cylinder, {2 * r, stage_thickness, 2 * r}, stage.side);
    // A radius of 38 gives 7 rings, the outermost 37.6 and the innermost 7.6. A disc narrower than
    // ring_width still gets one.
    const int rings = std::max(1, int(r / ring_width));
    for (int i = 0; i < rings; ++i) {
      const float ri = r - ring_width * float(i) - 0.4f;
      // Reached only by a disc of radius 0.4 or less, where the margin would leave nothing to
      // draw.
      if (ri <= 0) break;
      Node& ring = w.create("Ring" + std::to_string(i + 1), &n);
      // The rings are full discs stacked from wide to narrow. Each lies 0.003 above the one
      // before, so the narrower one covers its middle and only a band of the wider one stays in
      // view.
      ring.set_local_position({0, top - tile_height / 2 + lift + 0.003f * float(i), 0});
      look(ring, eng::Shape::cylinder, {2 * ri, tile_height, 2 * ri},
           i % 2 ? stage.top_b : stage.top_a);
    }
    return;
  }
  const Vec3 size{p.size.x, stage_thickness, p.size.y};
  n.add<eng::Collider>(eng::Collider::Def{.size = size, .friction = 0.6f});
  if (navmesh) n.add<eng::NavSurface>(eng::NavShape::Def{.size = size});
  Node& side = w.create("Side", &n);
  side.set_local_position({0, -0.02f, 0});
  look(side, eng::Shape::box, size, stage.side);
  // Rounded to whole tiles, which are then stretched to fill the edge exactly: 96 gives 19 tiles
  // of about 5.05, 84 gives 17 of about 4.94. A very short edge still gets one.
  const int nx = std::max(1, int(std::lround(p.size.x / tile_size)));
  const int nz = std::max(1, int(std::lround(p.size.y / tile_size)));
  const float tx = p.size.x / float(nx), tz = p.size.y / float(nz);
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j) {
      Node& tile = w.create("Tile" + std::to_string(i + 1) + "_" + std::to_string(j + 1), &n);
      // Cell centres counted from the piece's corner. On an edge of 70 with 14 tiles the first
      // centre is 2.5 - 35 = -32.5 and the last 32.5.
      tile.set_local_position({(float(i) + 0.5f) * tx - p.size.x / 2, top - tile_height / 2 + lift,
                               (float(j) + 0.5f) * tz - p.size.y / 2});
      // A hair inside its cell, so neighbours read as tiles.
      look(tile, eng::Shape::box, {tx - 0.15f, tile_height, tz - 0.15f},
           (i + j) % 2 ? stage.top_b : stage.top_a);
    }
}

// Scenery without colliders: whatever falls off the stage passes through it.
void make_drop(World& w) {
  Node& drop = w.create("Drop");
  drop.set_position({0, drop_height, 0});
  look(drop, eng::Shape::plane, {drop_size, 1, drop_size}, drop_color, true);
  // Floes far below, so the drop reads as a depth.
  constexpr std::array<Vec3, 10> floes = {{{-60, 0, 40},
                                           {70, 0, 55},
                                           {-85, 0, -30},
                                           {55, 0, -70},
                                           {0, 0, 95},
                                           {-30, 0, -95},
                                           {100, 0, -10},
                                           {-110, 0, 80},
                                           {30, 0, 140},
                                           {-20, 0, 60}}};
  for (size_t i = 0; i < floes.size(); ++i) {
    Node& floe = w.create("Floe" + std::to_string(i + 1), &drop);
    // Half a floe's height of 0.6, so it stands on the plane instead of being cut by it.
    floe.set_local_position(floes[i] + Vec3(0, 0.3f, 0));
    // Radii run 6, 9, 12, 15 and start again. The depth of 1.4 r against a width of 2 r makes the
    // floes oval.
    const float r = 6 + float(i % 4) * 3;
    look(floe, eng::Shape::cylinder, {2 * r, 0.6f, 1.4f * r}, floe_color);
  }
}

void make_stage(World& w, const StageLook& stage, bool navmesh) {
  for (size_t i = 0; i < stage.pieces.size(); ++i) make_piece(w, stage, i, navmesh);
  make_drop(w);
}

// Index 0 is the player and bots count from 1. A place given in the set-up wins; its list may be
// shorter than the number of characters, and the rest fall back to the rings.
Vec3 spawn_point(const LevelSetup& setup, int index) {
  if (size_t(index) < setup.spawns.size()) return setup.spawns[size_t(index)];
  if (index == 0) return player_start;
  // Ten to a ring; a set-up with more bots (a benchmark's) fills further rings.
  const int ring = (index - 1) / 10, place = (index - 1) % 10;
  const float r = spawn_rings[size_t(ring) % spawn_rings.size()];
  // Bot 1 starts at 18 degrees on the ring of 16, about (15.2, 0.05, 4.9). Each further ring is
  // turned by half a step. Bot 51 comes back to the ring of 16 at 108 degrees, midway between bots
  // 3 and 4 at 90 and 126, about 5 metres from either.
  const float a = glm::radians(spawn_ring_start + 36.0f * float(place) + 18.0f * float(ring));
  return {std::cos(a) * r, 0.05f, std::sin(a) * r};
}

// ---- characters ---------------------------------------------------------------

// The root with its body and collider, child 0 its name holder, then looks.
Node& make_character(World& w, const std::string& name, const char* tag, Vec3 at, float yaw,
                     Color color) {
  Node& root = w.create(name);
  root.set_tag(tag);
  root.set_position(at);
  root.set_euler({0, yaw, 0});
  // Rotation is locked on all three axes, so a knock can move a character but not tip it over.
  // Sleep is off, so the body stays in the simulation even while it stands still.
  root.add<eng::Body>(eng::Body::Def{.mass = character_mass,
                                     .linear_drag = character_drag,
                                     .lock_rotation = {.x = true, .y = true, .z = true},
                                     .can_sleep = false});
  // The centre is raised by half the height, which puts the capsule's foot at the root and not its
  // middle.
  root.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::capsule,
                                             .radius = body_radius,
                                             .height = body_height,
                                             .centre = {0, body_height / 2, 0},
                                             .friction = 0});
  // Must be the first child made: make_name_tag finds it as child 0. Anything created under the
  // root before it would take the name tag instead.
  Node& holder = w.create("Name", &root);
  holder.set_local_position({0, name_height, 0});
  make_looks(w, root, color);
  return root;
}

// The tag lives in the overlay, not under the character, and follows the name holder from there.
// NameText is the component that goes with the text, one kind for the player and another for bots.
// The caller hands the returned tag to the character's own behaviour.
template <class NameText>
Node& make_name_tag(Node& tags, const std::string& name, Node& character, Color color) {
  Node& tag = eng::ui::box(tags, name, {.size = {210, 38}});
  // A pill under the text, so a name reads over snow and over the drop.
  eng::ui::image(tag, tag_pill, SpriteShape::rounded_rect);
  eng::ui::text(tag, "", {.size = small_size - 2, .color = color, .bold = true});
  tag.add<hub::KTrackSceneObject>(
      hub::KTrackSceneObject::Def{.TrackObject = character.child(0), .Offset = {0, 0, 0}});
  tag.add<NameText>();
  return tag;
}

// ---- overlay ------------------------------------------------------------------

eng::Button& make_button(Node& parent, const std::string& name, Box b, Color face,
                         std::string label, float size = label_size) {
  return eng::ui::button(parent, name, b, std::move(label),
                         {.face = face, .ink = ink, .text_size = size});
}

// A full-screen veil with a rounded card in the middle; hidden, and built
// hidden, so the panel's components first run when it is shown.
Node& make_panel(Node& canvas, const std::string& name, Vec2 card_size, Node*& card_out) {
  Node& p = eng::ui::fill(canvas, name);
  p.set_active(false);
  eng::ui::image(p, veil, SpriteShape::rect, true);  // the level beneath takes no taps
  Node& c = eng::ui::box(p, "Card", {.size = card_size});
  eng::ui::image(c, card, SpriteShape::rounded_rect, true);
  // Two nodes are needed by the caller: the panel to show or hide, and the card to fill.
  card_out = &c;
  return p;
}

Node& make_notice(Node& canvas, const std::string& name, Vec2 at, std::string text) {
  Node& n = eng::ui::box(canvas, name, {.at = at, .size = {320, 64}});
  eng::ui::image(n, notice_face, SpriteShape::rounded_rect);
  eng::ui::label(n, "Text", {.size = {320, 64}}, std::move(text),
                 {.size = label_size, .color = dark_ink, .bold = true});
  // Hidden until the component that is given this node shows it.
  n.set_active(false);
  return n;
}

// The counters' panel in the top-left corner; each count has its icon in
// the room its text leaves at the left.
killsDisplaying::Def make_counters(Node& canvas) {
  Node& c = eng::ui::box(canvas, "Counters",
                         {.anchor = {0, 1}, .at = {20, -20}, .size = {320, 196}, .pivot = {0, 1}});
  eng::ui::image(c, panel, SpriteShape::rounded_rect);
  // Collects the text views only. The component itself is added to the canvas by build_level, once
  // the panels are built.
  killsDisplaying::Def d;
  d.levelText =
      &eng::ui::label(c, "LevelText", {.anchor = {0.5f, 1}, .at = {0, -32}, .size = {300, 50}},
                      "第 1 关", {.size = 40, .color = gold, .bold = true});
  // Pairs a row's name and icon with the field of the Def that its label is to be stored in, so
  // one loop can fill all three.
  struct Row {
    const char* name;
    Color icon;
    Ref<eng::Text>* text;
  };
  const std::array<Row, 3> rows = {{{"KillsText", {0.55f, 0.8f, 1, 1}, &d.killsText},
                                    {"PlayerKillsText", {1, 0.45f, 0.4f, 1}, &d.playerKillsText},
                                    {"ReviveText", {0.45f, 0.9f, 0.5f, 1}, &d.reviveText}}};
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rows at -84, -124 and -164 from the panel's top edge. The icons are placed from its centre,
    // 98 lower, so the same rows are 14, -26 and -66 for them; -115 across is 45 from the left
    // edge.
    const float y = -84 - 40 * float(i);
    *rows[i].text = &eng::ui::label(
        c, rows[i].name, {.anchor = {0, 1}, .at = {10, y}, .size = {300, 36}, .pivot = {0, 0.5f}},
        "", {.size = small_size, .color = ink, .bold = true, .halign = eng::HAlign::left});
    // In the panel's centre frame: left of where the indented text begins.
    eng::ui::shape(c, std::string(rows[i].name) + "Icon", {-115, 98 + y}, {22, 22}, rows[i].icon,
                   SpriteShape::circle);
  }
  return d;
}

struct Panels {
  Node* win;
  Node* lose;
};

Panels make_panels(Node& canvas, Node& controls, Ref<hub::Service> service) {
  // Used twice: it points to the win card until the second make_panel call, then to the lose card.
  // All parts of the win card must be made before that call.
  Node* card = nullptr;
  // Win: the kill table and the ways on.
  Node& win = make_panel(canvas, "WinGameUI", {640, 580}, card);
  eng::ui::label(*card, "Title", {.anchor = {0.5f, 1}, .at = {0, -56}, .size = {600, 80}}, "过关！",
                 {.size = big_size, .color = {0.95f, 0.6f, 0.1f, 1}, .bold = true});
  WinGameUI::Def wd;
  wd.controls = &controls;
  // The rows step down by 58 and are 50 high, which leaves a gap of 8. How many there are is set
  // by the Def's array, and the card's height has to suit it.
  for (size_t i = 0; i < wd.rows.size(); ++i) {
    Node& row =
        eng::ui::box(*card, "Row" + std::to_string(i + 1),
                     {.anchor = {0.5f, 1}, .at = {0, -132 - 58 * float(i)}, .size = {560, 50}});
    eng::ui::image(row, i == 0 ? Color{1, 0.9f, 0.6f, 1} : Color{0.86f, 0.91f, 0.98f, 1},
                   SpriteShape::rounded_rect);
    eng::ui::label(row, "Place", {.anchor = {0, 0.5f}, .at = {36, 0}, .size = {50, 44}},
                   std::to_string(i + 1), {.size = label_size, .color = dark_ink, .bold = true});
    // Left empty here, as is the count: the behaviour holds both views and the kills are not known
    // until the level ends.
    wd.rows[i].name = &eng::ui::label(
        row, "Name", {.anchor = {0, 0.5f}, .at = {80, 0}, .size = {300, 44}, .pivot = {0, 0.5f}},
        "", {.size = small_size + 2, .color = dark_ink, .halign = eng::HAlign::left});
    wd.rows[i].count = &eng::ui::label(
        row, "Count", {.anchor = {1, 0.5f}, .at = {-20, 0}, .size = {150, 44}, .pivot = {1, 0.5f}},
        "",
        {.size = small_size + 2, .color = dark_ink, .bold = true, .halign = eng::HAlign::right});
  }
  eng::Button& again =
      make_button(*card, "ContinueButton",
                  {.anchor = {0.5f, 0}, .at = {140, 62}, .size = {250, 80}}, go_green, "下一关");
  eng::Button& revive_win =
      make_button(*card, "ReviveButton", {.anchor = {0.5f, 0}, .at = {-140, 62}, .size = {250, 80}},
                  video_red, "看视频得复活", small_size + 2);
  wd.reviveButton = &revive_win.node();
  // The Def is moved in, so everything it points to, the revive button included, has to be set
  // before this line.
  auto& win_ui = win.add<WinGameUI>(std::move(wd));
  // The button reads as going on, but its handler is Back: in a won level this is what opens the
  // next one.
  eng::ui::on_click(again, win_ui, &WinGameUI::Back);

  // Lose: the place, the cause and the knock-outs made.
  Node& lose = make_panel(canvas, "LoseGameUI", {560, 470}, card);
  eng::ui::label(*card, "Title", {.anchor = {0.5f, 1}, .at = {0, -56}, .size = {500, 80}}, "失败了",
                 {.size = big_size, .color = calm_blue, .bold = true});
  LoseGameUI::Def ld;
  ld.controls = &controls;
  ld.placeText = &eng::ui::label(*card, "PlaceText", {.at = {0, 60}, .size = {500, 80}}, "",
                                 {.size = 56, .color = {0.95f, 0.6f, 0.1f, 1}, .bold = true});
  ld.causeText = &eng::ui::label(*card, "CauseText", {.at = {0, -10}, .size = {520, 50}}, "",
                                 {.size = label_size, .color = dark_ink});
  ld.killsText = &eng::ui::label(*card, "KillsText", {.at = {0, -62}, .size = {520, 50}}, "",
                                 {.size = label_size, .color = dark_ink});
  eng::Button& back =
      make_button(*card, "BackButton", {.anchor = {0.5f, 0}, .at = {0, 62}, .size = {260, 80}},
                  calm_blue, "返回");
  auto& lose_ui = lose.add<LoseGameUI>(std::move(ld));
  eng::ui::on_click(back, lose_ui, &LoseGameUI::Back);

  // The revive button of the win panel: a video of reason 13, and it goes.
  auto& r = revive_win.node().add<revive>();
  // The camera may carry no Service. The button then asks for no video, and a tap runs only the
  // handler added below.
  if (hub::Service* s = service.get())
    eng::ui::on_click(revive_win, *s, &hub::Service::CallVideo, revive_reason);
  eng::ui::on_click(revive_win, r, &revive::OnReviveButton);
  return {&win, &lose};
}

}  // namespace

void build_level(World& w, const LevelSetup& setup) {
  // The program's runtime installs both; a bare world gets them here.
  eng::Physics3D::install(w);
  eng::Navigation::install(w);
  // A number out of range is pulled to the nearest level: 0 gives the first stage, and one above
  // level_count gives the last.
  const StageLook& stage = stages()[size_t(std::clamp(setup.stage, 1, level_count) - 1)];

  // The camera first: the name tags look it up every frame.
  Node& cam = hub::main_camera(w, {.fov_degrees = camera_fov, .far_plane = 400, .clear = sky});
  const Vec3 start = spawn_point(setup, 0);
  // Starts at the follower's own offset from the player, so the smoothed camera has no way to
  // catch up when the level opens.
  cam.set_position(start + Vec3(0, KCameraFollow::start_Yoffset, KCameraFollow::start_Zoffset));
  // The pitch goes with those offsets: 18 up over 20 behind is an angle of about 42 degrees.
  // Changing one without the other moves the player out of the middle of the view.
  cam.set_euler({camera_pitch, 0, 0});
  Ref<hub::Service> service = cam.get<hub::Service>();
  make_light(w);
  make_stage(w, stage, setup.navmesh);

  Node& canvas = eng::ui::canvas(w, reference);
  Node& controls = eng::ui::fill(canvas, "Controls");
  Node& stick = eng::ui::fill(controls, "Joystick");
  auto& joystick =
      stick.add<eng::Joystick>(eng::Joystick::Def{.kind = eng::JoystickKind::floating});
  Node& tags = eng::ui::fill(canvas, "NameTags");
  killsDisplaying::Def counters = make_counters(canvas);
  Node& size_up = make_notice(canvas, "SizeUp", {0, 150}, "体型变大！");
  Node& size_up1 = make_notice(canvas, "SizeUp1", {0, 150}, "复活成功！");
  Panels panels = make_panels(canvas, controls, service);
  canvas.add<killsDisplaying>(counters);

  // One template serves everyone. It is run once per character below for the first ball, and
  // handed to each behaviour as newball.
  const BallTemplate ball = snowball_template();
  Node& player = make_character(w, "Player", "Player", spawn_point(setup, 0), 0, player_color);
  Node& player_tag = make_name_tag<hub::PlayerNameTexting>(tags, "OurPlayerName", player, gold);
  // Comes after the notices, panels, tag and joystick, since the Def points to all of them.
  player.add<OurPlayerMovement>(OurPlayerMovement::Def{.sizeUp = &size_up,
                                                       .sizeUp1 = &size_up1,
                                                       .lose = panels.lose,
                                                       .Speed = player_speed,
                                                       .newball = ball,
                                                       .nameTag = &player_tag,
                                                       .joystick = &joystick});
  // Added last, so that the name holder keeps its place as child 0.
  ball(player);

  std::vector<Ref<Node>> bots;
  // Counts from 1 because spawn_point keeps 0 for the player. With more than ten bots the colours
  // repeat: bot 11 looks like bot 1.
  for (int i = 1; i <= setup.bots; ++i) {
    const Vec3 at = spawn_point(setup, i);
    // Facing along the ring, so the first steps do not run anyone down.
    const float yaw = glm::degrees(std::atan2(-at.z, at.x));
    // A character faces +z at yaw 0. At (16, 0, 0) the yaw comes out as 0 and at (0, 0, 16) as
    // -90, which faces -x; both are at right angles to the line from the middle.
    Node& bot = make_character(w, "Bot" + std::to_string(i), "Target", at, yaw,
                               bot_colors[size_t(i - 1) % bot_colors.size()]);
    Node& tag =
        make_name_tag<hub::KGenerateNameForTopBoth>(tags, "BotName" + std::to_string(i), bot, ink);
    // Takes its speed from the same constant as wanderSpeed below, and its size from the
    // collider's, so the three agree. It is added even when the level has no navmesh.
    bot.add<eng::NavAgent>(eng::NavAgent::Def{.speed = bot_speed,
                                              .angular_speed = bot_turn,
                                              .acceleration = bot_acceleration,
                                              .radius = body_radius,
                                              .height = body_height});
    bot.add<AIBehaviour>(AIBehaviour::Def{
        .wanderSpeed = bot_speed, .newball = ball, .walk = !setup.bots_wander, .nameTag = &tag});
    ball(bot);
    bots.push_back(&bot);
  }

  Node& manager = w.create("GameManager");
  manager.add<eng::AudioSource>();
  // Made after the loop because it takes over the finished list; bots is empty from here on. With
  // no bots in the set-up the list is empty from the start.
  manager.add<KGlobal>(KGlobal::Def{.WinGameUI = panels.win,
                                    .AI = std::move(bots),
                                    .LoseGameUI = panels.lose,
                                    .knockOffEffect = splash()});
  // The targets pointer leads into the world's statics, not to a node of this scene, so it does
  // not dangle when the level is torn down.
  cam.add<KCameraFollow>(KCameraFollow::Def{.FollowedObject = &player,
                                            .smoothness = follow_smoothness,
                                            .targets = &KGlobal::statics(w).camera});

  // The same flag decides whether the pieces got nav surfaces, so surfaces and mesh come together
  // or not at all. The radius is the bots' own: it keeps paths that far from the rim, so a bot
  // does not walk with half its body over the drop.
  if (setup.navmesh)
    eng::Navigation::of(w).build_after_load(
        eng::NavBuildSettings{.agent_radius = body_radius, .agent_height = body_height});
}

void build_menu(World& w) {
  w.create("BGMusic").add<hub::BGMusic>(hub::KeepAliveMusic::Def{.clip = "tune_hub"});
  Node& cam = hub::main_camera(w, {.fov_degrees = 40, .clear = sky});
  cam.set_position({0, 7, -19});
  cam.look_at({0, 3.6f, 0});
  Ref<hub::Service> service = cam.get<hub::Service>();
  make_light(w);

  // A small snowy stage turning slowly, with a roller and its big ball.
  Node& show = w.create("Showcase");
  show.set_position({0, 0, 0});
  Node& base = w.create("Base", &show);
  base.set_local_position({0, -0.6f, 0});
  look(base, eng::Shape::cylinder, {11, 1.2f, 11}, {0.42f, 0.6f, 0.82f, 1});
  Node& top = w.create("Top", &show);
  // The plate reaches from -0.02 to 0.06, so it cuts a little into the base, whose top is at 0,
  // and leaves no gap.
  top.set_local_position({0, 0.02f, 0});
  look(top, eng::Shape::cylinder, {10.4f, 0.08f, 10.4f}, {0.95f, 0.97f, 1, 1});
  Node& roller = w.create("Roller", &show);
  roller.set_local_position({-1.8f, 0, -0.6f});
  // The camera looks along +z, so a turn of 160 degrees brings the face round towards it, a little
  // to one side.
  roller.set_local_euler({0, 160, 0});
  make_looks(w, roller, player_color);
  Node& big = w.create("BigBall", &show);
  // Half of its diameter of 3, so the ball rests at y = 0 like the roller's feet.
  big.set_local_position({1.3f, 1.5f, 1.2f});
  look(big, eng::Shape::sphere, Vec3(3), snow);
  // One turn in 16 seconds, 22.5 degrees a second, without end. The linear ease keeps the speed
  // even where one turn runs into the next.
  eng::tween::rotate(show, Vec3(0, 360, 0), 16,
                     {.ease = eng::Ease::linear, .loops = -1, .relative = true});

  Node& canvas = eng::ui::canvas(w, reference);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -70}, .size = {600, 100}},
                 "雪球大战", {.size = 72, .color = {0.12f, 0.3f, 0.62f, 1}, .bold = true});

  Node& field = eng::ui::box(canvas, "NameField", {.at = {-110, 40}, .size = {400, 76}});
  eng::ui::image(field, card, SpriteShape::rounded_rect);
  Node& field_text = eng::ui::box(field, "Text", {.size = {380, 70}});
  eng::ui::text(field_text, "", {.size = label_size + 2, .color = dark_ink, .bold = true});
  Node& orig = eng::ui::box(field, "OrigName", {.size = {380, 70}});
  eng::Text& orig_text =
      eng::ui::text(orig, "", {.size = label_size + 2, .color = {0.55f, 0.6f, 0.7f, 1}});
  // The two text boxes lie in the same place: the name shows in one, and the default in the other
  // only while the name is empty. The field takes no typing, so the random button is the way to
  // change the name here.
  auto& input = field.add<eng::TextInput>(
      eng::TextInput::Def{.text_view = &field_text, .placeholder = &orig, .interactable = false});

  eng::Button& random_name = make_button(canvas, "RandomName", {.at = {210, 40}, .size = {200, 76}},
                                         calm_blue, "随机昵称");
  eng::Button& play =
      make_button(canvas, "PlayButton", {.anchor = {0.5f, 0}, .at = {0, 170}, .size = {340, 104}},
                  go_green, "开始游戏", 44);
  play.node().add<effects::ButtonEffect>();
  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {0, 1}, .at = {30, -30}, .size = {150, 70}, .pivot = {0, 1}},
      calm_blue, "返回");
  eng::Button& revive_menu =
      make_button(canvas, "ReviveButton",
                  {.anchor = {1, 0}, .at = {-30, 30}, .size = {270, 80}, .pivot = {1, 0}},
                  video_red, "看视频得复活", small_size + 2);
  eng::Text& revives =
      eng::ui::label(canvas, "ReviveText",
                     {.anchor = {1, 0}, .at = {-30, 120}, .size = {270, 40}, .pivot = {1, 0}}, "",
                     {.size = small_size, .color = dark_ink, .bold = true});

  // Shown by the menu when videos are on offer; "revive" is stored only then.
  revive_menu.node().set_active(false);
  auto& r = revive_menu.node().add<revive>();
  // Wired as on the win panel, with the same reason, so the one reward handler in register_game
  // serves both buttons.
  if (hub::Service* s = service.get())
    eng::ui::on_click(revive_menu, *s, &hub::Service::CallVideo, revive_reason);
  eng::ui::on_click(revive_menu, r, &revive::OnReviveButton);

  // Made after the controls, as its Def points to the field, the default text, the revive button
  // and the count. It runs the menu: the three clicks below all go to it.
  Node& manager = w.create("GetTheName");
  auto& names = manager.add<KGetTheName>(KGetTheName::Def{.nameField = &input,
                                                          .origName = &orig_text,
                                                          .reviveButton = &revive_menu.node(),
                                                          .reviveText = &revives});
  eng::ui::on_click(random_name, names, &KGetTheName::GetInput);
  eng::ui::on_click(play, names, &KGetTheName::PlayB);
  eng::ui::on_click(back, names, &KGetTheName::OnBack);
}

void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(hub::scene::EnterName, build_menu);
  // The number is captured by value, since the builder runs when the scene is opened, long after
  // this loop is over. Each opening builds the level afresh.
  for (int n = 1; n <= level_count; ++n)
    scenes.add(level_scene(n), [n](World& w) { build_level(w, LevelSetup{.stage = n}); });
  // Registered for the world and not by a scene, so the reward counts whichever scene asked for
  // the video. It adds to what is there: one revive in hand and one video make 2.
  hub::on_video_reward(w, hub::BridgeKind::service, revive_reason,
                       [](World& w, hub::Bridge&) { ++KGlobal::statics(w).revivenum; });
}

}  // namespace snowball
