/*
 * Builds the menu, the six stages and the podium out of nodes and components; register_game puts
 * each builder under its scene name. A stage starts from its Layout, which gives the ground, the
 * colours and the spawn places. The order inside build_stage matters: the overlay comes before the
 * camera's components, because WCameraFollow is handed its panels and the joystick, and the player
 * comes before the opponents. Buttons hold no logic of their own; their clicks are bound to a
 * component of the same scene.
 */
#include "games/throw/scenes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "engine/ui/ui.h"
#include "games/effects/effects.h"
#include "games/hub/hub.h"
#include "games/hub/name_tags.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/throw/characters.h"
#include "games/throw/feedback.h"
#include "games/throw/menu.h"
#include "games/throw/models.h"
#include "games/throw/pd_global.h"
#include "games/throw/podium.h"

namespace throw_arena {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::Vec3;
using eng::World;
using eng::ui::Box;

constexpr float pi = std::numbers::pi_v<float>;

// ---- tuning -----------------------------------------------------------------

// Characters.
constexpr Vec3 box_size{0.9f, model_height, 0.7f};
constexpr float player_speed = 6;  // m/s: faster than the opponents' wander
constexpr float wander_speed = 4;
// Half the width of the character's box: 0.9 / 2.
constexpr float agent_radius = 0.45f;
constexpr float agent_turn = 720;  // degrees per second: they face where they go
constexpr float agent_acceleration = 12;
constexpr float sight_radius = 5;  // an opponent notices others this close
constexpr Vec3 name_handler_at{0, model_height + 0.35f, 0};
constexpr Vec3 tag_offset{0, 0.3f, 0};
constexpr Color player_belt{1, 0.95f, 0.3f, 1};
constexpr Color player_marker{1, 0.9f, 0.2f, 0.85f};
constexpr Color player_ink{0.95f, 0.25f, 0.1f, 1};  // the player's name tag
constexpr Color tag_ink{0.1f, 0.12f, 0.25f, 1};
constexpr std::array<Color, 9> opponent_belts = {{{0.9f, 0.2f, 0.2f, 1},
                                                  {0.2f, 0.35f, 0.95f, 1},
                                                  {0.15f, 0.7f, 0.3f, 1},
                                                  {0.95f, 0.55f, 0.1f, 1},
                                                  {0.6f, 0.2f, 0.8f, 1},
                                                  {0.1f, 0.75f, 0.8f, 1},
                                                  {0.95f, 0.4f, 0.65f, 1},
                                                  {0.35f, 0.3f, 0.25f, 1},
                                                  {0.95f, 0.95f, 0.95f, 1}}};

// Stages: slabs whose tops are the walkable surfaces ("Arena", at y 0),
// cliffs below them down into the water, and the water itself.
constexpr float slab_thickness = 0.4f;
// Taken from Character, so the water that is drawn and the level the characters use cannot drift
// apart.
constexpr float water_level = Character::water_level;
constexpr float tile_target = 4;  // metres: the floor's checker pattern
constexpr float rim_width = 0.35f;
constexpr Color rim_color{1, 1, 1, 1};
constexpr float water_size = 400;
constexpr float foam_width = 1.6f;
constexpr Color foam{0.92f, 0.97f, 1, 0.55f};

// Camera: behind and above the player, looking down at it.
constexpr Vec3 camera_offset{0, 12, -10.5f};
// The line from the camera to the player's feet drops by atan(12 / 10.5), about 49 degrees.
// Looking down by 46 therefore puts the feet slightly below the middle of the screen and shows
// more of the ground ahead.
constexpr float camera_pitch = 46;
constexpr float camera_fov = 55;
constexpr float stage_min_width = 60;  // degrees seen across, whatever the screen's shape

// Overlay.
constexpr Vec2 reference{1280, 720};
constexpr Color ink{1, 1, 1, 1};
constexpr Color dark_ink{0.13f, 0.1f, 0.18f, 1};
constexpr Color panel{0.05f, 0.06f, 0.12f, 0.55f};
constexpr Color gold{1, 0.84f, 0.25f, 1};
constexpr Color start_face{0.98f, 0.55f, 0.15f, 1};
constexpr Color menu_face{0.25f, 0.6f, 0.98f, 1};
constexpr Color back_face{0.9f, 0.3f, 0.35f, 1};
constexpr Color video_face{0.55f, 0.35f, 0.9f, 1};
constexpr float title_size = 60, big_size = 44, label_size = 32, small_size = 24;
constexpr Vec2 corner_button{150, 66};

// Menu.
constexpr float preview_turn = 30;  // degrees per second
constexpr Color menu_sky{0.99f, 0.86f, 0.62f, 1};
constexpr Color turntable_color{0.95f, 0.55f, 0.45f, 1};
constexpr size_t name_letters = 10;

// Podium: the player stands at the models' own placement.
constexpr Vec3 first_place{0.5f, -3.6f, -2.3f};
constexpr float podium_ground = -11;
constexpr Color podium_sky{0.35f, 0.55f, 0.9f, 1};
constexpr float podium_fov = 48;
constexpr float podium_min_width = 50;  // all three places on a tall screen

// ---- the six layouts -------------------------------------------------------------

// A rectangular walkable top, turned by `yaw` degrees about its centre.
struct Slab {
  // Vec2's y holds the world's z here and in the spawn places.
  Vec2 centre;  // x, z
  Vec2 size;    // x, z
  float yaw = 0;
  bool rim = true;  // an edge line round it (not where slabs overlap)
};

// One stage's shape, colours and places. A disc_radius above 0 wins: build_stage then makes the
// round top and does not look at slabs. With fewer than two spawns listed, spawn_places works the
// places out instead.
struct Layout {
  const char* title;
  std::vector<Slab> slabs;
  float disc_radius;  // > 0: a round top instead of slabs
  Color tile_a, tile_b, cliff, sky, water;
  std::vector<Vec2> spawns;  // x, z; the player's first
};

const std::array<Layout, stage_count>& layouts() {
  // Stage n is entry n - 1. Slabs that form one ground must overlap a little, or a gap opens
  // between them: in the fourth layout the islands end at x = -4 and 4 and the bridge, 8.5 long,
  // reaches 4.25 each way. In the fifth the side slabs reach z = 6.1 while the long ones begin at
  // 6, which leaves a hole of 12 by 12 in the middle.
  static const std::array<Layout, stage_count> all = {{
      {"方形擂台",
       {{{0, 0}, {28, 28}}},
       0,
       {0.96f, 0.82f, 0.55f, 1},
       {0.9f, 0.72f, 0.45f, 1},
       {0.55f, 0.42f, 0.32f, 1},
       {0.55f, 0.78f, 0.98f, 1},
       {0.15f, 0.45f, 0.75f, 1},
       {{0, -7},
        {-8, -2},
        {8, -2},
        {-10, 6},
        {0, 6},
        {10, 6},
        {-5, 11},
        {5, 11},
        {-10, -10},
        {10, -10}}},
      {"圆形擂台",
       {},
       15,
       {0.62f, 0.85f, 0.55f, 1},
       {0.5f, 0.75f, 0.45f, 1},
       {0.45f, 0.4f, 0.35f, 1},
       {0.98f, 0.8f, 0.6f, 1},
       {0.2f, 0.5f, 0.7f, 1},
       {{0, -6}}},
      {"十字擂台",
       {{{0, 0}, {30, 10}, 0, false}, {{0, 0}, {10, 30}, 0, false}},
       0,
       {0.78f, 0.7f, 0.95f, 1},
       {0.62f, 0.52f, 0.88f, 1},
       {0.35f, 0.3f, 0.5f, 1},
       {0.75f, 0.7f, 0.95f, 1},
       {0.18f, 0.42f, 0.62f, 1},
       {{0, -3},
        {-12, 2},
        {12, -2},
        {2, 12},
        {-2, -12},
        {-7, -3},
        {7, 3},
        {3, 7},
        {-3, -8},
        {0, 4}}},
      {"双岛擂台",
       {{{-12, 0}, {16, 16}, 0, false},
        {{12, 0}, {16, 16}, 0, false},
        {{0, 0}, {8.5f, 4}, 0, false}},
       0,
       {0.98f, 0.9f, 0.6f, 1},
       {0.92f, 0.8f, 0.5f, 1},
       {0.5f, 0.45f, 0.3f, 1},
       {0.6f, 0.9f, 0.95f, 1},
       {0.1f, 0.55f, 0.65f, 1},
       {{-12, 0},
        {-17, 5},
        {-8, 5},
        {-16, -6},
        {-7, -6},
        {9, 6},
        {16, 6},
        {12, 0},
        {8, -7},
        {16, -7}}},
      {"回字擂台",
       {{{0, 10.5f}, {30, 9}, 0, false},
        {{0, -10.5f}, {30, 9}, 0, false},
        {{-10.5f, 0}, {9, 12.2f}, 0, false},
        {{10.5f, 0}, {9, 12.2f}, 0, false}},
       0,
       {0.95f, 0.7f, 0.7f, 1},
       {0.88f, 0.58f, 0.6f, 1},
       {0.5f, 0.3f, 0.32f, 1},
       {0.95f, 0.85f, 0.9f, 1},
       {0.25f, 0.4f, 0.65f, 1},
       {{0, -10.5f},
        {-10, -10},
        {10, -10},
        {-10.5f, 0},
        {10.5f, 0},
        {-11, 10},
        {0, 10.5f},
        {11, 10},
        {-5, 12},
        {5, 12}}},
      {"星形擂台",
       {{{0, 0}, {30, 9}, 0, false}, {{0, 0}, {30, 9}, 60, false}, {{0, 0}, {30, 9}, 120, false}},
       0,
       {0.7f, 0.9f, 0.95f, 1},
       {0.55f, 0.8f, 0.9f, 1},
       {0.3f, 0.4f, 0.5f, 1},
       {0.85f, 0.95f, 0.85f, 1},
       {0.12f, 0.38f, 0.55f, 1},
       {}},
  }};
  return all;
}

// Places spread over a layout that lists none (the disc and the star):
// the player's first, then a ring of opponents.
std::vector<Vec2> spawn_places(const Layout& l, int layout) {
  // A single entry does not count as a list: it only fixes where the player starts on the disc.
  if (l.spawns.size() > 1) return l.spawns;
  std::vector<Vec2> out;
  // The stage's number from 1, not its index: this is the star.
  if (layout == 6) {
    out.push_back({0, 0});
    // The arms' ends, then between the arms nearer the middle.
    for (int k = 0; k < 6; ++k) {
      // The star's three slabs, turned by 0, 60 and 120 degrees, make six arms 60 degrees apart.
      // Each arm ends 15 m from the middle, so a place at 11 m keeps 4 m of ground in front of it.
      const float a = float(k) * pi / 3;
      out.push_back({std::cos(a) * 11, std::sin(a) * 11});
    }
    for (int k = 0; k < 3; ++k) {
      // At 30, 150 and 270 degrees, halfway between two arms. Such a point lies 6 * sin(30) = 3 m
      // from the nearest arm's centre line, inside its half width of 4.5, so it is still on the
      // ground. That makes 1 + 6 + 3 = 10 places.
      const float a = pi / 6 + float(k) * 2 * pi / 3;
      out.push_back({std::cos(a) * 6, std::sin(a) * 6});
    }
    return out;
  }
  out.push_back(l.spawns.empty() ? Vec2(0) : l.spawns.front());
  // Nine opponents 40 degrees apart, the first at 20 degrees, 9.5 m from the middle of a disc of
  // radius 15. With the player's place that is ten, as in the layouts that list theirs.
  for (int k = 0; k < 9; ++k) {
    const float a = pi / 9 + float(k) * 2 * pi / 9;
    out.push_back({std::cos(a) * 9.5f, std::sin(a) * 9.5f});
  }
  return out;
}

// ---- shared parts -----------------------------------------------------------------

// Keeps the camera's view at least `min_horizontal` degrees wide, so a tall
// screen sees the whole width a wide one does (the vertical angle grows).
class FitWidth final : public eng::Component {
 public:
  FitWidth(float vertical, float min_horizontal)
      : vertical_(vertical), min_horizontal_(min_horizontal) {}
  void on_frame(float) override {
    auto* cam = node().get<eng::Camera>();
    const float aspect = world().screen().aspect();
    // Without a camera there is nothing to set, and an aspect of 0 would divide by zero below.
    if (!cam || aspect <= 0) return;
    // The vertical angle that gives the wanted horizontal one, from tan(h / 2) = tan(v / 2) *
    // aspect. For 60 degrees across on a screen of aspect 0.5: tan(30) / 0.5 = 1.155, so about 98
    // degrees. At 16:9 only 36 are needed and the stage's own 55 stays. Worked out every frame, so
    // it follows a resized or turned screen.
    const float needed = 2 * std::atan(std::tan(glm::radians(min_horizontal_) / 2) / aspect);
    cam->def.fov_degrees = std::max(vertical_, glm::degrees(needed));
  }

