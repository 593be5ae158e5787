/*
 * Builds the round and the name screen and registers both as scenes. Construction runs in a fixed
 * order because later parts take pointers to earlier ones: the overlay comes before the leaders
 * that use its joystick and panels, and the leaders come before the camera components that list
 * and follow them. The tap's definition is filled along the way and becomes a component near the
 * end. These functions only assemble nodes; behaviour over time belongs to the components they
 * attach. One shared kit outlives the build, so bots made later have the same parts as the first
 * ones.
 */
#include "games/knockout/scenes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/joystick.h"
#include "engine/ui/ui.h"
#include "games/arena/stage.h"
#include "games/effects/effects.h"
#include "games/hub/global_value.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/knockout/crowd.h"
#include "games/knockout/round.h"
#include "games/knockout/sound.h"

namespace knockout {

namespace {

using eng::Color;
using eng::Node;
using eng::Ref;
using eng::Vec2;
using eng::Vec3;
using eng::World;
using eng::ui::Box;

// ---- tuning -----------------------------------------------------------------

// Layers, set only while the round lives (ArenaLayers): the leaders' bodies
// stay on 0 and meet the ground; the trigger children meet each other and
// the followers; a bot's sight meets only followers; the name arrows meet
// nothing; followers meet nothing else, so hundreds of them cost no pairs.
constexpr int layer_ground = 16;
constexpr int layer_kill = 17;
constexpr int layer_follower = 18;
constexpr int layer_sight = 19;
constexpr int layer_arrow = 20;

// Stage: the floor's top lies where the followers stand at rest.
constexpr float stage_size = 96;  // edge, metres
// With an edge of 96 m this gives tiles of 96 / 12 = 8 m.
constexpr int stage_tiles = 12;   // per edge, in two colours
constexpr float follower_height = 1;
constexpr float ground = stage_top;
static_assert(std::abs(ground - (rest_height - follower_height / 2)) < 1e-4f,
              "followers rest on the stage");
constexpr float wall_height = 2.4f, wall_thickness = 1.2f;
constexpr float follower_margin = 3;      // scattered followers keep this far from the walls
constexpr float leader_clearance = 4.5f;  // and this far from any leader's start
constexpr float spawn_inner = 16, spawn_outer = 38;
// The corner pair lies about 42.4 m from the centre, well inside the walls at 48 m. The size of
// this array also reaches the start screen's label, so the label and the spawner agree when a
// place is added.
constexpr std::array<Vec2, 3> extra_spawns = {{{-30, 30}, {30, 30}, {0, -36}}};

// Leaders: a capsule on a trigger child that reaches the ground however
// much it grows, so it always meets followers standing there.
constexpr float leader_radius = 0.85f, leader_height = 3.6f;
// Measured from the leader's feet, the sphere runs from 1.1 - 1.35 = -0.25 m to 2.45 m. Its lowest
// point is already below the floor at normal size, and scaling about the feet pushes it lower
// still, so growth never lifts it off the followers.
constexpr float trigger_radius = 1.35f, trigger_centre = 1.1f;
constexpr float sight_radius = 6;  // a bot sees free followers this far away
constexpr float player_speed = 7;  // joystick, m/s; the drag mover adds 5 forward
// Quick to get going: a bot slower than 1 m/s picks a new goal every frame,
// so it must pass that speed within a frame of any new goal.
constexpr float bot_acceleration = 120, bot_turn = 360;
constexpr float arrow_box_height = 1.6f;  // the name holder's height above the stage centre
constexpr Vec3 name_offset{0, 0.6f, 0};
constexpr Color player_color{1, 0.8f, 0.1f, 1};
constexpr std::array<Color, 9> bot_colors = {{{0.92f, 0.22f, 0.24f, 1},
                                              {0.2f, 0.45f, 0.95f, 1},
                                              {0.2f, 0.75f, 0.3f, 1},
                                              {0.62f, 0.3f, 0.88f, 1},
                                              {1, 0.5f, 0.12f, 1},
                                              {0.1f, 0.8f, 0.85f, 1},
                                              {0.98f, 0.45f, 0.7f, 1},
                                              {0.6f, 0.85f, 0.15f, 1},
                                              {0.55f, 0.36f, 0.22f, 1}}};
constexpr Color free_color{0.74f, 0.77f, 0.84f, 1};
constexpr Color eye_white{1, 1, 1, 1}, eye_black{0.08f, 0.08f, 0.1f, 1};

// The crowd's places: a sunflower spiral round the leader, starting outside
// its grown body, enough for the cap and one more.
constexpr int offset_places = crowd_cap + 1;
constexpr float place_spacing = 0.66f;
constexpr float place_first_radius = 2.6f;

// Camera (LCameraFollow moves it; its pitch keeps the player in view).
constexpr float camera_pitch = 40;
constexpr float camera_fov = 44;

// Colours of the set.
constexpr Color floor_a{0.95f, 0.86f, 0.62f, 1}, floor_b{0.88f, 0.76f, 0.52f, 1};
constexpr Color wall_color{0.45f, 0.32f, 0.6f, 1};
// The land beyond the walls is the camera's clear colour: the camera looks
// down at the stage and never sees the horizon, and a plane there would
// cost a full screen of shading every frame.
constexpr Color land_color{0.36f, 0.62f, 0.4f, 1};
constexpr Color burst_color{1, 0.92f, 0.45f, 1};

// Overlay.
constexpr Vec2 reference{1280, 720};
constexpr Color ink{1, 1, 1, 1}, dark_ink{0.14f, 0.1f, 0.2f, 1};
constexpr Color gold_ink{1, 0.86f, 0.3f, 1};
constexpr Color player_ink{0.85f, 0.25f, 0.05f, 1};
constexpr Color panel{0.08f, 0.06f, 0.16f, 0.6f};
constexpr Color veil{0.05f, 0.04f, 0.12f, 0.45f};
constexpr Color start_face{1, 0.78f, 0.2f, 1}, button_face{0.3f, 0.6f, 0.98f, 1};
constexpr Color video_face{0.92f, 0.3f, 0.34f, 1}, back_face{0.55f, 0.55f, 0.62f, 1};
constexpr float title_size = 56, big_size = 48, label_size = 32, small_size = 24;
constexpr int ranking_rows = 10;
constexpr const char* round_tune = "tune_knockout";

// ---- shared parts --------------------------------------------------------------

Color extra_bot_color(int n) {
  // Hues a golden turn apart: every extra bot wears a colour of its own.
  const float h = std::fmod(0.13f + 0.618034f * float(n), 1.0f) * 6;
  // The rising or falling channel within a sixth of the colour wheel. For n = 1 the hue is 0.748
  // of a turn, h is about 4.49 and x about 0.49, which selects sector 4, {x, 0, 1}.
  const float x = 1 - std::fabs(std::fmod(h, 2.0f) - 1);
  const std::array<Vec3, 6> sector = {
      {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}}};
  // Scaling and lifting keeps every channel between 0.15 and 0.9, so no colour is black or
  // glaring. The n = 1 example ends as roughly (0.52, 0.15, 0.9), a violet blue.
  const Vec3 rgb = sector[size_t(h) % 6] * 0.75f + Vec3(0.15f);
  return {rgb.x, rgb.y, rgb.z, 1};
}

// Returns the places in order of growing distance, so a crowd that fills them from the front stays
// compact. The first is (0, -2.6) and the second lies about 2.68 m out, one golden angle further
// round.
std::vector<Vec2> crowd_places() {
  std::vector<Vec2> out;
  // The square of 2.6 / 0.66, about 15.5, acts as a head start in the spiral's index. At i = 0 the
  // radius is then exactly place_first_radius, and the square root still gives each later place
  // the same share of ground. Adding the first radius after the root instead would space the
  // places unevenly.
  const float first = (place_first_radius / place_spacing) * (place_first_radius / place_spacing);
  for (int i = 0; i < offset_places; ++i) {
    const float r = place_spacing * std::sqrt(first + float(i));
    const float a = arena::golden_angle * float(i);
    out.push_back({std::sin(a) * r, -std::cos(a) * r});
  }
  return out;
}

eng::Button& make_button(Node& parent, const std::string& name, Box b, Color face,
                         std::string label, float size = label_size, Color text = dark_ink) {
  return eng::ui::button(parent, name, b, std::move(label),
                         {.face = face, .ink = text, .text_size = size});
}

Node& make_panel(Node& parent, const std::string& name, Box b, Color color = panel) {
  Node& n = eng::ui::box(parent, name, b);
  eng::ui::image(n, color, eng::SpriteShape::rounded_rect);
  return n;
}

// The elimination burst: sparks on real time (the round may freeze at
// once) and a flat ring that widens on the ground and fades.
EffectTemplate elimination_burst() {
  // The lambda captures nothing, so it stays valid after this function returns and can be handed
  // to every leader, including bots made long after the build.
  return [](World& w, Vec3 at, eng::Quat turn) {
    eng::ParticleEmitter::Def sparks =
        effects::sparks(60, 0.5f, {0.5f, 1.0f}, {5, 11}, {0.35f, 0.7f}, burst_color);
    sparks.gravity = {0, -9, 0};
    // Only the last colour of the ramp changes, and its alpha of 0 makes a spark fade out instead
    // of vanishing. The ramp must have at least one entry for back() to be valid.
    sparks.color_over_life.back().color = {1, 0.5f, 0.2f, 0};  // embers
    sparks.real_time = true;
    effects::burst(w, "Explosion", at, turn, std::move(sparks),
                   {.shape = eng::Shape::cylinder,
                    .size = {2, 0.05f, 2},
                    .color = {1, 1, 1, 0.8f},
                    .grow_to = {5, 1, 5},
                    .seconds = 0.4f});
  };
}

// ---- stage ----------------------------------------------------------------------

void make_stage(World& w, bool navmesh) {
  Node& floor = arena::walled_floor(w, {.name = "Stage",
                                        .size = stage_size,
                                        .tiles = stage_tiles,
                                        .top = ground,
                                        .tile_a = floor_a,
                                        .tile_b = floor_b,
                                        .wall_height = wall_height,
                                        .wall_thickness = wall_thickness,
                                        .wall_color = wall_color,
                                        .layer = layer_ground,
                                        .friction = 0,
                                        .numbered = true});
  // A layer listed as alone touches only what a pair below gives back to it. The arrow layer has
  // no pair, while layer_kill is paired with itself so that two leaders' triggers can meet. A new
  // layer needs an entry in the first list and a pair for each layer it should touch.
  floor.add<arena::ArenaLayers>(arena::ArenaLayers::Def{
      .alone = {layer_ground, layer_kill, layer_follower, layer_sight, layer_arrow},
      .meeting = {{layer_ground, 0},
                  {layer_kill, layer_kill},
                  {layer_kill, layer_follower},
                  {layer_sight, layer_follower}}});
  // The surface covers the whole stage. It depends on the same flag as the mesh build at the end
  // of build_round, so the two must stay in step.
  if (navmesh) floor.add<eng::NavSurface>(eng::NavShape::Def{.size = {stage_size, 1, stage_size}});
}

// Leader 0 is the player and bots count from 1. An explicit entry in setup.spawns wins; otherwise
// the player takes the centre and bot i takes spot i - 1 of setup.bots. Changing the number of
// bots can therefore move all bots without an entry, not just the added ones.
Vec2 spawn_point(const RoundSetup& setup, int leader) {
  if (size_t(leader) < setup.spawns.size()) return setup.spawns[size_t(leader)];
  if (leader == 0) return Vec2(0);
  // Bots spread evenly between the two radii, for any count.
  return arena::sunflower_spot(leader - 1, setup.bots, spawn_inner, spawn_outer);
}

// A shorter list is fine: with crowds = {5} and start_crowd = 2, the player starts with 5
// followers and each bot with 2.
int start_crowd(const RoundSetup& setup, int leader) {
  return size_t(leader) < setup.crowds.size() ? setup.crowds[size_t(leader)] : setup.start_crowd;
}

// n only makes the node's name unique, so the caller must keep one running count over all its
// loops. The tag is the same for all followers.
Node& make_follower(World& w, int n, Vec2 at) {
  Node& f = w.create("MiniBot" + std::to_string(n));
  f.set_tag("MiniBot");
  f.set_layer(layer_follower);
  f.set_position({at.x, rest_height, at.y});
  f.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::capsule, .size = {0.7f, follower_height, 0.7f}, .color = free_color});
  // A trigger reports contact without pushing, so followers can stand on a leader's spot or
  // overlap each other without being thrown apart.
  f.add<eng::Collider>(eng::Collider::Def{.size = Vec3(follower_height), .trigger = true});
  f.add<FollowTheCollidedPlayer>();
  return f;
}

