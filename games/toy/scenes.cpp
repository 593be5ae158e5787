/*
 * Builds the two scenes in code, the menu and the level, and registers them along with the video
 * reward. Each builder makes the nodes, gathers references to them in an MNGlobal::Def and moves
 * that into the controller on the main camera, after which the buttons that call it can be wired.
 * In the level the player is contestant 0 and the bots count from 1, in spawns, starting toys and
 * name tags alike. Other code reads several nodes by child index, so the order in which they are
 * created is part of the contract.
 */
#include "games/toy/scenes.h"

#include <array>
#include <memory>
#include <string>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/fx/particle_emitter.h"
#include "engine/nav/navigation.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/arena/stage.h"
#include "games/effects/effects.h"
#include "games/hub/music.h"
#include "games/hub/name_tags.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/toy/contestants.h"
#include "games/toy/looks.h"
#include "games/toy/mn_global.h"

namespace toy {

namespace {

using eng::Color;
using eng::Node;
using eng::Ref;
using eng::SpriteShape;
using eng::Vec2;
using eng::Vec3;
using eng::World;

// ---- tuning -----------------------------------------------------------------

// The toys, toy 1 first: the model every ring of that toy wears (looks.h),
// the colour of its main parts, and the knock-outs over all levels that
// unlock it.
struct ToyLook {
  ToyKind kind;
  Color color;
  // Totals, not steps: toy 3 opens at 6 knock-outs altogether, not 6 more than toy 2.
  int32_t knock_outs_to_unlock;
};
// A row's index is the toy's number less one, and the stored choice and unlock flags hold such
// numbers: moving a row changes which toy a saved flag opens. Add new toys at the end.
constexpr std::array<ToyLook, 8> toy_looks = {{
    {ToyKind::ball, {0.93f, 0.25f, 0.22f, 1}, 0},
    {ToyKind::bear, {0.72f, 0.46f, 0.26f, 1}, 3},
    {ToyKind::duck, {1, 0.86f, 0.18f, 1}, 6},
    {ToyKind::car, {0.2f, 0.5f, 0.95f, 1}, 10},
    {ToyKind::rocket, {0.96f, 0.96f, 0.98f, 1}, 15},
    {ToyKind::robot, {0.66f, 0.72f, 0.82f, 1}, 20},
    {ToyKind::train, {0.98f, 0.5f, 0.16f, 1}, 30},
    {ToyKind::turtle, {0.3f, 0.72f, 0.36f, 1}, 40},
}};

// Layers: rings never see the floor or the walls (a ring wider than its
// contestant is tall would always touch them); a bot's sight sees toys only.
// High numbers, set only while the level lives (ArenaLayers): the world's
// physics is shared with the other games.
constexpr int layer_contestant = 0;
constexpr int layer_ground = 24;
constexpr int layer_ring = 25;
constexpr int layer_toy = 26;
constexpr int layer_sight = 27;

// Arena.
constexpr float arena_size = 120;  // floor edge, metres
constexpr int floor_tiles = 12;    // per edge, in two colours
constexpr float wall_height = 1.6f;
constexpr float wall_thickness = 1;
constexpr float toy_margin = 3;                      // scattered toys keep this far from the walls
constexpr float spawn_inner = 20, spawn_outer = 54;  // bots start between these radii

// Toys: they glide at ring height without gravity, so a toy flung with its
// collider off neither falls through the floor nor rolls away for ever.
constexpr float toy_height = 0.55f;
// Less than toy_height by 0.05, so the sphere hangs just clear of the floor and does not rub on
// it.
constexpr float toy_radius = 0.5f;
constexpr float toy_mass = 0.3f;
constexpr float toy_drag = 1;

// Contestants.
constexpr float body_radius = 0.6f;
constexpr float body_height = 1.6f;
constexpr float player_speed = 14;  // m/s at full deflection; the bots wander at 20
constexpr float ring_turn = 2;      // degrees per frame
// The ring and every encounter: rings that touch shed a toy each physics
// step, so how often rings meet sets how long a level lasts.
constexpr float ring_radius = 2.5f;
constexpr float wander_radius = 20;
constexpr float wander_speed = 20;
constexpr float bot_acceleration = 12;
constexpr float bot_turn = 540;    // degrees per second
// Has to be more than ring_radius, or a bot would see toys only once its ring already touched
// them; here it has 5.5 m in hand.
constexpr float sight_radius = 8;  // a bot sees loose toys this far away
constexpr float name_height = body_height + 0.5f;
// Tags sit a little up-screen of the head: the camera looks almost straight down.
constexpr Vec3 name_offset{0, 0.4f, 1.4f};
// Drawn bigger than their colliders, so they read at the camera's height.
constexpr float figure_width = 1.6f, figure_height = 2.2f;
// Every contestant its own colour: the player white with a crown, each bot
// a hue of its own.
constexpr Color player_color{0.97f, 0.97f, 0.97f, 1};
constexpr std::array<Color, 9> bot_colors = {{{0.92f, 0.2f, 0.2f, 1},
                                              {1, 0.55f, 0.08f, 1},
                                              {0.98f, 0.86f, 0.1f, 1},
                                              {0.5f, 0.85f, 0.15f, 1},
                                              {0.08f, 0.62f, 0.32f, 1},
                                              {0.1f, 0.8f, 0.88f, 1},
                                              {0.15f, 0.38f, 0.95f, 1},
                                              {0.58f, 0.3f, 0.92f, 1},
                                              {0.98f, 0.4f, 0.72f, 1}}};

// Camera: straight above the player at MNCameraFollow::height, tilted to look ahead.
constexpr float camera_pitch = 78;  // degrees below the horizon
constexpr float follow_smoothness = 0.12f;
constexpr float camera_size = 9;  // orthographic half height at the start, metres

// Colours of the set: a soft play mat in two tones with lines, walls of
// toy blocks, grass and trees beyond.
constexpr Color sky{0.55f, 0.78f, 0.95f, 1};
constexpr Color floor_a{0.43f, 0.47f, 0.64f, 1};
constexpr Color floor_b{0.37f, 0.41f, 0.57f, 1};
constexpr Color wall_color{0.28f, 0.36f, 0.66f, 1};
constexpr Color burst_color{1, 0.85f, 0.3f, 1};

// Overlay.
constexpr Vec2 reference{1280, 720};
constexpr Color ink{1, 1, 1, 1};
constexpr Color dark_ink{0.12f, 0.1f, 0.16f, 1};
constexpr Color panel{0.08f, 0.08f, 0.16f, 0.7f};
constexpr Color veil{0.05f, 0.05f, 0.1f, 0};  // banners fade to half opacity
constexpr Color button_face{0.98f, 0.78f, 0.26f, 1};
constexpr Color video_face{0.9f, 0.3f, 0.3f, 1};
constexpr Color gold{1, 0.8f, 0.2f, 1};
constexpr Color won_ribbon{0.95f, 0.6f, 0.1f, 1};
constexpr Color lost_ribbon{0.35f, 0.4f, 0.6f, 1};
constexpr Color kill_ribbon{0.8f, 0.18f, 0.2f, 0.92f};
constexpr float big_size = 64, label_size = 32, small_size = 24;
constexpr float joystick_handle_limit = 1000;  // the handle reaches the rim

// Menu.
constexpr float menu_ring_radius = 5.5f;
constexpr float menu_ring_speed = 0.6f;  // degrees per frame
constexpr float preview_scale = 1.8f;
constexpr const char* menu_tune = "tune_toy";
constexpr Color menu_sky{0.98f, 0.85f, 0.7f, 1};
constexpr Color stage_color{0.95f, 0.62f, 0.5f, 1};
constexpr Color stage_rim{1, 0.92f, 0.8f, 1};
constexpr Color title_ink{0.85f, 0.3f, 0.25f, 1};

// ---- shared parts ---------------------------------------------------------------

std::vector<eng::SpriteRef> toy_sprites() {
  // One sprite for each toy, in table order. The toys of a scene share these pointers, so a change
  // to one sprite would reach every toy that shows it.
  std::vector<eng::SpriteRef> out;
  for (const ToyLook& look : toy_looks) {
    auto s = std::make_shared<eng::Sprite>();
    s->name = toy_kind_name(look.kind);
    s->color = look.color;
    out.push_back(std::move(s));
  }
  return out;
}

// Runs in the same order as toy_sprites, so one index serves both lists: index 2 is the duck and
// its 6 knock-outs.
std::vector<int32_t> unlock_needs() {
  std::vector<int32_t> out;
  for (const ToyLook& look : toy_looks) out.push_back(look.knock_outs_to_unlock);
  return out;
}

void make_light(World& w) {
  Node& light = w.create("Light");
  light.set_euler({50, 30, 0});
  light.add<eng::DirectionalLight>();
}

using eng::ui::Box;

eng::Button& make_button(Node& parent, const std::string& name, Box b, Color face,
                         std::string label) {
  return eng::ui::button(parent, name, b, std::move(label),
                         {.face = face,
                          .ink = dark_ink,
                          .text_size = label_size,
                          .bold = true,
                          .shape = eng::SpriteShape::rounded_rect});
}

// A banner: a veil picture (faded in by its behaviour) with child 0 grown
// in, on a ribbon (`ribbon` as a Backing) under the texts it is given.
Node& make_banner(World& w, Node& parent, const std::string& name, Box b, Backing::Def ribbon) {
  Node& banner = eng::ui::box(parent, name, b);
  // Not a pointer target: the result banners cover the whole screen and would otherwise take the
  // taps meant for what lies under them.
  banner.add<eng::ImageView>(eng::ImageView::Def{.color = veil, .pointer_target = false});
  Node& body = eng::ui::box(banner, "Body", {.size = b.size});
  // At scale 0 the ribbon and texts cannot be seen until the banner's trig grows this node to 1,
  // so the banner can stay active all along.
  body.set_local_scale(Vec3(0));
  body.add<Backing>(ribbon);
  return banner;
}

// ---- level parts ------------------------------------------------------------------

// The knock-out burst: sparks and a quick flash that swells and goes.
EffectTemplate knock_out_burst() {
  return [](World& w, Vec3 at, eng::Quat turn) {
    effects::burst(w, "PsKill", at, turn,
                   effects::sparks(40, 0.6f, {0.4f, 0.8f}, {4, 9}, {0.3f, 0.6f}, burst_color),
                   {.color = {1, 0.9f, 0.5f, 0.6f}, .grow_to = Vec3(6), .seconds = 0.35f});
  };
}

// A toy, loose at `at`, or captured when `ring` is given.
Node& make_toy(World& w, Vec3 at, eng::SpriteRef look, Node* ring = nullptr) {
  Node& toy = w.create("Toy", ring);
  toy.set_tag("Toy");
  toy.set_layer(layer_toy);
  // The height comes from toy_height whatever `at` holds, which puts loose toys level with the
  // rings; a captured toy ignores `at` altogether.
  if (!ring) toy.set_position({at.x, toy_height, at.z});
  // A loose toy is dynamic so that it can be flung and bumped; a captured one is kinematic, so
  // physics does not pull it out of its ring. The locks hold a loose toy at ring height and let it
  // turn about the vertical.
  toy.add<eng::Body>(
      eng::Body::Def{.type = ring ? eng::Body::Type::kinematic : eng::Body::Type::dynamic,
                     .mass = toy_mass,
                     .linear_drag = toy_drag,
                     .angular_drag = toy_drag,
                     .gravity = false,
                     .lock_position = {.y = true},
                     .lock_rotation = {.x = true, .z = true}});
  auto& collider = toy.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::sphere, .radius = toy_radius, .friction = 0.1f});
  // A captured toy must not touch anything by itself: with its collider on, rings and bots' sight
  // would sense it as they do a loose one.
  if (ring) collider.set_enabled(false);
  toy.add<RotateAroundParent>();
  Node& picture = w.create("Picture", &toy);
  picture.add<ToyPicture>(std::move(look));
  return toy;
}