 private:
  float vertical_, min_horizontal_;
};

void make_light(World& w) {
  Node& light = w.create("Light");
  light.set_euler({55, 25, 0});
  light.add<eng::DirectionalLight>();
}

// The arena's sound object: its music, and the sounds of grabs and throws.
void make_audio(World& w) {
  Node& audio = w.create("AudioManager");
  audio.add<hub::CAudioManager>();  // gives way first, so a copy never sounds
  audio.add<eng::AudioSource>(
      eng::AudioSource::Def{.clip = "tune_throw", .volume = 0.7f, .loop = true, .autoplay = true});
}

eng::Button& make_button(Node& parent, const std::string& name, Box b, Color face,
                         std::string label, float size = label_size) {
  return eng::ui::button(parent, name, b, std::move(label),
                         {.face = face, .ink = ink, .text_size = size});
}

Node& make_panel(Node& parent, const std::string& name, Box b, Color color = panel) {
  Node& n = eng::ui::box(parent, name, b);
  eng::ui::image(n, color, eng::SpriteShape::rounded_rect);
  return n;
}

// A shape that is only drawn: it gets no collider, so what must be solid adds its own. The
// position is relative to the parent, or to the world when the parent is null.
Node& shape(World& w, const std::string& name, Node* parent, eng::Shape s, Vec3 at, Vec3 size,
            Color color) {
  Node& n = w.create(name, parent);
  n.set_local_position(at);
  n.add<eng::ShapeView>(eng::ShapeView::Def{.shape = s, .size = size, .color = color});
  return n;
}

// ---- characters -----------------------------------------------------------------

// A character's root with what both kinds have: body, box, model, name handler.
Node& make_character(World& w, const std::string& name, const char* tag, Vec3 at, int look,
                     Color belt) {
  Node& root = w.create(name);
  root.set_tag(tag);
  root.set_position(at);
  // With rotation locked, contacts can push a character but not tip it over or spin it. Sleep is
  // off, so one that stands still goes on being simulated.
  root.add<eng::Body>(eng::Body::Def{.type = eng::Body::Type::dynamic,
                                     .mass = 1,
                                     .lock_rotation = {.x = true, .y = true, .z = true},
                                     .can_sleep = false});
  // Raised by half its height, so the root's origin lies at the feet and y = 0 means standing on
  // the arena's top.
  root.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::box,
                                             .size = box_size,
                                             .centre = {0, box_size.y / 2, 0},
                                             .friction = 0});
  make_model(root, look, belt);
  // The point above the head that a name tag follows. It is a child, so it moves with the
  // character.
  Node& handler = w.create("NameHandler", &root);
  handler.set_local_position(name_handler_at);
  return root;
}