// ---- leaders ----------------------------------------------------------------------

// What every leader needs from the scene; bots placed at the tap use it too.
struct LeaderKit {
  Ref<Node> tags;  // the name tags' layer of the overlay
  Ref<eng::Joystick> joystick;
  Ref<Node> eliminated_panel, retry_button;
  EffectTemplate burst = elimination_burst();
  // Computed once per kit and passed to each leader, so all crowds take the same formation and a
  // bot made during play costs no new spiral.
  std::vector<Vec2> places = crowd_places();
  // Counts the bots made after the build. It gives each its name and colour, so it must only go
  // up.
  int extra_bots = 0;
};

void make_eyes(World& w, Node& skin) {
  for (float side : {-1.0f, 1.0f}) {
    Node& eye = w.create(side < 0 ? "EyeL" : "EyeR", &skin);
    // The offset is from the capsule's centre. At 0.82 of the radius, about 0.70 m forward, the
    // eye's centre lies inside the skin and its front half bulges out.
    eye.set_local_position({side * 0.28f, 0.75f, leader_radius * 0.82f});
    eye.add<eng::ShapeView>(
        eng::ShapeView::Def{.shape = eng::Shape::sphere, .size = Vec3(0.42f), .color = eye_white});
    Node& pupil = w.create("Pupil", &eye);
    // The pupil reaches 0.16 + 0.1 = 0.26 m from the eye's centre, past the white's radius of 0.21
    // m. Any offset below 0.11 m would hide it inside the white.
    pupil.set_local_position({0, 0, 0.16f});
    pupil.add<eng::ShapeView>(
        eng::ShapeView::Def{.shape = eng::Shape::sphere, .size = Vec3(0.2f), .color = eye_black});
  }
}