// What every contestant has: ring (child 0) with its starting toys, name
// holder (child 1), then the body that shows it.
struct Contestant {
  Node* root;
  Node* ring;
  Node* holder;
};

Contestant make_contestant(World& w, const std::string& name, const char* tag, Vec3 at,
                           bool dynamic, int toys, Color color) {
  Node& root =
      arena::upright_contestant(w, name, tag, {at.x, 0, at.z}, dynamic, body_radius, body_height);
  root.set_layer(layer_contestant);

  // Made before anything else under the root: toy_count reads child 0 as the ring and display_name
  // child 1 as the name holder. New parts have to come after these two.
  Node& ring = w.create("Ring", &root);
  ring.set_layer(layer_ring);
  // Level with the toys, so the sphere meets loose ones at its full reach of 2.5 m on each side.
  ring.set_local_position({0, toy_height, 0});
  ring.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::sphere, .radius = ring_radius, .trigger = true});
  // The position goes unused for a toy in a ring, and the sprite stays null until one is chosen
  // for the ring.
  for (int i = 0; i < toys; ++i) make_toy(w, {}, nullptr, &ring);

  Node& holder = w.create("NamePosition", &root);
  holder.set_local_position({0, name_height, 0});
  holder.add<hub::NamePosition>();

  Node& body = w.create("Body", &root);
  body.set_local_position({0, body_height / 2, 0});
  // The tag is compared as a string_view: two const char pointers would compare addresses, not
  // letters.
  dress_contestant(root, body, color, figure_width, figure_height,
                   std::string_view(tag) == "Player");
  return {&root, &ring, &holder};
}