// The player's character n at `at`, as WCameraFollow's templates make it.
Node& make_player(World& w, int look, Vec3 at, eng::Ref<eng::Joystick> stick) {
  Node& root = make_character(w, "Player", "Player", at, look, player_belt);
  // Sets the player's handler apart from the opponents', which keep the same node name. The
  // player's name tag is built before the character exists and is given no handler.
  root.find("NameHandler")->set_tag("OurPlayerNameHandler");
  // A ring at its feet: the player finds itself in the crowd at a glance.
  shape(w, "Marker", &root, eng::Shape::cylinder, {0, 0.03f, 0}, {1.5f, 0.02f, 1.5f},
        player_marker);
  root.add<PDPlayerMovement>(PDPlayerMovement::Def{.joystick = stick, .Speed = player_speed});
  return root;
}

Node& make_opponent(World& w, int i, Vec3 at) {
  // Looks repeat after the sixth character, belts after the ninth: opponent 7 has look 1 again,
  // but the belt at index 6 instead of 0. Among nine opponents no two wear the same belt.
  const int look = (i - 1) % character_count + 1;
  Node& root = make_character(w, "Enemy" + std::to_string(i), "Target", at, look,
                              opponent_belts[size_t(i - 1) % opponent_belts.size()]);
  root.find("NameHandler")->add<hub::GetThisName>();
  // A trigger reports what enters it and pushes nothing. It is a separate child, centred 1 m above
  // the feet, so that the solid box on the root stays as it is.
  Node& sight = w.create("Sight", &root);
  sight.set_local_position({0, 1, 0});
  sight.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::sphere, .radius = sight_radius, .trigger = true});
  // The agent is told not to steer round others, so opponents can run into one another and into
  // the player. The behaviour below is given the same wander speed; change both through the one
  // constant.
  root.add<eng::NavAgent>(eng::NavAgent::Def{.speed = wander_speed,
                                             .angular_speed = agent_turn,
                                             .acceleration = agent_acceleration,
                                             .radius = agent_radius,
                                             .height = box_size.y,
                                             .avoid_others = false});
  root.add<EnemyBehaviour>(EnemyBehaviour::Def{.wanderSpeed = wander_speed});
  return root;
}