// Makes the parts that player and bots share, with the root at the leader's feet on the ground.
// The caller adds what drives it: LPlayerMovement for the player, make_bot_parts for a bot. The
// flag for the player also decides the tag, the joystick, the marker and the kind of name tag.
Node& make_leader(World& w, LeaderKit& kit, const std::string& name, bool player, Vec2 at,
                  Color color) {
  Node& root = arena::upright_contestant(w, name, player ? "Player" : "AI", {at.x, ground, at.y},
                                         player, leader_radius, leader_height);

  // Skin, arrow and name holder all hang from this node and not from the root. Scaling or moving
  // it therefore carries the whole visible leader and its trigger along, while the root keeps its
  // own size.
  Node& body = w.create("Body", &root);
  body.set_layer(layer_kill);
  body.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::sphere,
                                             .radius = trigger_radius,
                                             .centre = {0, trigger_centre, 0},
                                             .trigger = true});
  body.add<KillEvent>(KillEvent::Def{
      .particleExplosion = kit.burst, .text = kit.eliminated_panel, .button = kit.retry_button});
  Node& skin = w.create("Skin", &body);
  // The capsule is centred on its node, so it is raised by half its height to stand on the feet.
  skin.set_local_position({0, leader_height / 2, 0});
  skin.add<eng::ShapeView>(
      eng::ShapeView::Def{.shape = eng::Shape::capsule,
                          .size = {2 * leader_radius, leader_height, 2 * leader_radius},
                          .color = color});
  make_eyes(w, skin);

  Node& arrow = w.create("OnActorArrow", &body);
  arrow.set_layer(layer_arrow);
  arrow.set_local_position({0, leader_height + 0.8f, 0});
  arrow.add<eng::Collider>(
      eng::Collider::Def{.size = {0.5f, arrow_box_height, 0.5f}, .trigger = true});
  if (player) {
    Node& marker = w.create("Marker", &arrow);
    marker.set_local_euler({45, 0, 45});
    marker.add<eng::ShapeView>(
        eng::ShapeView::Def{.size = Vec3(0.45f), .color = player_color, .unlit = true});
  }
  Node& holder = w.create("NameHolder", &body);
  holder.add<hub::FSNamePostion>();

  // Only the player's script gets the joystick. A bot's is null, otherwise one stick would steer
  // every leader.
  root.add<ControlScript>(ControlScript::Def{.joystick = player ? kit.joystick : nullptr,
                                             .PlayerOffsetList = kit.places,
                                             .Speed = player_speed});

  // The name tag, on the overlay.
  if (Node* tags = kit.tags.get()) {
    // The tag is a child of the overlay, not of the leader, so it is tied to the leader only
    // through the holder it tracks. Without a tag layer the leader is still complete, just
    // unnamed.
    Node& tag = eng::ui::box(*tags, player ? "OurPlayerName" : name + "Name", {.size = {260, 40}});
    eng::ui::text(tag, "",
                  {.size = small_size, .color = player ? player_ink : dark_ink, .bold = true});
    tag.add<hub::FSTrackSceneObject>(
        hub::FSTrackSceneObject::Def{.TrackObject = &holder, .Offset = name_offset});
    if (player)
      tag.add<hub::FSOurPlayerName>();
    else
      tag.add<hub::GenerateNameForTopBoth>();
  }
  return root;
}