// The tag on a pill of its contestant's colour (the player's in gold); bot n's is
// named by its number, so scripts tell them apart.
void make_name_tag(World& w, Node& tags, Node& holder, int bot, Color color) {
  const bool player = bot == 0;
  Node& tag =
      eng::ui::box(tags, player ? std::string("OurPlayerName") : "BotName" + std::to_string(bot),
                   {.size = {260, 40}});
  // Bots' pills are darkened to 72% so the light letters stand out: bot 1's red of 0.92 becomes
  // 0.66. The player's gold stays bright and takes dark letters instead.
  const Color pill = player ? gold : Color{color.r * 0.72f, color.g * 0.72f, color.b * 0.72f, 0.9f};
  tag.add<Backing>(Backing::Def{.color = pill});
  eng::ui::text(tag, "", {.size = small_size, .color = player ? dark_ink : ink, .bold = true});
  tag.add<hub::TrackSceneObject>(
      hub::TrackSceneObject::Def{.TrackObject = &holder, .Offset = name_offset});
}

void make_arena(World& w, bool navmesh) {
  // The same description goes to the builder and, below, to dress_arena, so the drawn lines and
  // walls match the floor that was built. 12 tiles along 120 m make each 10 m wide.
  const arena::WalledFloor built{.size = arena_size,
                                 .tiles = floor_tiles,
                                 .tile_a = floor_a,
                                 .tile_b = floor_b,
                                 .wall_height = wall_height,
                                 .wall_thickness = wall_thickness,
                                 .wall_color = wall_color,
                                 .layer = layer_ground};
  Node& floor = arena::walled_floor(w, built);
  // Sight is cut off from the other layers and then given toys back; rings and ground are kept
  // apart. Without this a bot's 8 m sphere would also report floor, walls and contestants. The
  // component sits on the floor, so the rules go when the arena does.
  floor.add<arena::ArenaLayers>(arena::ArenaLayers::Def{.alone = {layer_sight},
                                                        .apart = {{layer_ring, layer_ground}},
                                                        .meeting = {{layer_sight, layer_toy}}});
  // Covers the whole floor edge to edge; a level built without a navmesh leaves it out, along with
  // the bake in build_level.
  if (navmesh) floor.add<eng::NavSurface>(eng::NavShape::Def{.size = {arena_size, 1, arena_size}});
  dress_arena(w, floor, built);
}