// The text starts empty, and the component added at the end decides whose name it is:
// OurPlayerName for the player, GenerateName for an opponent. The handler may be null, as it is
// for the player.
void make_name_tag(Node& tags, const std::string& name, Node* handler, bool player) {
  Node& tag = eng::ui::box(tags, name, {.size = {240, 32}});
  eng::ui::text(tag, "", {.size = 22, .color = player ? player_ink : tag_ink, .bold = true});
  tag.add<hub::PDTrackSceneObject>(
      hub::PDTrackSceneObject::Def{.TrackObject = handler, .Offset = tag_offset});
  if (player)
    tag.add<hub::OurPlayerName>();
  else
    tag.add<hub::GenerateName>();
}

// ---- the stage --------------------------------------------------------------------

// A walkable slab: its top tagged "Arena" in a checker of tiles, a rim, and
// the cliff below it down into the water.
void make_slab(World& w, const Layout& l, const Slab& s, size_t index, bool navmesh) {
  Node& top = w.create("Platform" + std::to_string(index + 1));
  top.set_tag("Arena");
  // Half the thickness below zero, so the top face lies at y = 0.
  top.set_position({s.centre.x, -slab_thickness / 2, s.centre.y});
  top.set_euler({0, s.yaw, 0});
  const Vec3 size{s.size.x, slab_thickness, s.size.y};
  top.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::box, .size = size});
  // The walkable area is the whole slab. Where slabs overlap, so do their surfaces, and that joins
  // them into one ground for the agents.
  if (navmesh) top.add<eng::NavSurface>(eng::NavShape::Def{.size = size});
  // Overlapping slabs draw their tiles a hair apart, so they never flicker.
  const float lift = 0.004f * float(index);
  // The nearest whole number of tiles, at least one, stretched to fill the side exactly. A side of
  // 28 gets 7 tiles of 4 m, a side of 30 gets 8 of 3.75 m and a side of 9 gets 2 of 4.5 m.
  const int nx = std::max(1, int(std::round(s.size.x / tile_target)));
  const int nz = std::max(1, int(std::round(s.size.y / tile_target)));
  const float tx = s.size.x / float(nx), tz = s.size.y / float(nz);
  // Tile positions are relative to the slab's centre: on a side of 28 the first tile sits at 0.5 *
  // 4 - 14 = -12. Tiles are children of the slab, so its yaw turns them too. Numbering by i * nz +
  // j + 1 keeps their names apart.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < nz; ++j)
      shape(w, "Tile" + std::to_string(i * nz + j + 1), &top, eng::Shape::box,
            {(float(i) + 0.5f) * tx - s.size.x / 2, lift, (float(j) + 0.5f) * tz - s.size.y / 2},
            {tx, slab_thickness, tz}, (i + j) % 2 ? l.tile_a : l.tile_b);
  if (s.rim) {
    // Painted on the top: flat, so they throw no shadow.
    const float y = slab_thickness / 2 + 0.01f;
    // Strips just inside the four edges, in the slab's own frame. They are drawn only; nothing
    // stops a character from crossing them.
    const std::array<std::tuple<const char*, Vec3, Vec3>, 4> rims = {{
        {"RimN", {0, y, s.size.y / 2 - rim_width / 2}, {s.size.x, 0.02f, rim_width}},
        {"RimS", {0, y, -s.size.y / 2 + rim_width / 2}, {s.size.x, 0.02f, rim_width}},
        {"RimE", {s.size.x / 2 - rim_width / 2, y, 0}, {rim_width, 0.02f, s.size.y}},
        {"RimW", {-s.size.x / 2 + rim_width / 2, y, 0}, {rim_width, 0.02f, s.size.y}},
    }};
    for (const auto& [name, at, size] : rims)
      shape(w, name, &top, eng::Shape::box, at, size, rim_color)
          .get<eng::ShapeView>()
          ->def.casts_shadow = false;
  }
  // The cliff: solid, but no surface to land on.
  Node& cliff = w.create("Cliff" + std::to_string(index + 1));
  // From the slab's underside to the water: the top of the cliff is at -slab_thickness and its
  // bottom at water_level exactly.
  const float depth = -water_level - slab_thickness;
  cliff.set_position({s.centre.x, -slab_thickness - depth / 2, s.centre.y});
  cliff.set_euler({0, s.yaw, 0});
  // Two per cent smaller than the slab, so the slab juts out and the side faces do not coincide:
  // 28 m becomes 27.44, which is 0.28 m in on each side. The cliff gets no "Arena" tag, and that
  // is what separates it from the ground.
  const Vec3 cliff_size{s.size.x * 0.98f, depth, s.size.y * 0.98f};
  cliff.add<eng::Collider>(
      eng::Collider::Def{.shape = eng::Collider::Shape::box, .size = cliff_size});
  cliff.add<eng::ShapeView>(
      eng::ShapeView::Def{.shape = eng::Shape::box, .size = cliff_size, .color = l.cliff});
  // Foam where the cliff meets the water.
  shape(w, "Foam", &cliff, eng::Shape::box, {0, water_level - cliff.position().y + 0.02f, 0},
        {s.size.x + foam_width, 0.02f, s.size.y + foam_width}, foam);
}