// Needs a root from make_leader. The sight sphere is on a child with its own layer, because on the
// body's layer it would also meet other leaders' triggers.
void make_bot_parts(World& w, Node& root) {
  Node& senses = w.create("Senses", &root);
  Node& sight = w.create("Sight", &senses);
  sight.set_layer(layer_sight);
  sight.set_local_position({0, trigger_centre, 0});
  sight.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::sphere, .radius = sight_radius, .trigger = true});
  // At 60 frames a second an acceleration of 120 adds 2 m/s per frame, which clears the 1 m/s
  // limit in the first frame. At 120 frames a second it adds just 1 m/s. The radius and height
  // match those the mesh is built with, so paths leave room for the body.
  root.add<eng::NavAgent>(eng::NavAgent::Def{.speed = 4,
                                             .angular_speed = bot_turn,
                                             .acceleration = bot_acceleration,
                                             .radius = leader_radius,
                                             .height = leader_height});
  root.add<FSAiBehaviour>(FSAiBehaviour::Def{});
}

// ---- overlay ----------------------------------------------------------------------

struct Overlay {
  // Pointers into the canvas tree, which owns the nodes. The struct only carries them from the
  // overlay's builders to build_round.
  Node* canvas = nullptr;
  Node* tags = nullptr;
  eng::Joystick* joystick = nullptr;
  Node* size_up = nullptr;
  Node* eliminated = nullptr;
  Node* retry_button = nullptr;
  Node* the_winner = nullptr;
  Node* win_image = nullptr;
  std::vector<Ref<Node>> shown;  // at the tap
  Node* logo = nullptr;
};

// Returns the clock's label, not its panel, because make_results attaches the timer to that label
// once the result panels exist. Parts to be revealed by the tap go into o.shown; the logo stays
// out of that list because it is moved into view instead.
Node& make_hud(Node& canvas, Overlay& o) {
  // Off the left edge until the tap slides it in to its corner.
  Node& logo = make_panel(canvas, "Logo",
                          {.anchor = {0, 1}, .at = {-260, -20}, .size = {240, 70}, .pivot = {0, 1}},
                          {0.98f, 0.72f, 0.18f, 1});
  eng::ui::label(logo, "Text", {.size = {240, 70}}, "人群大作战",
                 {.size = label_size, .color = dark_ink, .bold = true});
  o.logo = &logo;

  Node& board = make_panel(
      canvas, "Board", {.anchor = {0, 1}, .at = {10, -100}, .size = {360, 190}, .pivot = {0, 1}});
  eng::ui::label(board, "Title", {.anchor = {0.5f, 1}, .at = {0, -26}, .size = {340, 40}},
                 "排 行 榜", {.size = small_size, .color = gold_ink, .bold = true});
  const std::array<const char*, 3> rows = {"FSFirstText", "secondText", "thirdtext"};
  // Each place on the board has its own component type, so the rows are told apart by index. A
  // fourth name in the array would give a label with nothing to fill it.
  for (size_t k = 0; k < rows.size(); ++k) {
    eng::Text& t = eng::ui::label(
        board, rows[k],
        {.anchor = {0, 1}, .at = {20, -70 - 42 * float(k)}, .size = {330, 40}, .pivot = {0, 0.5f}},
        "", {.size = small_size, .color = ink, .halign = eng::HAlign::left});
    if (k == 0) t.node().add<FSFirstText>();
    if (k == 1) t.node().add<secondText>();
    if (k == 2) t.node().add<thirdtext>();
  }
  o.shown.push_back(&board);

  Node& clock =
      make_panel(canvas, "Clock",
                 {.anchor = {0.5f, 1}, .at = {0, -20}, .size = {200, 70}, .pivot = {0.5f, 1}});
  eng::Text& time = eng::ui::label(clock, "Timer", {.size = {200, 70}}, "02 : 00",
                                   {.size = big_size, .color = ink, .bold = true});
  o.shown.push_back(&clock);

  Node& counter =
      make_panel(canvas, "Elimination",
                 {.anchor = {1, 1}, .at = {-20, -20}, .size = {250, 70}, .pivot = {1, 1}});
  eng::ui::label(counter, "Text", {.size = {250, 70}}, "击 败 : 0",
                 {.size = label_size, .color = ink, .bold = true})
      .node()
      .add<EliminationTextBehaviour>();
  o.shown.push_back(&counter);

  // Panel and text start with alpha 0, so the notice is active but invisible. The node is later
  // given to LCameraFollow as its SizeUp.
  Node& notice =
      make_panel(canvas, "SizeUp", {.at = {0, 170}, .size = {420, 90}}, {0.98f, 0.45f, 0.2f, 0});
  eng::ui::label(notice, "Text", {.size = {420, 90}}, "体 型 变 大 !",
                 {.size = big_size, .color = {1, 1, 1, 0}, .bold = true});
  o.size_up = &notice;
  return time.node();
}