Vec3 spawn_point(const LevelSetup& setup, int contestant) {
  // Places given by the setup win, contestant by contestant: with two listed, the player and bot 1
  // use them and bot 2 goes on to the spiral.
  if (size_t(contestant) < setup.spawns.size()) return setup.spawns[size_t(contestant)];
  if (contestant == 0) return Vec3(0);
  // Bots on a sunflower spiral between the two radii: evenly spread for any count.
  const Vec2 at = arena::sunflower_spot(contestant - 1, setup.bots, spawn_inner, spawn_outer);
  return {at.x, 0, at.y};
}

// Falls back in the same way: a list holding just 5 gives the player 5 toys and each bot
// start_toys.
int ring_toys(const LevelSetup& setup, int contestant) {
  return size_t(contestant) < setup.ring_toys.size() ? setup.ring_toys[size_t(contestant)]
                                                     : setup.start_toys;
}

// The level's overlay; returns what MNGlobal and the rings are given.
struct LevelOverlay {
  Node* canvas;
  Node* tags;
  Node* kill_banner;
  MNGlobal::Def def;
};

LevelOverlay make_level_overlay(World& w) {
  LevelOverlay o{};
  Node& canvas = eng::ui::canvas(w, reference);
  o.canvas = &canvas;
  // Made before the panels, so the tags draw under them when a contestant walks behind one.
  o.tags = &eng::ui::fill(canvas, "NameTags");

  // Anchored at the lower left, 640 by 460 on a 1280 by 720 screen: a thumb may come down anywhere
  // in the left half up to about two thirds of the height. build_level finds the node by this
  // name.
  Node& joystick =
      eng::ui::box(canvas, "Joystick", {.anchor = {0, 0}, .size = {640, 460}, .pivot = {0, 0}});
  joystick.add<MNFloatingJoystick>(joystick_handle_limit);

  Node& info = eng::ui::box(
      canvas, "Info", {.anchor = {0, 1}, .at = {20, -20}, .size = {300, 150}, .pivot = {0, 1}});
  eng::ui::image(info, panel, SpriteShape::rounded_rect);
  o.def.CurrentLevel = &eng::ui::label(
      info, "CurrentLevel", {.anchor = {0.5f, 1}, .at = {0, -28}, .size = {280, 44}}, "第 1 关",
      {.size = label_size, .color = gold, .bold = true});
  o.def.allKilled =
      &eng::ui::label(info, "AllKilled", {.anchor = {0.5f, 1}, .at = {0, -74}, .size = {280, 36}},
                      "总击败数 : 0", {.size = small_size, .color = ink, .bold = true});
  o.def.myKilled =
      &eng::ui::label(info, "MyKilled", {.anchor = {0.5f, 1}, .at = {0, -112}, .size = {280, 36}},
                      "击败数 : 0", {.size = small_size, .color = ink, .bold = true});

  Node& timer =
      eng::ui::box(canvas, "Timer", {.anchor = {0.5f, 1}, .at = {0, -44}, .size = {260, 64}});
  timer.add<Backing>(Backing::Def{.color = panel, .size = {200, 64}});
  o.def.timerText =
      &eng::ui::text(timer, "1 : 30", {.size = big_size * 0.75f, .color = ink, .bold = true});
  o.def.currentName = &eng::ui::label(canvas, "CurrentName",
                                      {.anchor = {0.5f, 1}, .at = {0, -100}, .size = {400, 40}}, "",
                                      {.size = small_size, .color = ink, .bold = true});

  Node& ranking = eng::ui::box(
      canvas, "Ranking", {.anchor = {1, 1}, .at = {-20, -20}, .size = {330, 230}, .pivot = {1, 1}});
  eng::ui::image(ranking, panel, SpriteShape::rounded_rect);
  const std::array<const char*, 5> row_names = {"first", "second", "third", "fourth", "Fifth"};
  // The first three places in gold, silver and bronze.
  const std::array<Color, 5> row_inks = {
      {gold, {0.85f, 0.88f, 0.95f, 1}, {0.95f, 0.65f, 0.4f, 1}, ink, ink}};
  std::array<Node*, 5> rows{};
  // Rows step down 44 from -24, so the fifth has its centre at -200 and ends at -220, inside the
  // panel's 230.
  for (size_t k = 0; k < rows.size(); ++k) {
    rows[k] = &eng::ui::box(
        ranking, row_names[k],
        {.anchor = {0, 1}, .at = {18, -24 - 44 * float(k)}, .size = {300, 40}, .pivot = {0, 0.5f}});
    eng::ui::text(
        *rows[k], "",
        {.size = small_size, .color = row_inks[k], .bold = true, .halign = eng::HAlign::left});
  }
  o.def.first = rows[0];
  o.def.second = rows[1];
  o.def.third = rows[2];
  o.def.fourth = rows[3];
  o.def.Fifth = rows[4];

  Node& kill =
      make_banner(w, canvas, "UiKill", {.anchor = {0.5f, 1}, .at = {0, -180}, .size = {560, 70}},
                  {.color = kill_ribbon, .size = {580, 104}, .offset = {0, -20}});
  kill.add<PlayerKilledMessage>();
  // Has to be child 0 of the body: PlayerKilledMessage writes the name into child 0 of child 0, so
  // the caption comes after it.
  Node& kill_label = eng::ui::box(*kill.child(0), "Label", {.size = {540, 60}});
  eng::ui::text(kill_label, "", {.size = label_size, .color = gold, .bold = true});
  eng::ui::label(*kill.child(0), "Caption", {.at = {0, -44}, .size = {540, 30}}, "被击败了!",
                 {.size = small_size, .color = ink, .bold = true});
  o.kill_banner = &kill;

  for (bool won : {true, false}) {
    Node& banner = make_banner(
        w, canvas, won ? "YouWon" : "YouLose", {.size = {1280, 720}},
        {.color = won ? won_ribbon : lost_ribbon, .size = {760, 170}, .offset = {0, 60}});
    banner.add<MessageBehaviour>();
    eng::ui::label(*banner.child(0), "Text", {.at = {0, 60}, .size = {800, 120}},
                   won ? "胜利！" : "失败…",
                   {.size = big_size * 1.5f,
                    .color = won ? Color{1, 0.95f, 0.6f, 1} : Color{0.88f, 0.92f, 1, 1},
                    .bold = true});
    (won ? o.def.YouWon : o.def.YouLose) = &banner;
  }
  return o;
}