// A round top: rings of the two colours, its rim, the cliff below.
void make_disc(World& w, const Layout& l, bool navmesh) {
  const float r = l.disc_radius;
  Node& top = w.create("Platform1");
  top.set_tag("Arena");
  top.set_position({0, -slab_thickness / 2, 0});
  top.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::cylinder, .radius = r, .height = slab_thickness});
  if (navmesh) {
    // The walkable top as a fan of triangles facing up.
    eng::NavShape::Def def;
    // The fan's straight edges cut slightly inside the circle. With 32 sides and a radius of 15
    // the middle of an edge lies at 15 * cos(180 / 32 degrees), about 14.93, so the walkable area
    // never reaches past the collider.
    constexpr int sides = 32;
    // Vertex 0 is the centre; the circle's points follow as 1 to 32. Positions are relative to the
    // platform, whose centre is half a thickness below the top.
    def.vertices.push_back({0, slab_thickness / 2, 0});
    for (int k = 0; k < sides; ++k) {
      const float a = 2 * pi * float(k) / sides;
      def.vertices.push_back({std::cos(a) * r, slab_thickness / 2, std::sin(a) * r});
    }
    for (uint32_t k = 0; k < sides; ++k) {
      def.indices.push_back(0);
      // The next point goes before the current one so that the triangle's normal points up;
      // swapped, the surface would face down. The remainder closes the fan: for k = 31 the
      // triangle is 0, 1, 32.
      def.indices.push_back(1 + (k + 1) % sides);
      def.indices.push_back(1 + k);
    }
    top.add<eng::NavSurface>(std::move(def));
  }
  // A full white cylinder, not a ring. The discs drawn over it leave only its outer 0.35 m to be
  // seen.
  shape(w, "Rim", &top, eng::Shape::cylinder, Vec3(0), {2 * r, slab_thickness, 2 * r}, rim_color);
  int ring = 0;
  // Ever smaller full discs, each 4 mm higher than the one before, so that it covers the middle of
  // the wider one and leaves a band of it. For a radius of 15 they are 14.65, 12.15, 9.65, 7.15,
  // 4.65 and 2.15 wide from the centre; the next would be negative and the loop ends.
  for (float rr = r - rim_width; rr > 0.5f; rr -= 2.5f, ++ring)
    shape(w, "Ring" + std::to_string(ring + 1), &top, eng::Shape::cylinder,
          {0, 0.004f * float(ring + 1), 0}, {2 * rr, slab_thickness, 2 * rr},
          ring % 2 ? l.tile_a : l.tile_b);
  Node& cliff = w.create("Cliff1");
  const float depth = -water_level - slab_thickness;
  cliff.set_position({0, -slab_thickness - depth / 2, 0});
  cliff.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::cylinder, .radius = r * 0.98f, .height = depth});
  cliff.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::cylinder,
                                                .size = {2 * r * 0.98f, depth, 2 * r * 0.98f},
                                                .color = l.cliff});
  shape(w, "Foam", &cliff, eng::Shape::cylinder, {0, water_level - cliff.position().y + 0.02f, 0},
        {2 * r + foam_width, 0.02f, 2 * r + foam_width}, foam);
}

// What build_stage needs from the overlay to wire the characters and the camera. The pointers own
// nothing: the nodes belong to the world.
struct StageOverlay {
  Node* canvas;
  Node* tags;
  Node* continue_panel;
  Node* size_up;
  eng::Ref<eng::Joystick> stick;
};

StageOverlay make_stage_overlay(World& w, const Layout& l) {
  StageOverlay o{};
  Node& canvas = eng::ui::canvas(w, reference);
  o.canvas = &canvas;

  // The stick takes the screen below the top bar: a press anywhere steers,
  // the release throws.
  Node& stick = canvas.add_child("Joystick");
  // The anchors stretch the area over the whole canvas, and the size is added to that: -130 takes
  // 130 units off the height. With the pivot at the bottom edge they are all taken from the top,
  // where the kill panel and the back button are.
  stick.add<eng::RectLayout>(eng::RectLayout::Def{
      .anchor_min = {0, 0}, .anchor_max = {1, 1}, .pivot = {0.5f, 0}, .size = {0, -130}});
  o.stick = &stick.add<eng::Joystick>(eng::Joystick::Def{.kind = eng::JoystickKind::floating});

  // Names under everything else.
  o.tags = &eng::ui::fill(canvas, "NameTags");

  Node& kills = make_panel(canvas, "KillPanel",
                           {.anchor = {0, 1}, .at = {24, -24}, .size = {200, 96}, .pivot = {0, 1}});
  eng::Text& kill_text =
      eng::ui::label(kills, "KillTexting", {.anchor = {0.5f, 1}, .at = {0, -32}, .size = {190, 48}},
                     "淘汰 : 0", {.size = label_size, .color = ink, .bold = true});
  kill_text.node().add<KillTexting>();
  eng::ui::label(kills, "StageTitle", {.anchor = {0.5f, 0}, .at = {0, 22}, .size = {190, 34}},
                 l.title, {.size = small_size, .color = gold});

  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {1, 1}, .at = {-24, -24}, .size = corner_button, .pivot = {1, 1}},
      back_face, "返回");
  // The component sits on the button's own node and receives its click.
  auto& back_op = back.node().add<hub::Back>();
  eng::ui::on_click(back, back_op, &hub::Back::OnBackBtnClick);

  Node& hint = make_panel(canvas, "Hint", {.anchor = {0.5f, 0}, .at = {0, 30}, .size = {640, 40}});
  eng::ui::label(hint, "Text", {.size = {620, 36}}, "拖动移动 · 松手投掷　　方向键移动 · 空格投掷",
                 {.size = 22, .color = ink});

  // The growth notice: hidden until the player grows.
  Node& size_up =
      eng::ui::box(canvas, "SizeUp", {.anchor = {0.5f, 1}, .at = {0, -150}, .size = {220, 60}});
  // Hidden through zero alpha on the image and on its text, not by switching the node off, so
  // showing it means raising both alphas. WCameraFollow receives the node as its SizeUp.
  eng::ui::image(size_up, {0.98f, 0.55f, 0.15f, 0}, eng::SpriteShape::rounded_rect);
  eng::ui::label(size_up, "Text", {.size = {220, 60}}, "变大了！",
                 {.size = 36, .color = {1, 1, 1, 0}, .bold = true});
  o.size_up = &size_up;

  // The continue panel a fallen player sees, over everything.
  Node& panel_node = eng::ui::fill(canvas, "Continuebutton");
  panel_node.add<eng::ImageView>(eng::ImageView::Def{.color = {0.03f, 0.04f, 0.1f, 0.7f}});
  eng::Text& winner = eng::ui::label(panel_node, "WinnerText", {.at = {0, 110}, .size = {680, 90}},
                                     "", {.size = big_size, .color = gold, .bold = true});
  // WinnerText serves both buttons of the panel: its own method continues, and the second button
  // only borrows its world to start another stage.
  auto& winner_op = winner.node().add<WinnerText>();
  eng::Button& go_on =
      make_button(panel_node, "Continue", {.at = {0, -10}, .size = {300, 90}}, menu_face, "继续");
  eng::ui::on_click(go_on, winner_op, &WinnerText::gotomainmenu);
  eng::Button& again = make_button(panel_node, "Again", {.at = {0, -120}, .size = {300, 90}},
                                   start_face, "再来一局");
  eng::ui::on_click(again, winner_op, [](WinnerText& t) { start_random_stage(t.world()); });
  // Switched off once its children and clicks are in place. The pointer is kept because
  // WCameraFollow, not this overlay, is what receives the panel.
  panel_node.set_active(false);
  o.continue_panel = &panel_node;
  return o;
}

}  // namespace