// Each panel gets its components and handlers while active and is switched off afterwards. It must
// run after make_hud, whose clock label receives the timer along with pointers to the two panels
// for the end of time.
void make_results(Node& canvas, Overlay& o, Node& clock_label) {
  // Time out: "时间到" and the final ranking.
  Node& win =
      make_panel(canvas, "WinImage",
                 {.anchor = {0.5f, 1}, .at = {0, -110}, .size = {460, 90}, .pivot = {0.5f, 1}},
                 {0.98f, 0.72f, 0.18f, 1});
  eng::ui::label(win, "Text", {.size = {460, 90}}, "时 间 到 !",
                 {.size = title_size, .color = dark_ink, .bold = true});
  win.set_active(false);
  o.win_image = &win;

  Node& result = make_panel(canvas, "TheWinner", {.at = {0, -100}, .size = {520, 480}});
  eng::ui::label(result, "Title", {.anchor = {0.5f, 1}, .at = {0, -34}, .size = {500, 50}},
                 "最 终 排 名", {.size = label_size, .color = gold_ink, .bold = true});
  Node& rank =
      eng::ui::box(result, "Rank",
                   {.anchor = {0.5f, 1}, .at = {0, -66}, .size = {520, 340}, .pivot = {0.5f, 1}});
  Winner::Def won{.isW = true, .rank = &rank};
  // Ten rows match the default round of one player and nine bots. The rows start 16 units below
  // the top and step by 32, so the last is centred at -304 and still fits the box of 340.
  for (int j = 0; j < ranking_rows; ++j) {
    Node& row =
        eng::ui::box(rank, "Row" + std::to_string(j + 1),
                     {.anchor = {0.5f, 1}, .at = {0, -16 - 32 * float(j)}, .size = {480, 30}});
    const Color c = j < 3 ? gold_ink : ink;
    eng::ui::label(row, "Place", {.anchor = {0, 0.5f}, .at = {30, 0}, .size = {60, 32}},
                   std::to_string(j + 1), {.size = small_size, .color = c, .bold = true});
    // paiming and taotai are filled in the same pass, so index j in both means the same row.
    // Skipping an entry in one would pair names with the wrong counts.
    won.paiming.push_back(&eng::ui::label(
        row, "Name", {.anchor = {0, 0.5f}, .at = {70, 0}, .size = {320, 32}, .pivot = {0, 0.5f}},
        "", {.size = small_size, .color = c, .halign = eng::HAlign::left}));
    won.taotai.push_back(&eng::ui::label(row, "Count",
                                         {.anchor = {1, 0.5f}, .at = {-50, 0}, .size = {100, 32}},
                                         "", {.size = small_size, .color = c}));
  }
  eng::Button& again =
      make_button(result, "Retry", {.anchor = {0.5f, 0}, .at = {0, 42}, .size = {280, 64}},
                  start_face, "再 来 一 局");
  result.add<Winner>(std::move(won));
  auto& restart = again.node().add<retry>();
  eng::ui::on_click(again, restart, &retry::retryy);
  result.set_active(false);
  o.the_winner = &result;
  // The timer sits inside the clock panel, which make_overlay switches off until the tap.
  clock_label.add<TimeBehaviour>(TimeBehaviour::Def{.winImage = &win, .TheWinner = &result});

  // The player eliminated.
  Node& out = make_panel(canvas, "Eliminated", {.at = {0, 60}, .size = {520, 180}});
  Node& out_text = eng::ui::box(out, "OutText", {.size = {500, 170}});
  eng::ui::label(out_text, "Text", {.at = {0, 20}, .size = {500, 80}}, "你 被 淘 汰 了 !",
                 {.size = title_size, .color = {1, 0.45f, 0.4f, 1}, .bold = true});
  eng::ui::label(out_text, "Hint", {.at = {0, -45}, .size = {500, 40}}, "被更大的人群吞掉了",
                 {.size = small_size, .color = ink});
  Node& out_rank = eng::ui::box(out, "Rank", {.size = {10, 10}});
  // The same component as on the final ranking, told apart by isW. This one gets no rows, only an
  // empty rank box and the text block.
  out.add<Winner>(Winner::Def{.isW = false, .rank = &out_rank, .outtext = &out_text});
  out.set_active(false);
  o.eliminated = &out;
  // This button is a child of the canvas, not of the panel above it, so the two are switched on
  // separately. Each leader's KillEvent receives both.
  eng::Button& again2 =
      make_button(canvas, "Retry", {.at = {0, -110}, .size = {300, 90}}, start_face, "再 来 一 局");
  auto& restart2 = again2.node().add<retry>();
  eng::ui::on_click(again2, restart2, &retry::retryy);
  again2.node().set_active(false);
  o.retry_button = &again2.node();
}