// ---- menu parts -----------------------------------------------------------------

void make_menu_stage(World& w, const std::vector<eng::SpriteRef>& sprites, MNGlobal::Def& def) {
  Node& stage = w.create("Stage");
  stage.set_position({0, -0.2f, 0});
  stage.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::cylinder, .size = {13, 0.4f, 13}, .color = stage_color});
  Node& rim = w.create("StageRim", &stage);
  rim.set_decor(true);
  rim.set_local_position({0, -0.15f, 0});
  rim.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = eng::Shape::cylinder, .size = {13.8f, 0.3f, 13.8f}, .color = stage_rim});

  Node& ring = w.create("MenuRing");
  ring.set_position({0, 0.8f, 0});
  auto& spin = ring.add<MainMenuChar>();
  spin.radius = menu_ring_radius;
  spin.rotationSpeed = menu_ring_speed;
  // The ring moves and turns the slot, and tips the picture under it, so the two need a node each.
  for (size_t i = 0; i < sprites.size(); ++i) {
    Node& slot = w.create("Toy" + std::to_string(i + 1), &ring);
    Node& picture = w.create("Picture", &slot);
    picture.add<ToyPicture>(sprites[i]);
  }

  Node& preview = w.create("PLayerMainMenu");
  preview.set_position({0, 2.4f, 0});
  // show_preview looks for a ToyPicture on child 0 of each child of the preview, so the picture
  // needs this node above it; the scale sits here too.
  Node& holder = w.create("Preview", &preview);
  holder.set_local_scale(Vec3(preview_scale));
  Node& picture = w.create("Picture", &holder);
  // The first toy stands in until MNGlobal::on_start calls show_preview for the stored choice.
  // front() needs a non-empty list, which toy_looks gives.
  picture.add<ToyPicture>(sprites.front());
  def.PLayerMainMenu = &preview;
}

}  // namespace