// Builds one stage from a setup, which can replace the layout's spawn places, choose the number of
// opponents and leave navigation out.
void build_stage(World& w, const StageSetup& setup) {
  // The program's runtime installs both; a bare world gets them here.
  eng::Physics3D::install(w);
  eng::Navigation::install(w);
  // A number out of range takes the nearest stage, 0 the first and 9 the sixth, so the index below
  // is always valid.
  const int layout_number = std::clamp(setup.layout, 1, stage_count);
  const Layout& l = layouts()[size_t(layout_number - 1)];
  const std::vector<Vec2> places = spawn_places(l, layout_number);
  auto place = [&](size_t k) {
    // Wraps round when there are more characters than places: with ten places, index 10 is place 0
    // again, the player's.
    const Vec2 p = places[k % places.size()];
    // Characters start 5 cm above the top, so no box begins inside the ground.
    return Vec3(p.x, 0.05f, p.y);
  };
  const Vec3 player_at = setup.player_spawn.value_or(place(0));

  // The camera first: the main camera is looked up every frame.
  Node& cam = hub::main_camera(w, {.fov_degrees = camera_fov, .far_plane = 300, .clear = l.sky});
  cam.add<FitWidth>(camera_fov, stage_min_width);
  // The same offset is given to WCameraFollow below, so the camera starts where following would
  // bring it. For a player at z = -7 that is z = -17.5 at a height of 12.
  cam.set_position({player_at.x + camera_offset.x, camera_offset.y, player_at.z + camera_offset.z});
  cam.set_euler({camera_pitch, 0, 0});
  make_light(w);
  make_audio(w);
  if (l.disc_radius > 0)
    make_disc(w, l, setup.navmesh);
  else
    for (size_t i = 0; i < l.slabs.size(); ++i) make_slab(w, l, l.slabs[i], i, setup.navmesh);
  // Drawn only: without a collider a falling character goes through it.
  Node& water = w.create("Water");
  water.set_position({0, water_level, 0});
  water.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::plane, .size = {water_size, 1, water_size}, .color = l.water});

  // Must come before the player's templates and the camera's definition, which take the joystick,
  // the panel and the notice from it.
  StageOverlay overlay = make_stage_overlay(w, l);
  make_name_tag(*overlay.tags, "OurPlayerName", nullptr, true);

  // The controller and the camera, which places the player's character now:
  // it is made before the opponents, so it hears a contact first.
  cam.add<PDGlobal>();
  WCameraFollow::Def def{.offset = camera_offset,
                         .Continuebutton = overlay.continue_panel,
                         .SizeUp = overlay.size_up,
                         .targets = &WCameraFollow::statics(w)};
  // The templates are kept by the component and may run after this function has returned, so they
  // capture copies: the number, the place and a Ref to the joystick, nothing by reference.
  for (int n = 1; n <= character_count; ++n)
    def.characters[size_t(n - 1)] = [n, player_at, stick = overlay.stick](World& w) -> Node& {
      return make_player(w, n, player_at, stick);
    };
  cam.add<WCameraFollow>(std::move(def));

  // A negative number asks for one opponent on each place but the player's: nine for ten places.
  // Zero makes a stage with the player alone.
  const int count = setup.opponents < 0 ? int(places.size()) - 1 : setup.opponents;
  for (int i = 1; i <= count; ++i) {
    // Places given by the setup are used first, in order; opponents beyond them take the layout's.
    // The index starts at 1, since place 0 is the player's.
    const Vec3 at =
        size_t(i - 1) < setup.spawns.size() ? setup.spawns[size_t(i - 1)] : place(size_t(i));
    Node& enemy = make_opponent(w, i, at);
    make_name_tag(*overlay.tags, "EnemyName" + std::to_string(i), enemy.find("NameHandler"), false);
  }

  // Asked for once the ground is there. The build's radius of 0.5 is a little more than the
  // agents' 0.45, which keeps their paths slightly farther from the edges. Without navmesh the
  // slabs carry no surfaces either, so both depend on the same flag.
  if (setup.navmesh)
    eng::Navigation::of(w).build_after_load(
        eng::NavBuildSettings{.agent_radius = 0.5f, .agent_height = box_size.y});
}

// ---- the menu -------------------------------------------------------------------------

namespace {

// Turns the preview stand.
class Turntable final : public eng::Component {
 public:
  // Scaled by dt, so the speed does not depend on the frame rate: a full turn takes 360 / 30 = 12
  // s.
  void on_frame(float dt) override {
    node().set_local_rotation(node().local_rotation() *
                              glm::angleAxis(glm::radians(preview_turn * dt), Vec3(0, 1, 0)));
  }
};

}  // namespace