struct StartScreen {
  TapToStart::Def def;
  Node* start_button = nullptr;
};

// Builds what is visible before the tap and records in def what the tap must hide. The start
// button is returned unwired, because its handler belongs to TapToStart, which does not exist
// until build_round has completed the definition.
StartScreen make_start_screen(Node& canvas, int spawn_points) {
  StartScreen s;
  Node& screen = eng::ui::fill(canvas, "StartScreen");
  eng::ui::image(screen, veil);
  s.def.hidden.push_back(&screen);

  eng::ui::label(screen, "Title", {.anchor = {0.5f, 1}, .at = {0, -140}, .size = {520, 80}},
                 "人 群 大 作 战", {.size = title_size, .color = gold_ink, .bold = true});
  Node& name_panel = make_panel(screen, "NamePanel", {.at = {0, 70}, .size = {560, 190}});
  eng::ui::label(name_panel, "Caption", {.anchor = {0.5f, 1}, .at = {-150, -30}, .size = {200, 40}},
                 "欢迎回来", {.size = small_size, .color = ink});
  s.def.nameinput = &eng::ui::label(
      name_panel, "NameInput",
      {.anchor = {0.5f, 1}, .at = {70, -30}, .size = {300, 40}, .pivot = {0.5f, 0.5f}}, "",
      {.size = small_size, .color = ink, .halign = eng::HAlign::left});
  s.def.inputname = &eng::ui::label(name_panel, "InputName", {.at = {0, 10}, .size = {520, 64}}, "",
                                    {.size = big_size, .color = gold_ink, .bold = true});
  auto& namer = name_panel.add<FSGetTheName>();
  eng::Button& random = make_button(name_panel, "RandomName",
                                    {.anchor = {0.5f, 0}, .at = {-120, 40}, .size = {220, 60}},
                                    button_face, "随机昵称", small_size, ink);
  eng::ui::on_click(random, namer, &FSGetTheName::GetInputName);
  eng::Button& rename = make_button(name_panel, "ChangeName",
                                    {.anchor = {0.5f, 0}, .at = {120, 40}, .size = {220, 60}},
                                    button_face, "改名", small_size, ink);
  eng::ui::on_click(rename, namer,
                    [](FSGetTheName& n) { n.world().get<eng::Scenes>().load(GiveYourNameScreen); });
  // The name panel is listed although it is a child of the screen, so it has an active state of
  // its own: showing the screen again would not bring the panel back by itself.
  s.def.hidden.push_back(&name_panel);

  eng::Button& start = make_button(screen, "StartButton", {.at = {0, -120}, .size = {380, 110}},
                                   start_face, "点 击 开 始", big_size);
  start.node().add<effects::ButtonEffect>();
  s.start_button = &start.node();

  eng::Button& video =
      make_button(canvas, "VideoButton",
                  {.anchor = {1, 0}, .at = {-30, 30}, .size = {330, 80}, .pivot = {1, 0}},
                  video_face, "看视频 多4个对手", small_size, ink);
  auto& reward = video.node().add<hub::VideoRewardScripts>();
  eng::ui::on_click(video, reward, &hub::VideoRewardScripts::rewardBtnClick);
  eng::ui::label(video.node(), "ExtraBots", {.anchor = {0.5f, 1}, .at = {0, 24}, .size = {330, 36}},
                 "", {.size = small_size, .color = gold_ink, .bold = true})
      .node()
      .add<ExtraBotsLabel>(spawn_points);
  // The video button hangs from the canvas, so hiding the screen does not hide it and it needs its
  // own entry. The back button is left out of this list and passed separately as def.back.
  s.def.hidden.push_back(&video.node());

  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {0, 1}, .at = {20, -20}, .size = {150, 70}, .pivot = {0, 1}},
      back_face, "返回", label_size, ink);
  auto& leave = back.node().add<hub::lxzzBack>();
  eng::ui::on_click(back, leave, &hub::lxzzBack::Back);
  s.def.back = &back.node();
  return s;
}