// The parts are made in order of need: camera, arena and overlay before the contestants, who use
// the stick, the tags and the banner; then the loose toys; then the buttons; and MNGlobal once its
// Def is complete.
void build_level(World& w, const LevelSetup& setup) {
  // The program's runtime installs both; a bare world gets them here.
  eng::Physics3D::install(w);
  eng::Navigation::install(w);
  // The camera first: looking up the main camera walks the components in
  // the order they were made, and the name tags do it every frame.
  Node& cam = hub::main_camera(w, {.projection = eng::Camera::Projection::orthographic,
                                   .ortho_size = camera_size,
                                   .far_plane = 200,
                                   .clear = sky});
  const Vec3 start = spawn_point(setup, 0);
  // Starts over the player's own spawn, so the view does not sweep in from elsewhere on the first
  // frames.
  cam.set_position({start.x, MNCameraFollow::height, start.z});
  cam.set_euler({camera_pitch, 0, 0});
  const std::vector<eng::SpriteRef> sprites = toy_sprites();
  make_light(w);
  make_arena(w, setup.navmesh);
  LevelOverlay overlay = make_level_overlay(w);
  // A reference into the overlay: contestants are added to it below, and it is moved into MNGlobal
  // near the end, after which it must not be read.
  MNGlobal::Def& def = overlay.def;
  const EffectTemplate burst = knock_out_burst();

  // The player first: its pieces meet the rings before the bots' do.
  Contestant player = make_contestant(w, "Player", "Player", spawn_point(setup, 0), true,
                                      ring_toys(setup, 0), player_color);
  Node& sparkle = w.create("Sparkle", player.holder);
  sparkle.add<eng::ParticleEmitter>(
      eng::ParticleEmitter::Def{.rate = 12,
                                .lifetime = {0.5f, 0.9f},
                                .speed = {0.5f, 1.5f},
                                .size = {0.15f, 0.3f},
                                .start_color = {1, 0.95f, 0.5f, 1},
                                .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
                                .radius = 0.4f});
  // Fetched through the base type; the node name has to match the one in make_level_overlay, as
  // the lookup is expected to succeed.
  auto* stick = overlay.canvas->find("Joystick")->get<eng::Joystick>();
  player.root->add<PlayerControl>(
      PlayerControl::Def{.joystick = stick, .Speed = player_speed, .RotationSpeed = ring_turn});
  player.ring->add<ChildBehaviour>(RingBehaviour::Def{.radius = ring_radius, .PsKill = burst});
  make_name_tag(w, *overlay.tags, *player.holder, 0, player_color);
  // The player goes in first, but the ranking sorts this list as soon as the clock has ticked, so
  // later code has to know it by its tag, not by index 0.
  def.OurPlayers.push_back(player.root);

  for (int i = 1; i <= setup.bots; ++i) {
    // Colours wrap when there are more than nine bots: bot 10 gets (10 - 1) % 9 = 0, the same as
    // bot 1.
    const Color color = bot_colors[size_t(i - 1) % bot_colors.size()];
    // Tagged Target, so StartTimer, which looks for the tag Player on the leader, counts a bot in
    // front as a loss. The body is not dynamic, since the NavAgent below moves it.
    Contestant bot = make_contestant(w, "Bot" + std::to_string(i), "Target", spawn_point(setup, i),
                                     false, ring_toys(setup, i), color);
    // Comes after ring, name holder and body, so their child indices stay as they are.
    Node& sight = w.create("Sight", bot.root);
    sight.set_layer(layer_sight);
    sight.set_local_position({0, toy_height, 0});
    sight.add<eng::Collider>(eng::Collider::Def{
        .shape = eng::Collider::Shape::sphere, .radius = sight_radius, .trigger = true});
    // Radius and height are the ones the navmesh is built for at the end; if they differ, bots may
    // be sent through gaps too narrow for them.
    bot.root->add<eng::NavAgent>(eng::NavAgent::Def{.speed = wander_speed,
                                                    .angular_speed = bot_turn,
                                                    .acceleration = bot_acceleration,
                                                    .radius = body_radius,
                                                    .height = body_height});
    bot.root->add<MNAiControl>(MNAiControl::Def{
        .wanderSpeed = wander_speed, .RotationSpeed = ring_turn, .wanderRadius = wander_radius});
    bot.ring->add<ChildBehaviourAi>(
        RingBehaviour::Def{.radius = ring_radius, .PsKill = burst, .UiKill = overlay.kill_banner});
    make_name_tag(w, *overlay.tags, *bot.holder, i, color);
    def.OurPlayers.push_back(bot.root);
  }

  // With 8 sprites the index has to be 0 to 7, so this relies on range leaving out its upper bound
  // for whole numbers.
  for (Vec3 at : setup.toy_places)
    make_toy(w, at, sprites[size_t(w.random().range(0, int(sprites.size())))]);
  const float spread = arena_size / 2 - toy_margin;
  for (int i = 0; i < setup.loose_toys; ++i) {
    Vec3 at(w.random().range(-spread, spread), 0, w.random().range(-spread, spread));
    make_toy(w, at, sprites[size_t(w.random().range(0, int(sprites.size())))]);
  }

  // The end-of-level buttons, hidden during play, over everything else.
  Ref<hub::Service> service = cam.get<hub::Service>();
  // The level needs these menu lists too: a video watched at its end runs UnlockByVideo, which
  // takes its limit from OurCharacterNumber and then calls DDD, which reads the knock-out counts.
  def.CurrentReNum = unlock_needs();
  def.OurCharacterNumber = int32_t(sprites.size());
  def.OurCharacterSprites = sprites;
  eng::Button& next = make_button(*overlay.canvas, "TapToContinue",
                                  {.at = {0, -140}, .size = {320, 90}}, button_face, "点击继续");
  eng::Button& video =
      make_button(*overlay.canvas, "GetVideo", {.at = {0, -250}, .size = {320, 80}}, video_face,
                  "看视频解锁玩具");
  // The reason has to be the same number that register_game listens for, or a watched video would
  // open nothing.
  eng::ui::on_click(video, *service, &hub::Service::CallVideo, 99);
  def.TapToContinue = &next.node();
  def.GetVideo = &video.node();
  // Added once the Def is filled, since it is moved in here; the continue button can be wired only
  // after this.
  Ref<MNGlobal> global = &cam.add<MNGlobal>(std::move(def));
  eng::ui::on_click(next, *global, &MNGlobal::TapToContinueF);
  // Hidden until the result: end_level shows the first, and the second when a video is on offer.
  next.node().set_active(false);
  video.node().set_active(false);
  cam.add<MNCameraFollow>(MNCameraFollow::Def{.FollowedObject = player.root,
                                              .FollowSmoothness = follow_smoothness,
                                              .CameraSize = camera_size});

  if (setup.navmesh)
    eng::Navigation::of(w).build_after_load(
        eng::NavBuildSettings{.agent_radius = body_radius, .agent_height = body_height});
}