// Everything the player can press here ends in one PDGetTheName on the camera. It is given
// pointers to the controls it reads and changes, so the controls are made first and the clicks are
// bound last.
void build_main_menu(World& w) {
  make_light(w);
  make_audio(w);
  // Level with the model's middle, which so sits a little below the
  // screen's: the name above it, the start below.
  Node& cam = hub::main_camera(w, {.fov_degrees = 40, .clear = menu_sky});
  cam.set_position({0, 1.6f, -9.5f});

  Node& stand = w.create("Turntable");
  stand.set_position({0, -0.15f, 0});
  stand.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::cylinder, .size = {3.4f, 0.3f, 3.4f}, .color = turntable_color});
  Node& previews = w.create("Previews");
  previews.set_euler({0, 180, 0});  // facing the camera
  previews.add<Turntable>();
  for (int n = 1; n <= character_count; ++n) {
    // All six models stand on the same spot, each under a holder named by its number, "1" to "6".
    // They share the parent that turns, so a newly chosen one carries on at the same angle.
    Node& holder = w.create(std::to_string(n), &previews);
    make_model(holder, n, player_belt).add<PDDisableChar>();
  }

  Node& canvas = eng::ui::canvas(w, reference);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -125}, .size = {400, 70}},
                 "扔人大乱斗", {.size = 52, .color = dark_ink, .bold = true});

  Node& level =
      make_panel(canvas, "LevelPanel",
                 {.anchor = {1, 1}, .at = {-24, -24}, .size = {200, 66}, .pivot = {1, 1}});
  eng::ui::label(level, "Caption", {.anchor = {0, 0.5f}, .at = {55, 0}, .size = {90, 56}}, "等级",
                 {.size = small_size, .color = gold});
  eng::ui::label(level, "CurrentLevel", {.anchor = {1, 0.5f}, .at = {-55, 0}, .size = {90, 56}},
                 "1", {.size = label_size, .color = ink, .bold = true})
      .node()
      .add<CurrentLevel>();

  // The name: what is stored, and a field to type a new one.
  eng::Text& shown = eng::ui::label(canvas, "CurrentName",
                                    {.anchor = {0.5f, 1}, .at = {0, -182}, .size = {420, 40}}, "",
                                    {.size = 28, .color = dark_ink, .bold = true});
  shown.node().add<hub::CurrentName>();
  Node& name_row =
      eng::ui::box(canvas, "NameRow", {.anchor = {0.5f, 1}, .at = {0, -240}, .size = {500, 54}});
  Node& field =
      make_panel(name_row, "NameInput", {.anchor = {0, 0.5f}, .at = {185, 0}, .size = {370, 54}},
                 {1, 1, 1, 0.92f});
  // The placeholder and the typed text cover the same rectangle; the input is given both and
  // limits a name to ten letters.
  Node& placeholder = eng::ui::box(field, "Placeholder", {.size = {350, 50}});
  eng::ui::text(placeholder, "输入名字", {.size = small_size, .color = {0.5f, 0.5f, 0.55f, 1}});
  Node& typed = eng::ui::box(field, "Typed", {.size = {350, 50}});
  eng::ui::text(typed, "", {.size = small_size, .color = dark_ink});
  auto& input = field.add<eng::TextInput>(eng::TextInput::Def{
      .text_view = &typed, .placeholder = &placeholder, .max_length = name_letters});
  eng::Button& confirm =
      make_button(name_row, "Confirm", {.anchor = {1, 0.5f}, .at = {-56, 0}, .size = {112, 54}},
                  menu_face, "确定", small_size);

  // The character choice round the preview.
  eng::Button& left = make_button(canvas, "LeftButton", {.at = {-300, -60}, .size = {96, 96}},
                                  menu_face, "<", big_size);
  eng::Button& right = make_button(canvas, "RightButton", {.at = {300, -60}, .size = {96, 96}},
                                   menu_face, ">", big_size);
  eng::Text& character = eng::ui::label(canvas, "CharacterName",
                                        {.anchor = {0.5f, 0}, .at = {0, 138}, .size = {300, 40}},
                                        "", {.size = label_size, .color = dark_ink, .bold = true});

  eng::Button& start =
      make_button(canvas, "StartButton", {.anchor = {0.5f, 0}, .at = {0, 68}, .size = {260, 88}},
                  start_face, "开始游戏", 38);
  start.node().add<effects::ButtonEffect>();
  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {0, 1}, .at = {24, -24}, .size = corner_button, .pivot = {0, 1}},
      back_face, "返回");
  eng::Button& video = make_button(
      canvas, "VideoReward", {.anchor = {0, 0}, .at = {24, 24}, .size = {200, 66}, .pivot = {0, 0}},
      video_face, "看视频支持我们", 22);

  auto& menu = cam.add<PDGetTheName>(PDGetTheName::Def{.Ui = &input,
                                                       .OurCharacterNumber = character_count,
                                                       .CharacterName = &character,
                                                       .VideoButton = &video.node()});
  // The name can arrive two ways, by this button or by submitting the field, and both end in
  // GetInput. If the field is gone, the button passes an empty name.
  eng::ui::on_click(confirm, menu,
                    [](PDGetTheName& m) { m.GetInput(m.Ui ? m.Ui->text() : std::string()); });
  // The input keeps this callback while the component lives on the camera, a different node. The
  // Ref lets a late submit find the component gone and do nothing, where a plain pointer would
  // dangle.
  input.on_submit.push_back([ref = eng::Ref<PDGetTheName>(&menu)](const std::string& typed_name) {
    if (PDGetTheName* m = ref.get()) m->GetInput(typed_name);
  });
  eng::ui::on_click(start, menu, &PDGetTheName::StartButton);
  eng::ui::on_click(left, menu, &PDGetTheName::LeftButtonMinus);
  eng::ui::on_click(right, menu, &PDGetTheName::RightButtonPlus);
  eng::ui::on_click(back, menu, &PDGetTheName::back_to_hub);
  eng::ui::on_click(video, menu, &PDGetTheName::VideoReward);
}