// Hands back three things: the overlay's nodes, the tap's definition without its AiManager, and
// the start button. The caller adds the spawner before it turns the definition into a component.
Overlay make_overlay(World& w, TapToStart::Def& start_def, Node*& start_button) {
  Overlay o;
  Node& canvas = eng::ui::canvas(w, reference);
  // The bridge looks for the back button as "Canvas1/Back".
  canvas.set_name("Canvas1");
  o.canvas = &canvas;
  o.tags = &eng::ui::fill(canvas, "NameTags");

  Node& stick_area = eng::ui::box(
      canvas, "Joystick", {.anchor = {0, 0}, .at = {40, 40}, .size = {240, 240}, .pivot = {0, 0}});
  auto& stick = stick_area.add<eng::Joystick>(eng::Joystick::Def{.kind = eng::JoystickKind::fixed});
  o.joystick = &stick;
  // The stick's area is off until the tap, but its component already exists, so leaders can be
  // given a pointer to it.
  stick_area.set_active(false);

  Node& clock_label = make_hud(canvas, o);
  make_results(canvas, o, clock_label);
  StartScreen s = make_start_screen(canvas, int(extra_spawns.size()));
  // This assignment replaces the whole definition, so it must come before the fields set below.
  // Moved after them, it would wipe out the joystick, logo and shown list.
  start_def = std::move(s.def);
  start_button = s.start_button;
  start_def.joystick = &stick_area;
  start_def.logo = o.logo;
  start_def.shown = o.shown;
  for (auto& n : o.shown) n->set_active(false);
  return o;
}

void make_sound(World& w) {
  // A true AllSoundPlay() means silence here. Both sources are still created and the music still
  // starts looping, only at volume 0.
  const bool muted = hub::GlobalValue(w).AllSoundPlay();
  w.create(sfx_node).add<eng::AudioSource>(eng::AudioSource::Def{.volume = muted ? 0.0f : 0.8f});
  w.create("Music").add<eng::AudioSource>(eng::AudioSource::Def{
      .clip = round_tune, .volume = muted ? 0.0f : 0.5f, .loop = true, .autoplay = true});
}

}  // namespace

void build_round(World& w, const RoundSetup& setup) {
  // The program's runtime installs both; a bare world gets them here.
  eng::Physics3D::install(w);
  eng::Navigation::install(w);
  // The camera first: looking up the main camera walks the components in
  // the order they were made, and the name tags do it every frame.
  Node& cam = hub::main_camera(
      w, {.fov_degrees = camera_fov, .near_plane = 0.5f, .far_plane = 400, .clear = land_color});
  const Vec2 start = spawn_point(setup, 0);
  // The camera starts at the player's spot plus the follow distances, so a custom spawn is in view
  // from the first frame and the camera need not sweep across the stage.
  cam.set_position({start.x, LCameraFollow::start_height, start.y + LCameraFollow::start_distance});
  cam.set_euler({camera_pitch, 0, 0});
  make_sound(w);
  Node& light = w.create("Light");
  light.set_euler({55, 25, 0});
  light.add<eng::DirectionalLight>();
  make_stage(w, setup.navmesh);

  TapToStart::Def start_def;
  Node* start_button = nullptr;
  Overlay overlay = make_overlay(w, start_def, start_button);

  // Shared ownership, because the factory given to AiManager makes bots after this function has
  // returned. A kit on the stack would be gone by then.
  auto kit = std::make_shared<LeaderKit>();
  kit->tags = overlay.tags;
  kit->joystick = overlay.joystick;
  kit->eliminated_panel = overlay.eliminated;
  kit->retry_button = overlay.retry_button;

  // Leaders: the player first, then the bots.
  FSGlobal::Def global;
  // Filled in step with global.OurPlayers: index 0 is the player and index i is bot i.
  // setup.crowds uses the same index below, so the order must not change.
  std::vector<Vec2> starts;
  Node& player = make_leader(w, *kit, "Player", true, start, player_color);
  player.add<LPlayerMovement>(
      LPlayerMovement::Def{.myLayer = eng::layer_bit(layer_ground), .joystick = overlay.joystick});
  global.OurPlayers.push_back(&player);
  starts.push_back(start);
  // The palette repeats after nine: bot 10 wears bot 1's colour. The default nine bots use each
  // colour once.
  for (int i = 1; i <= setup.bots; ++i) {
    const Vec2 at = spawn_point(setup, i);
    Node& bot = make_leader(w, *kit, "Bot" + std::to_string(i), false, at,
                            bot_colors[size_t(i - 1) % bot_colors.size()]);
    make_bot_parts(w, bot);
    global.OurPlayers.push_back(&bot);
    starts.push_back(at);
  }
  Node& marker = w.create("PlayerMarker");
  // The disc is 0.04 m thick, so raising its centre by 0.03 m leaves its underside 1 cm above the
  // floor. Lying in the same plane, the two surfaces would flicker.
  marker.set_position({start.x, ground + 0.03f, start.y});
  marker.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::cylinder,
                                                 .size = {3.4f, 0.04f, 3.4f},
                                                 .color = {1, 0.85f, 0.2f, 0.55f},
                                                 .unlit = true});
  marker.add<FollowOurPlayer>();

  // Followers: each leader's starting crowd on its spot, then the free ones.
  int n = 0;
  for (size_t k = 0; k < starts.size(); ++k)
    for (int i = 0; i < start_crowd(setup, int(k)); ++i) make_follower(w, ++n, starts[k]);
  // These places are used exactly as given, with no check against leaders or walls.
  for (Vec2 at : setup.follower_places) make_follower(w, ++n, at);
  // Half the edge less the margin: 48 - 3 = 45, so both coordinates stay within 45 m of the
  // centre.
  const float spread = stage_size / 2 - follower_margin;
  // A point too near a leader is thrown away and drawn again, and only accepted points count, so
  // the round gets exactly setup.followers of them. The leaders' circles must leave part of the
  // square open or the loop cannot finish. In a default round ten circles of 4.5 m cover at most
  // about 8% of it.
  for (int placed = 0; placed < setup.followers;) {
    const Vec2 at(w.random().range(-spread, spread), w.random().range(-spread, spread));
    bool clear = true;
    for (Vec2 s : starts) clear = clear && glm::distance(at, s) >= leader_clearance;
    if (!clear) continue;
    make_follower(w, ++n, at);
    ++placed;
  }

  // The spawner of the extra bots, switched on by the tap.
  Node& spawner = w.create("AiManager");
  AiManager::Def spawns;
  for (size_t k = 0; k < extra_spawns.size(); ++k) {
    Node& s = w.create("AiSpawn" + std::to_string(k + 1), &spawner);
    s.set_position({extra_spawns[k].x, ground, extra_spawns[k].y});
    spawns.playAiGroup.push_back(&s);
  }
  // The count goes up before use, so names begin at ExtraBot1 and colours at n = 1. Only x and z
  // of the place are used, since make_leader puts the feet on the ground itself.
  spawns.bot = [kit](World& w, Vec3 at) {
    const int k = ++kit->extra_bots;
    Node& bot = make_leader(w, *kit, "ExtraBot" + std::to_string(k), false, {at.x, at.z},
                            extra_bot_color(k));
    make_bot_parts(w, bot);
  };
  // Disabled as soon as it is added, so the spawner waits. The tap's definition gets its node on
  // the next line.
  spawner.add<AiManager>(std::move(spawns)).set_enabled(false);
  start_def.AiManager = &spawner;

  cam.add<FSGlobal>(std::move(global));
  cam.add<LCameraFollow>(w,
                         LCameraFollow::Def{.FollowedObject = &player, .SizeUp = overlay.size_up});
  // By now the definition holds the hidden and shown nodes, the joystick, the logo and the
  // spawner. It is moved away here, so anything set on start_def later would be lost. The button
  // is wired last because its handler needs this component.
  auto& tap = overlay.canvas->add<TapToStart>(std::move(start_def));
  if (start_button)
    if (auto* b = start_button->get<eng::Button>())
      eng::ui::on_click(*b, tap, &TapToStart::StartGame);

  // Requested once the stage and its surface exist. The leaders' own radius and height are used,
  // so the mesh keeps clear of walls by a leader's width.
  if (setup.navmesh)
    eng::Navigation::of(w).build_after_load(
        eng::NavBuildSettings{.agent_radius = leader_radius, .agent_height = leader_height});
}