// Fills one Def while the stage and canvas are made, then gives it to the camera. The name, count
// and requirement labels start empty, as MNGlobal::on_start fills them in from the store.
void build_main_menu(World& w) {
  const std::vector<eng::SpriteRef> sprites = toy_sprites();
  make_light(w);
  w.create("MNGameBGM").add<hub::MNGameBGM>(hub::KeepAliveMusic::Def{.clip = menu_tune});

  MNGlobal::Def def;
  make_menu_stage(w, sprites, def);

  Node& canvas = eng::ui::canvas(w, reference);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -60}, .size = {700, 90}},
                 "玩具竞技场", {.size = big_size, .color = title_ink, .bold = true});
  def.currentName = &eng::ui::label(canvas, "CurrentName",
                                    {.anchor = {0.5f, 1}, .at = {-90, -130}, .size = {360, 50}}, "",
                                    {.size = label_size, .color = dark_ink, .bold = true});
  def.CurrentNum = &eng::ui::label(canvas, "CurrentNum",
                                   {.anchor = {0.5f, 0}, .at = {0, 250}, .size = {300, 44}}, "",
                                   {.size = label_size, .color = dark_ink, .bold = true});
  def.CurrentRequire = &eng::ui::label(canvas, "CurrentRequire",
                                       {.anchor = {0.5f, 0}, .at = {0, 205}, .size = {500, 40}}, "",
                                       {.size = small_size, .color = dark_ink});
  Node& lock = eng::ui::box(canvas, "Lock", {.at = {0, 40}, .size = {200, 70}});
  eng::ui::image(lock, {0.15f, 0.12f, 0.2f, 0.85f}, SpriteShape::rounded_rect);
  eng::ui::label(lock, "Text", {.size = {200, 70}}, "未解锁",
                 {.size = label_size, .color = ink, .bold = true});
  def.lockImage = &lock;
  // In the same place as the lock: DDD shows one, the other or neither, never both.
  Node& fresh = eng::ui::box(canvas, "New", {.at = {0, 40}, .size = {200, 70}});
  eng::ui::image(fresh, {0.95f, 0.3f, 0.3f, 0.95f}, SpriteShape::rounded_rect);
  eng::ui::label(fresh, "Text", {.size = {200, 70}}, "新玩具!",
                 {.size = label_size, .color = ink, .bold = true});
  def.newImage = &fresh;
  def.CurrentReNum = unlock_needs();
  def.OurCharacterNumber = int32_t(sprites.size());
  def.OurCharacterSprites = sprites;

  // Buttons act on the controller and bridge of the camera, made below.
  Node& cam = hub::main_camera(w, {.fov_degrees = 50, .clear = menu_sky});
  cam.set_position({0, 4.5f, -12});
  cam.look_at({0, 1.2f, 0});
  Ref<hub::Service> service = cam.get<hub::Service>();
  using Op = void (MNGlobal::*)();
  // Buttons are made before MNGlobal exists, so each is kept with the method it calls and wired at
  // the end.
  std::vector<std::pair<eng::Button*, Op>> ops;
  auto add = [&](const char* name, Box b, std::string label, Op op) -> eng::Button& {
    eng::Button& button = make_button(canvas, name, b, button_face, std::move(label));
    ops.emplace_back(&button, op);
    return button;
  };
  add("LeftButton", {.at = {-420, 0}, .size = {110, 110}}, "<", &MNGlobal::LeftButtonMinus);
  add("RightButton", {.at = {420, 0}, .size = {110, 110}}, ">", &MNGlobal::RightButtonPlus);
  add("StartGame", {.anchor = {0.5f, 0}, .at = {0, 110}, .size = {320, 100}}, "开始游戏",
      &MNGlobal::startgame)
      .node()
      .add<effects::ButtonEffect>();
  add("RandomName", {.anchor = {0.5f, 1}, .at = {190, -130}, .size = {200, 56}}, "随机昵称",
      &MNGlobal::GetInput);
  eng::Button& video =
      make_button(canvas, "GetVideotoReward",
                  {.anchor = {1, 0}, .at = {-30, 30}, .size = {260, 80}, .pivot = {1, 0}},
                  video_face, "看视频解锁");
  eng::ui::on_click(video, *service, &hub::Service::CallVideo, 99);
  def.GetVideotoReward = &video.node();
  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {0, 1}, .at = {30, -30}, .size = {150, 70}, .pivot = {0, 1}},
      button_face, "返回");
  eng::ui::on_click(back, *service, &hub::Service::GameExit);

  Ref<MNGlobal> global = &cam.add<MNGlobal>(std::move(def));
  for (auto [button, op] : ops) eng::ui::on_click(*button, *global, op);
}

void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(hub::scene::MNMainMenu, build_main_menu);
  // Wrapped in a lambda because a default argument is not part of a function's type: build_level
  // as it stands takes two parameters and could not be called with the world alone.
  scenes.add(MNSampleScene, [](World& w) { build_level(w); });
  // The reward looks up the controller itself, so it works from the menu and from the level alike;
  // without one it still sets the next flag.
  hub::on_video_reward(w, hub::BridgeKind::service, 99,
                       [](World& w, hub::Bridge&) { MNGlobal::UnlockByVideo(w); });
}

}  // namespace toy