// ---- the podium -------------------------------------------------------------------------

void build_podium(World& w) {
  make_light(w);
  make_audio(w);
  Node& cam = hub::main_camera(w, {.fov_degrees = podium_fov, .clear = podium_sky});
  cam.add<FitWidth>(podium_fov, podium_min_width);
  // Far enough back that the winner stands clear of the names above it.
  cam.set_position({0.5f, -1.0f, -24});
  // Aimed a little below the winner's feet at y = -3.6, and straight along x = 0.5, the winner's
  // own x.
  cam.look_at({0.5f, -4.2f, -2.3f});

  Node& ground = w.create("Ground");
  ground.set_position({0, podium_ground, 0});
  ground.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::plane, .size = {200, 1, 200}, .color = {0.45f, 0.72f, 0.4f, 1}});
  // The top is the height of the place itself, so a model put there stands on its block.
  struct Block {
    const char* name;
    float x, top, width;
    Color color;
  };
  const std::array<Block, 3> blocks = {{
      {"Block1", first_place.x, first_place.y, 4.6f, {1, 0.8f, 0.25f, 1}},
      {"Block2",
       PaudiamInstantiation::second_place.x,
       PaudiamInstantiation::second_place.y,
       4.2f,
       {0.8f, 0.82f, 0.88f, 1}},
      {"Block3",
       PaudiamInstantiation::third_place.x,
       PaudiamInstantiation::third_place.y,
       4.2f,
       {0.85f, 0.55f, 0.3f, 1}},
  }};
  for (const Block& b : blocks) {
    // From the ground up to the place: -3.6 + 11 = 7.4 for the first, 5.13 for the second and 2.45
    // for the third. A box is placed by its centre, hence the half height below.
    const float h = b.top - podium_ground;
    shape(w, b.name, nullptr, eng::Shape::box, {b.x, podium_ground + h / 2, -2.3f},
          {b.width, h, 3.6f}, b.color);
  }
  confetti(w, {0.5f, 0, -2.3f});

  auto& podium = cam.add<PaudiamInstantiation>();
  // In character order, to match model_for. The component is already added but its slots are still
  // empty; on_start is what calls them, so they have to be filled here, while the scene is being
  // built.
  std::array<ModelTemplate*, character_count> models = {
      &podium.Chr_v001Avatar, &podium.Chr_v002Avatar, &podium.Chr_v003Avatar,
      &podium.Chr_v004Avatar, &podium.Chr_v005Avatar, &podium.Chr_v006Avatar};
  for (int n = 1; n <= character_count; ++n)
    *models[size_t(n - 1)] = [n](World& w) -> Node& {
      // Named after the avatar only for a moment: on_start renames the root to its place.
      Node& root = w.create(avatar_name(n));
      // Every model is made on the winner's place, already turned to the camera. on_start leaves
      // the player's there and moves the other two.
      root.set_position(first_place);
      root.set_euler({0, 180, 0});
      Node& model = make_model(root, n, player_belt);
      // Starts the cheering pose at once; a model without an animator simply stands.
      if (auto* anim = model.get<eng::Animator>()) anim->set_int("CurrentStat", cheering);
      return root;
    };

  Node& canvas = eng::ui::canvas(w, reference);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -50}, .size = {560, 70}},
                 "颁奖台", {.size = 52, .color = ink, .bold = true});
  Node& names =
      make_panel(canvas, "Names", {.anchor = {0.5f, 1}, .at = {0, -152}, .size = {440, 134}});
  // The three captions are empty here and get their text from their components on the first frame.
  eng::ui::label(names, "NameOfNumberOneWinner",
                 {.anchor = {0.5f, 1}, .at = {0, -27}, .size = {420, 44}}, "",
                 {.size = label_size, .color = gold, .bold = true})
      .node()
      .add<NameOfNumberOneWinner>();
  eng::ui::label(names, "NameOfNumberTwoWinner",
                 {.anchor = {0.5f, 1}, .at = {0, -70}, .size = {420, 36}}, "",
                 {.size = small_size, .color = {0.9f, 0.92f, 0.97f, 1}})
      .node()
      .add<NameOfNumberTwoWinner>();
  eng::ui::label(names, "NameOfNumberThreeWinner",
                 {.anchor = {0.5f, 1}, .at = {0, -106}, .size = {420, 36}}, "",
                 {.size = small_size, .color = {1, 0.75f, 0.5f, 1}})
      .node()
      .add<NameOfNumberThreeWinner>();

  eng::Button& menu_button =
      make_button(canvas, "ToMenu", {.anchor = {0.5f, 0}, .at = {-170, 60}, .size = {300, 88}},
                  menu_face, "返回菜单");
  eng::Button& again =
      make_button(canvas, "Again", {.anchor = {0.5f, 0}, .at = {170, 60}, .size = {300, 88}},
                  start_face, "再来一局");
  // Both buttons are bound to the podium's component only to reach the world from it.
  eng::ui::on_click(menu_button, podium,
                    [](PaudiamInstantiation& p) { hub::back_to_throw_menu(p.world()); });
  eng::ui::on_click(again, podium, [](PaudiamInstantiation& p) { start_random_stage(p.world()); });
  play_sound(w, "win");
}

// Has to run before one of these scenes is opened by name. Only the builders are stored; nothing
// is built until a scene loads.
void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(hub::scene::WXGMainMenu, build_main_menu);
  // The number is captured by value, since the builder runs long after the loop has ended. Apart
  // from the layout, a stage loaded by name uses the setup's defaults.
  for (int n = 1; n <= stage_count; ++n)
    scenes.add(stage_scene(n), [n](World& w) { build_stage(w, StageSetup{.layout = n}); });
  scenes.add(Paudium, build_podium);
  // The menu's video grants nothing; it is registered so the reason is known.
  hub::on_video_reward(w, hub::BridgeKind::service, menu_video_reason, [](World&, hub::Bridge&) {});
}

}  // namespace throw_arena