// Needs no physics, navigation or round state: the name passes between this screen and the rest
// through the store.
void build_name_screen(World& w) {
  hub::main_camera(w, {.clear = {0.3f, 0.22f, 0.5f, 1}});
  Node& canvas = eng::ui::canvas(w, reference);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -90}, .size = {800, 90}},
                 "起 个 名 字 吧", {.size = title_size, .color = ink, .bold = true});
  Node& panel = make_panel(canvas, "NamePanel", {.at = {0, 40}, .size = {560, 120}});
  eng::ui::label(panel, "CurrentName", {.size = {520, 80}}, "",
                 {.size = big_size, .color = gold_ink, .bold = true})
      .node()
      .add<hub::FSOurPlayerName>();
  auto& namer = canvas.add<FSGetTheName>();
  eng::Button& random = make_button(canvas, "RandomName", {.at = {-160, -110}, .size = {260, 80}},
                                    button_face, "随机昵称", label_size, ink);
  eng::ui::on_click(random, namer, &FSGetTheName::GetInputName);
  eng::Button& confirm =
      make_button(canvas, "Confirm", {.at = {160, -110}, .size = {260, 80}}, start_face, "确 定");
  // Confirm reads the name from the store, not from the label on screen. If nothing is stored
  // under FSName, the fallback given here is used.
  eng::ui::on_click(confirm, namer, [](FSGetTheName& n) {
    n.GetInput(eng::store(n.world()).get_text(hub::keys::FSName, "小天才"));
  });
}

void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  // Wrapped in a lambda because build_round has a second parameter, and its default does not count
  // when the function is passed as a value. build_name_screen takes only the world and can be
  // passed directly.
  scenes.add(hub::scene::LXZZ, [](World& w) { build_round(w); });
  scenes.add(GiveYourNameScreen, build_name_screen);
  hub::on_video_reward(w, hub::BridgeKind::service, video_reason, [](World& w, hub::Bridge&) {
    eng::Store& s = eng::store(w);
    // The reward is added to the stored number, so videos watched in a row add up. The sum is made
    // in 64 bits because a 32-bit sum near the limit would overflow.
    const int64_t n = int64_t(s.get_int(hub::keys::NumberTime)) + video_extra_bots;
    // Clamped before narrowing: a stored 2147483647 stays there after another reward and does not
    // turn negative.
    s.set_int(hub::keys::NumberTime, int32_t(std::min<int64_t>(n, INT32_MAX)));
  });
}

}  // namespace knockout
