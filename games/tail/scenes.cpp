/*
 * Builds the main menu and the solo and team matches node by node, and registers a builder for
 * each scene. A match is put together in dependency order: camera, arena and overlay, then the
 * player, the bots and the first tails. Along the way, references to these nodes collect in one
 * GWBGlobal::Def, which is moved into the controller on the camera near the end. Buttons that call
 * the controller can therefore be wired only after that move. The menu follows the same pattern,
 * and both share the skin lists and the small box and button helpers.
 */
#include "games/tail/scenes.h"

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/animator.h"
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
#include "engine/ui/ui.h"
#include "games/arena/stage.h"
#include "games/effects/effects.h"
#include "games/hub/music.h"
#include "games/hub/name_tags.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/tail/art.h"
#include "games/tail/gwb_global.h"
#include "games/tail/snakes.h"
#include "games/tail/widgets.h"

namespace tail {

namespace {

using eng::Color;
using eng::Node;
using eng::Ref;
using eng::Vec2;
using eng::Vec3;
using eng::World;
using eng::ui::Box;

// ---- tuning -----------------------------------------------------------------

// Arena: a square floor with a wall round it; the free tails are scattered
// within 80 m of the middle, so the walkable floor reaches past that.
constexpr float arena_size = 176;
// The floor edge of 176 m gives tiles of 176 / 16 = 11 m.
constexpr int floor_tiles = 16;  // per edge, in two colours
constexpr float wall_height = 2;
constexpr float wall_thickness = 2;
constexpr float solo_spawn_inner = 22, solo_spawn_outer = 62;
// Team: each alliance round its founder, one either side of the middle,
// near enough that their hunting grounds overlap there.
constexpr float team_base_x = 30;
// Keep team_outer below team_base_x, or the two sides start mixed. With 24 against 30, a member
// placed at the outer radius straight towards the middle still stands 30 - 24 = 6 m short of it.
constexpr float team_inner = 12, team_outer = 24;  // the members round their founder

// Match contents.
constexpr int solo_free_tails = 60;
constexpr int team_free_tails = 40;

// Heights: every picture lies flat; which is drawn over which goes by its order.
constexpr float head_height = 0.6f;
// Sensor and tail must overlap in height as well as on the floor. A tail's box is 1 m high round
// 0.3, so it spans -0.2 to 0.8, and the sensor's centre at head height 0.6 lies inside that span.
constexpr float tail_height = 0.3f;
constexpr int order_space = 0, order_tail = 1, order_head = 3;

// Snakes.
constexpr float player_speed = 8;           // m/s at full deflection, as after a bank
constexpr float player_idle_follow = 0.8f;  // chain speed while the screen is not touched
constexpr float player_move_follow = 0.5f;  // and while it is: the chain trails longer
// The player's head against the walls, clear of the floor under it.
constexpr float head_blocker_radius = 0.55f;
// Wider than the blocker on purpose: the head takes a tail at a distance, while its small blocker
// still lets it go close to a wall.
constexpr float sensor_radius = 1.7f;
constexpr float tail_box = 2;
constexpr float space_trigger_radius = 4;  // the head has to be well onto it
// Feeds both the NavAgent's speed and AiControl's wanderSpeed, so the two start out equal.
constexpr float bot_speed = 20;
constexpr float bot_turn = 720;  // degrees per second
constexpr float bot_acceleration = 50;
// Used for the bots' agents and again for the navmesh build. The two must agree, or paths would be
// laid where an agent of this radius does not fit.
constexpr float bot_radius = 1.5f;
constexpr float solo_wander_radius = 30;
constexpr float team_wander_radius = 35;
// Name tags sit above the head on screen: the camera looks straight down.
constexpr Vec3 name_offset{0, 0, 2.9f};

// Camera: straight above the head, orthographic.
constexpr float camera_height = 40;
// The view is 40 m high, and at the overlay's 1280 by 720 shape about 40 * 16 / 9 = 71 m wide. As
// the projection is orthographic, camera_height does not change this scale.
constexpr float camera_size = 20;  // half the visible height, metres
constexpr float follow_smoothness = 0.1f;

// Colours of the set.
constexpr Color sky{0.16f, 0.2f, 0.28f, 1};
constexpr Color floor_a{0.27f, 0.47f, 0.52f, 1};
constexpr Color floor_b{0.24f, 0.42f, 0.47f, 1};
constexpr Color wall_color{0.98f, 0.82f, 0.45f, 1};
constexpr Color burst_color{1, 0.88f, 0.35f, 1};
constexpr Color friend_ink{0.6f, 0.85f, 1, 1};
constexpr Color enemy_ink{1, 0.62f, 0.62f, 1};
constexpr Color player_ink{1, 0.93f, 0.35f, 1};

// Overlay.
constexpr Vec2 reference{1280, 720};
constexpr Color ink{1, 1, 1, 1};
constexpr Color dark_ink{0.14f, 0.11f, 0.2f, 1};
constexpr Color panel{0.05f, 0.06f, 0.12f, 0.55f};
constexpr Color button_face{0.98f, 0.78f, 0.26f, 1};
constexpr Color team_face{0.35f, 0.72f, 0.98f, 1};
constexpr Color video_face{0.92f, 0.32f, 0.32f, 1};
constexpr Color gold{1, 0.85f, 0.25f, 1};
constexpr float big_size = 56, label_size = 32, small_size = 24, row_size = 22;
constexpr Vec2 joystick_area{380, 300};
// Sizes the ranking panel and both arrays that fill it in make_overlay. The panel is 24 + 10 * 37
// = 394 high, and its rows are placed from 30 down to 30 + 9 * 37 = 363 below its top edge.
constexpr int ranking_rows = 10;
constexpr float row_pitch = 37;

// Menu.
constexpr const char* menu_tune = "tune_tail";
constexpr Color menu_sky{0.99f, 0.87f, 0.62f, 1};
constexpr float preview_size = 200;
constexpr float preview_y = 35;  // from the middle of the screen
constexpr Color arrow_face{0.93f, 0.42f, 0.28f, 1};
constexpr Color arrow_pressed{0.6f, 0.25f, 0.15f, 1};

// ---- shared parts -------------------------------------------------------------

eng::SpriteView& flat_picture(Node& n, eng::SpriteRef sprite, int order) {
  // A sprite stands upright in its own plane. A quarter turn about x lays it on the floor, where
  // the camera looking straight down sees it face on.
  n.set_local_euler({90, 0, 0});
  return n.add<eng::SpriteView>(eng::SpriteView::Def{.sprite = std::move(sprite), .order = order});
}

void make_light(World& w) {
  Node& light = w.create("Light");
  light.set_euler({60, 20, 0});
  light.add<eng::DirectionalLight>();
}

eng::Button& make_button(Node& parent, const std::string& name, Box b, Color face,
                         std::string label, float size = label_size) {
  return eng::ui::button(parent, name, b, std::move(label),
                         {.face = face, .ink = dark_ink, .text_size = size});
}

Node& make_panel(Node& parent, const std::string& name, Box b, Color color = panel) {
  Node& n = eng::ui::box(parent, name, b);
  eng::ui::image(n, color, eng::SpriteShape::rounded_rect);
  return n;
}

// The skins' pictures, in the lists the controller and the preview read.
struct SkinLists {
  // Parallel lists: entry i of each one, spaces included, belongs to skin i. Whoever adds a list
  // must fill it in the same loop of skin_lists to keep the indices matched.
  std::vector<eng::SpriteRef> opened, closed, happy, tail;
  std::vector<SpaceTemplate> spaces;
};

// The controller's pictures and home spaces of every skin.
void give_skins(GWBGlobal::Def& def, const SkinLists& skins) {
  def.EyeOpened = skins.opened;
  def.EyeClosed = skins.closed;
  def.EyeHappy = skins.happy;
  def.Tail = skins.tail;
  def.Space = skins.spaces;
  // The lists above are filled by a loop over the same skin_count, so an index below
  // OurCharacterNumber is valid in each of them.
  def.OurCharacterNumber = skin_count;
}

SkinLists skin_lists() {
  SkinLists out;
  for (int i = 0; i < skin_count; ++i) {
    const SkinPictures& p = skin_pictures(i);
    out.opened.push_back(p.eye_opened);
    out.closed.push_back(p.eye_closed);
    out.happy.push_back(p.eye_happy);
    out.tail.push_back(p.tail);
    // A space is stored as a recipe, not as a node, since it is made later at a place and under a
    // parent that are not known yet. The sprite is captured by value, so the recipe does not
    // depend on the lists or the loop variable staying alive.
    out.spaces.push_back(
        [picture = p.space](World& w, Vec3 at, eng::Quat turn, Node* parent) -> Node& {
          Node& space = w.create("Space", parent);
          space.set_tag("Spaces");
          space.set_layer(layers::space);
          space.set_position(at);
          space.set_rotation(turn);
          // The space lies turned flat: its local z axis stands upright.
          space.add<eng::Collider>(eng::Collider::Def{.shape = eng::Collider::Shape::cylinder,
                                                      .radius = space_trigger_radius,
                                                      .height = 4,
                                                      .axis = 2,
                                                      .trigger = true});
          space.add<eng::SpriteView>(eng::SpriteView::Def{.sprite = picture, .order = order_space});
          return space;
        });
  }
  return out;
}

// ---- match parts ------------------------------------------------------------------

// A free tail at `at`, unrotated, with no parent.
Node& make_tail(World& w, Vec3 at) {
  Node& t = w.create("Tail");
  t.set_tag("Tail");
  t.set_layer(layers::tail);
  // The height passed in is ignored. Callers give a place on the floor, and the tail's own height
  // replaces its y.
  t.set_position({at.x, tail_height, at.z});
  t.add<eng::Collider>(eng::Collider::Def{.size = {tail_box, 1, tail_box}});
  // The picture is a child so that laying it flat turns the sprite alone. On the tail node itself
  // the quarter turn would tip the collider too, and its box of 2 by 1 by 2 would stand on edge.
  Node& picture = w.create("Picture", &t);
  flat_picture(picture, free_tail_picture(), order_tail);
  return t;
}

// The burst where a tail is taken: sparks and a quick flash.
EffectTemplate take_burst() {
  // The counter is shared because the recipe is handed to the player and to each bot. With a plain
  // int each copy would count for itself and the names would repeat; as it is, bursts are named
  // PsCollecting1, PsCollecting2 and so on, whoever takes the tail.
  auto made = std::make_shared<int>(0);
  return [made](World& w, Vec3 at, eng::Quat turn) {
    effects::burst(w, "PsCollecting" + std::to_string(++*made), at, turn,
                   effects::sparks(18, 0.4f, {0.3f, 0.6f}, {5, 10}, {0.3f, 0.6f}, burst_color),
                   {.color = {1, 0.95f, 0.6f, 0.55f}, .grow_to = Vec3(4), .seconds = 0.3f});
  };
}

// Makes the floor, its walls and the layer rules for the match. The navmesh flag only marks the
// floor as a surface here; the build itself is asked for at the end of build_match, under the same
// flag.
void make_arena(World& w, bool navmesh) {
  Node& floor = arena::walled_floor(w, {.size = arena_size,
                                        .tiles = floor_tiles,
                                        .tile_a = floor_a,
                                        .tile_b = floor_b,
                                        .wall_height = wall_height,
                                        .wall_thickness = wall_thickness,
                                        .wall_color = wall_color,
                                        .layer = layers::wall,
                                        .numbered = true});
  // Heads bump only into the floor and the walls; sensors meet only tails and spaces.
  floor.add<arena::ArenaLayers>(arena::ArenaLayers::Def{
      .alone = {layers::wall, layers::head, layers::sensor, layers::tail, layers::space},
      .meeting = {{layers::head, layers::wall},
                  {layers::sensor, layers::tail},
                  {layers::sensor, layers::space}}});
  // The surface covers the full arena edge. It goes on the floor node because that is the node
  // walled_floor hands back.
  if (navmesh) floor.add<eng::NavSurface>(eng::NavShape::Def{.size = {arena_size, 1, arena_size}});
}

// A snake as snakes.h describes it: root, head (picture, name tag, sensor),
// and in a team match the fixed child 1.
struct Snake {
  // Plain pointers for use while the scene is being built; the world owns the nodes. The name tag
  // hangs under the head's picture, so it travels with the head.
  Node* root;
  Node* head;
  Node* name_tag;
};

// Makes the nodes and physics shared by the player and the bots. The scripts that steer and
// collect are added by build_match, since they need overlay nodes or settings that differ between
// the two.
Snake make_snake(World& w, const std::string& name, const char* tag, Vec3 at, bool player,
                 bool team) {
  Node& root = w.create(name);
  root.set_tag(tag);
  root.set_position({at.x, 0, at.z});
  // The head has to be the root's first child. What follows it depends on this: child 1 is the
  // home space or the team anchor, and the tails begin at child 2.
  Node& head = w.create("Head", &root);
  head.set_layer(layers::head);
  // This is a world position, although the head hangs under the root. For a founder at x = 30 both
  // root and head stand at 30; a local position of 30 would put the head at 60.
  head.set_position({at.x, head_height, at.z});
  if (player) {
    // The player is moved by physics so that walls stop it. Gravity is off and y is locked to hold
    // the head at its height, and the locked rotation keeps collisions from spinning the picture.
    // Sleep is off so that the body stays simulated even while the player stands still.
    head.add<eng::Body>(eng::Body::Def{.type = eng::Body::Type::dynamic,
                                       .gravity = false,
                                       .lock_position = {.y = true},
                                       .lock_rotation = {.x = true, .y = true, .z = true},
                                       .can_sleep = false});
    head.add<eng::Collider>(eng::Collider::Def{
        .shape = eng::Collider::Shape::sphere, .radius = head_blocker_radius, .friction = 0});
  } else {
    // A bot's head is led by its agent instead of by forces. The base offset equals head_height,
    // so the agent holds it as high as the player's head, and turn_node is off so that the agent
    // does not rotate the node with the picture under it.
    head.add<eng::Body>(eng::Body::Def{.type = eng::Body::Type::kinematic});
    head.add<eng::NavAgent>(eng::NavAgent::Def{.speed = bot_speed,
                                               .angular_speed = bot_turn,
                                               .acceleration = bot_acceleration,
                                               .radius = bot_radius,
                                               .height = 2,
                                               .base_offset = head_height,
                                               .turn_node = false});
  }
  Node& picture = w.create("Picture", &head);
  // Skin 0 is a starting picture for the player and the bots alike.
  flat_picture(picture, skin_pictures(0).eye_opened, order_head);
  picture.add<HeadBehaviour>();
  Node& name_tag = w.create("NameTag", &picture);
  name_tag.add<hub::GWBNamePosition>();
  if (player) {
    Node& sparkle = w.create("Sparkle", &picture);
    sparkle.add<eng::ParticleEmitter>(
        eng::ParticleEmitter::Def{.play_on_start = false,
                                  .rate = 40,
                                  .lifetime = {0.4f, 0.8f},
                                  .speed = {2, 5},
                                  .size = {0.3f, 0.55f},
                                  .start_color = {1, 0.92f, 0.45f, 1},
                                  .color_over_life = {{0, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}},
                                  .shape = eng::EmitShape::sphere,
                                  .radius = 1.2f});
  }
  // The sensor needs a node of its own because a layer belongs to a node. The head's layer meets
  // only walls, while the sensor's meets tails and spaces, so one node could not do both jobs.
  Node& sensor = w.create("Sensor", &head);
  sensor.set_layer(layers::sensor);
  sensor.add<eng::Collider>(eng::Collider::Def{
      .shape = eng::Collider::Shape::sphere, .radius = sensor_radius, .trigger = true});
  // The banks count tails from child 2 in both matches: a team snake keeps
  // this empty child where a solo one has its home space.
  if (team) w.create("Anchor", &root);
  return {&root, &head, &name_tag};
}

// Makes a text on the overlay that follows a node in the world. It starts empty, and its colour is
// fixed here to tell the player, friends and enemies apart.
void make_name_tag(World& w, Node& tags, Node& name_tag, const std::string& name, Color color) {
  Node& tag = eng::ui::box(tags, name, {.size = {300, 40}});
  eng::ui::text(tag, "", {.size = small_size, .color = color, .bold = true});
  tag.add<hub::GWBTrackSceneObject>(
      hub::GWBTrackSceneObject::Def{.TrackObject = &name_tag, .Offset = name_offset});
}

// Snake 0 is the player and 1 to setup.bots are the bots. Places given in the setup win, and when
// that list is shorter than the number of snakes the rest fall through to the computed places.
Vec3 spawn_point(const MatchSetup& setup, bool team, int snake) {
  if (size_t(snake) < setup.spawns.size()) return setup.spawns[size_t(snake)];
  if (!team) {
    if (snake == 0) return Vec3(0);
    // The spot is a flat pair, so its y becomes the world's z. One is taken from the index because
    // the player holds the middle and is not part of the ring.
    const Vec2 at =
        arena::sunflower_spot(snake - 1, setup.bots, solo_spawn_inner, solo_spawn_outer);
    return {at.x, 0, at.y};
  }
  // Team: the player's side in the west, the other in the east, each
  // alliance round its founder.
  const int friends = setup.bots / 2;
  // With 9 bots friends is 4: snakes 0 to 4 go west with the player as founder, and 5 to 9 go
  // east. Snake 5 gets index 5 - 4 - 1 = 0 and is the eastern founder, leaving 9 - 4 - 1 = 4
  // members round it. build_match splits the bots by the same halving, so change both together.
  const bool west = snake <= friends;
  const int index = west ? snake : snake - friends - 1;  // 0: the founder
  const int members = west ? friends : setup.bots - friends - 1;
  const Vec3 founder{(west ? -1.0f : 1.0f) * team_base_x, 0, 0};
  if (index == 0) return founder;
  const Vec2 at = arena::sunflower_spot(index - 1, members, team_inner, team_outer);
  return founder + Vec3(at.x, 0, at.y);
}

// A ranking row: its text (child 0), the "X" count (child 1) and a tail icon (child 2).
Node& make_row(Node& parent, const std::string& name, Box b, bool with_panel, std::string line) {
  Node& row = with_panel ? make_panel(parent, name, b) : eng::ui::box(parent, name, b);
  // The order of creation fixes the child numbers of text, count and icon. Put any new part after
  // the icon, or code that picks these children by number would get the wrong one.
  eng::ui::label(row, "Line",
                 {.anchor = {0, 0.5f}, .at = {14, 0}, .size = {230, b.size.y}, .pivot = {0, 0.5f}},
                 std::move(line), {.size = row_size, .color = ink, .halign = eng::HAlign::left});
  eng::ui::label(row, "Count", {.anchor = {1, 0.5f}, .at = {-44, 0}, .size = {60, b.size.y}}, "X0",
                 {.size = row_size, .color = gold, .bold = true});
  Node& icon = eng::ui::box(row, "Icon", {.anchor = {1, 0.5f}, .at = {-14, 0}, .size = {26, 26}});
  icon.add<eng::ImageView>(
      eng::ImageView::Def{.sprite = free_tail_picture(), .pointer_target = false});
  return row;
}

// The end of a solo match moves the ranking to the middle of the screen.
eng::AnimState end_pose() {
  // Slides the ranking with an eased s that is 0 at t = 0 and 1 at t = 1. Halfway, s is 0.25 * 2 =
  // 0.5, so anchor and pivot are 0.75, the offset is (-10, -5) and the scale 1.075. Anchor and
  // pivot move together, so the panel ends centred, 10 above the middle.
  return {.name = "GameEnd", .length = 0.6f, .apply = [](Node& canvas, float t) {
            Node* ranking = canvas.find("Ranking");
            auto* layout = ranking ? ranking->get<eng::RectLayout>() : nullptr;
            if (!layout) return;
            const float s = t * t * (3 - 2 * t);
            const Vec2 corner{1, 1}, middle{0.5f, 0.5f};
            layout->def.anchor_min = layout->def.anchor_max = corner + (middle - corner) * s;
            layout->def.pivot = corner + (middle - corner) * s;
            // At s = 0 this gives (-20, -20), the corner offset make_overlay uses for the ranking.
            // Keep the two equal, or the panel jumps when the animation begins.
            ranking->set_local_position({-20 * (1 - s), -20 * (1 - s) + 10 * s, 0});
            ranking->set_local_scale(Vec3(1 + 0.15f * s, 1 + 0.15f * s, 1));
          }};
}

// The match's overlay; returns what the controller is given.
struct Overlay {
  // The nodes that build_match must still pass on or wire up, beside the definition that is filled
  // as they are made. Fields without a node in this kind of match stay null.
  Node* canvas;
  Node* tags;
  Node* joystick;
  Node *image1, *image2, *size_up, *su;
  Node *back, *watch;
  GWBGlobal::Def def;
};

Overlay make_overlay(World& w, bool team) {
  Overlay o{};
  Node& canvas = eng::ui::canvas(w, reference);
  o.canvas = &canvas;
  // Child 0: what the end of a team match takes away.
  Node& hud = eng::ui::fill(canvas, "Hud");
  Node& clock = make_panel(
      hud, "Clock", {.anchor = {0, 1}, .at = {20, -20}, .size = {300, 144}, .pivot = {0, 1}});
  o.def.timerText =
      &eng::ui::label(clock, "Timer", {.anchor = {0.5f, 1}, .at = {0, -36}, .size = {280, 60}},
                      "1:55", {.size = big_size, .color = ink, .bold = true});
  o.def.Score =
      &eng::ui::label(clock, "Score", {.anchor = {0.5f, 1}, .at = {0, -88}, .size = {280, 32}},
                      "当前分数 : 0", {.size = small_size, .color = gold});
  o.def.nameMy =
      &eng::ui::label(clock, "NameMy", {.anchor = {0.5f, 1}, .at = {0, -122}, .size = {280, 30}},
                      "", {.size = small_size, .color = ink});

  // Made before the rankings and the panels, so that these later siblings are drawn over the name
  // tags.
  o.tags = &eng::ui::fill(canvas, "NameTags");

  if (team) {
    // A team match fills just first and second, one row for each alliance; the other places stay
    // unset and RankingText stays empty. A row 330 wide, hung by its middle at -185, ends 185 -
    // 165 = 20 from the right edge.
    o.def.first =
        &make_row(canvas, "first",
                  {.anchor = {1, 1}, .at = {-185, -20}, .size = {330, 44}, .pivot = {0.5f, 1}},
                  true, "1: 友军联盟 (0)");
    o.def.second =
        &make_row(canvas, "second",
                  {.anchor = {1, 1}, .at = {-185, -70}, .size = {330, 44}, .pivot = {0.5f, 1}},
                  true, "2: 敌军联盟 (0)");
  } else {
    Node& ranking = make_panel(canvas, "Ranking",
                               {.anchor = {1, 1},
                                .at = {-20, -20},
                                .size = {330, 24 + ranking_rows * row_pitch},
                                .pivot = {1, 1}});
    const std::array<const char*, ranking_rows> names = {"first", "second", "third", "four", "five",
                                                         "six",   "seven",  "eight", "nine", "ten"};
    // Pointers to the fields, so that one loop can fill them in rank order. Both arrays must list
    // exactly ranking_rows entries: with a larger count the missing ones would be null, and the
    // loop uses each entry.
    std::array<Ref<Node>*, ranking_rows> fields = {
        &o.def.first, &o.def.second, &o.def.third, &o.def.four, &o.def.five,
        &o.def.six,   &o.def.seven,  &o.def.eight, &o.def.nine, &o.def.ten};
    for (int k = 0; k < ranking_rows; ++k) {
      Node& row =
          make_row(ranking, names[size_t(k)],
                   {.anchor = {0.5f, 1}, .at = {0, -30 - row_pitch * float(k)}, .size = {310, 34}},
                   false, std::to_string(k + 1) + ": ");
      // The effect is added switched off, so the row stays still until something enables it.
      row.add<effects::ButtonEffect>().set_enabled(false);
      *fields[size_t(k)] = &row;
      o.def.RankingText.emplace_back(&row);
    }
  }

  Node& joystick =
      eng::ui::box(canvas, "Joystick", {.anchor = {0, 0}, .size = joystick_area, .pivot = {0, 0}});
  joystick.add<GWBFloatingJoystick>();
  o.joystick = &joystick;
  o.def.Fjoy = &joystick;

  // The last ten seconds.
  Node& warning = make_panel(canvas, "TimeLeftImage", {.at = {0, 200}, .size = {360, 100}},
                             {0.85f, 0.18f, 0.2f, 0.8f});
  warning.set_active(false);
  o.def.timeLEFTIMAGE = &warning;
  Node& left = eng::ui::box(canvas, "TimeLeft", {.at = {0, 200}, .size = {360, 100}});
  eng::ui::text(left, "", {.size = 72, .color = ink, .bold = true});
  left.set_active(false);
  o.def.timeleftText = &left;

  // The first game's hints: the hand and its text until the first tap,
  // then what to do next.
  Node& hint = eng::ui::fill(canvas, "HandHint");
  // The hand sits at the centre of the joystick's area: half of 380 by 300 is (190, 150). Move it
  // along if joystick_area changes.
  Node& hand = eng::ui::box(hint, "Hand", {.anchor = {0, 0}, .at = {190, 150}, .size = {110, 110}});
  eng::ui::image(hand, {1, 1, 1, 0.85f}, eng::SpriteShape::circle);
  eng::ui::shape(hand, "Ring", {0, 0}, {150, 150}, {1, 1, 1, 0.35f}, eng::SpriteShape::circle);
  hand.add<effects::ButtonEffect>();
  hand.set_active(false);
  o.def.ObjHand = &hand;
  Node& tap = make_panel(canvas, "TapText", {.at = {0, -150}, .size = {420, 70}});
  eng::ui::label(tap, "Text", {.size = {420, 70}}, "点击屏幕开始游戏",
                 {.size = label_size, .color = ink});
  tap.set_active(false);
  o.def.ObjText1 = &tap;
  const std::array<std::pair<const char*, const char*>, 2> hints = {
      {{"Image1", "吃掉散落的尾巴, 让尾巴变长!"}, {"Image2", "回到你的家, 把尾巴存起来!"}}};
  // The node's name also decides which overlay field gets the card. If Image1 were renamed here,
  // both cards would land in image2 and image1 would stay null.
  for (const auto& [name, text] : hints) {
    Node& card = make_panel(canvas, name, {.at = {0, -200}, .size = {560, 70}});
    eng::ui::label(card, "Text", {.size = {560, 70}}, text, {.size = label_size, .color = gold});
    card.set_active(false);
    (std::string_view(name) == "Image1" ? o.image1 : o.image2) = &card;
  }
  // Has to follow the loop above, because image1 is null until its card is made.
  hand.add<GWBDestroyAfterTime>(
      GWBDestroyAfterTime::Def{.Fjoy = &joystick, .ObjText1 = &tap, .ObjImage1 = o.image1});

  // The bank's "+n" over a flash.
  Node& flash =
      make_panel(canvas, "SizeUp", {.at = {0, 140}, .size = {220, 90}}, {1, 0.8f, 0.2f, 0});
  // Unlike the text over it, the flash stays active and is invisible only through its alpha of 0.
  // Showing it takes a change of colour, not of the active state.
  o.size_up = &flash;
  Node& su = eng::ui::box(canvas, "Su", {.at = {0, 140}, .size = {220, 90}});
  eng::ui::text(su, "", {.size = 60, .color = ink, .bold = true});
  su.set_active(false);
  o.su = &su;

  // The end panel, hidden during play, over everything else.
  Node& end = eng::ui::fill(canvas, "EndPanel");
  Node& card = make_panel(end, "Card",
                          {.anchor = {1, 0}, .at = {-30, 30}, .size = {320, 280}, .pivot = {1, 0}});
  eng::ui::label(card, "Title", {.anchor = {0.5f, 1}, .at = {0, -40}, .size = {300, 60}},
                 "比赛结束", {.size = 44, .color = ink, .bold = true});
  // Both end buttons are returned without a click handler. The controller that the back button
  // calls does not exist until this overlay's definition is complete.
  o.back =
      &make_button(card, "BackButton", {.anchor = {0.5f, 0}, .at = {0, 150}, .size = {280, 80}},
                   button_face, "返回菜单")
           .node();
  o.watch = &make_button(card, "EndWatch", {.anchor = {0.5f, 0}, .at = {0, 55}, .size = {280, 80}},
                         video_face, "看视频领金币", 28)
                 .node();
  end.set_active(false);
  o.def.mainmenu = &end;
  o.def.EndWatch = o.watch;
  return o;
}

// ---- menu parts -----------------------------------------------------------------

void make_menu_backdrop(Node& canvas) {
  // Big soft dots, as free tails seen from far above.
  const std::array<std::pair<Vec2, float>, 7> dots = {{{{-520, 230}, 160},
                                                       {{560, 260}, 120},
                                                       {{-600, -220}, 200},
                                                       {{520, -250}, 180},
                                                       {{-300, 320}, 70},
                                                       {{330, 330}, 90},
                                                       {{80, -330}, 110}}};
  Node& backdrop = eng::ui::fill(canvas, "Backdrop");
  for (size_t i = 0; i < dots.size(); ++i) {
    const auto& [at, size] = dots[i];
    // Takes every second skin's body colour, so the seven dots use looks 0, 2, 4 up to 12. A
    // further dot needs a look at index 14.
    const Color c = skin_looks()[i * 2].body;
    eng::ui::shape(backdrop, "Dot" + std::to_string(i + 1), at, {size, size},
                   {c.r, c.g, c.b, 0.35f}, eng::SpriteShape::circle);
  }
}

}  // namespace

// Builds a whole match into the world. The team flag picks spawn places, overlay, names and wander
// radius; the setup gives the number of bots, optional places, the tail count and whether there is
// a navmesh.
void build_match(World& w, bool team, const MatchSetup& setup) {
  // The program's runtime installs both; a bare world gets them here.
  eng::Physics3D::install(w);
  eng::Navigation::install(w);
  // The camera first: looking up the main camera walks the components in
  // the order they were made, and the name tags do it every frame.
  Node& cam = hub::main_camera(w, {.projection = eng::Camera::Projection::orthographic,
                                   .ortho_size = camera_size,
                                   .far_plane = 200,
                                   .clear = sky});
  const Vec3 start = spawn_point(setup, team, 0);
  // Starts right above the player, at the offset the follow script will hold, so that the match
  // does not open with the camera gliding across the arena.
  cam.set_position({start.x, camera_height, start.z});
  cam.set_euler({90, 0, 0});
  make_light(w);
  make_arena(w, setup.navmesh);
  // The overlay comes before the snakes because the player's scripts take its joystick, hint cards
  // and bank texts as they are made.
  Overlay overlay = make_overlay(w, team);
  GWBGlobal::Def& def = overlay.def;
  const EffectTemplate burst = take_burst();

  // The player first: the others read its snake when they start.
  Snake player = make_snake(w, "Player", "Player", start, true, team);
  player.head->add<eng::AudioSource>();
  player.head->add<TailCollecting>(TailCollecting::Def{.Image1 = overlay.image1,
                                                       .Image2 = overlay.image2,
                                                       .SizeUp = overlay.size_up,
                                                       .Su = overlay.su,
                                                       .psCollecting = burst});
  auto& controller = player.root->add<PlayerController>(
      PlayerController::Def{.joystick = overlay.joystick->get<GWBFloatingJoystick>(),
                            .SpeedOfBigCube = player_speed,
                            .IdleFollowSpeed = player_idle_follow,
                            .MoveFollowSpeed = player_move_follow});
  // The chain starts as the head alone, so the head is entry 0 and tails come after it. The bots'
  // chains begin in the same way.
  controller.BodyParts = {player.head};
  make_name_tag(w, *overlay.tags, *player.name_tag, "OurPlayerName", player_ink);
  // The player goes in first and the bots follow in order, so a snake's place in OurPlayers is the
  // number spawn_point knows it by.
  def.OurPlayers.emplace_back(player.root);
  def.PlayerRoot = player.root;

  const int friends = setup.bots / 2;
  for (int i = 1; i <= setup.bots; ++i) {
    std::string name = "Bot" + std::to_string(i);
    Color color = ink;
    if (team) {
      const bool friendly = i <= friends;
      // Counts within the side, from 1. With 9 bots, 1 to 4 become Friend1 to Friend4, 5 becomes
      // EnemyBoss and 6 to 9 become Enemy1 to Enemy4. Name tags keep the running number instead,
      // so the boss has BotName5.
      const int index = friendly ? i : i - friends;
      name = friendly
                 ? "Friend" + std::to_string(index)
                 : (index == 1 ? std::string("EnemyBoss") : "Enemy" + std::to_string(index - 1));
      color = friendly ? friend_ink : enemy_ink;
    }
    // Friends and enemies both carry the tag Ai, so the tag alone does not tell the sides apart.
    Snake bot = make_snake(w, name, "Ai", spawn_point(setup, team, i), false, team);
    bot.head->add<TailCollectingAi>(burst);
    auto& ai = bot.root->add<AiControl>(AiControl::Def{
        .wanderSpeed = bot_speed, .wanderRadius = team ? team_wander_radius : solo_wander_radius});
    ai.BodyParts = {bot.head};
    make_name_tag(w, *overlay.tags, *bot.name_tag, "BotName" + std::to_string(i), color);
    def.OurPlayers.emplace_back(bot.root);
  }

  for (size_t i = 0; i < setup.tail_places.size(); ++i)
    make_tail(w, setup.tail_places[i]).set_name("StartTail" + std::to_string(i + 1));

  give_skins(def, skin_lists());
  def.Childs = make_tail;
  // A negative free_tails asks for the default of the match, while 0 is a real request for none.
  // Tails from tail_places come on top and are not subtracted.
  const int scattered = setup.free_tails >= 0 ? setup.free_tails
                        : team                ? team_free_tails
                                              : solo_free_tails;
  // The controller is given one more than the wanted number, 61 by default in solo and 41 in team.
  // Both fields get this match's value, so it does not matter which of them is read.
  def.StartingchildinSoloScene = def.StartingchildinTeamScene = scattered + 1;

  Ref<hub::Service> service = cam.get<hub::Service>();
  eng::ui::on_click(*overlay.watch->get<eng::Button>(), *service, &hub::Service::CallVideo, 1);
  // The definition is moved away here, and def refers to that same object. Anything the controller
  // needs must be set above this line; later code should go through global.
  Ref<GWBGlobal> global = &cam.add<GWBGlobal>(std::move(def));
  eng::ui::on_click(*overlay.back->get<eng::Button>(), *global, &GWBGlobal::manimen);
  cam.add<GWBCameraFollow>(arena::FollowCamera::Def{.FollowedObject = player.head,
                                                    .offset = {0, camera_height, 0},
                                                    .smoothness = follow_smoothness});
  if (!team)
    overlay.canvas->add<eng::Animator>(
        eng::Animator::Def{.states = {{.name = "Idle", .length = 0}, end_pose()}});

  // Asked for last, when floor and walls exist. Radius and height match the bots' agents. Without
  // the flag there is neither a surface nor a build, though the bots still carry agents.
  if (setup.navmesh)
    eng::Navigation::of(w).build_after_load(
        eng::NavBuildSettings{.agent_radius = bot_radius, .agent_height = 2});
}

// Builds the menu's canvas first and the camera with its controller last. Nodes the controller has
// to change are noted in def as they are made.
void build_main_menu(World& w) {
  w.create("GameBGM").add<hub::GameBGM>(hub::KeepAliveMusic::Def{.clip = menu_tune});
  SkinLists skins = skin_lists();
  GWBGlobal::Def def;

  Node& canvas = eng::ui::canvas(w, reference);
  make_menu_backdrop(canvas);
  eng::ui::label(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -48}, .size = {520, 70}},
                 "尾巴大作战", {.size = big_size, .color = dark_ink, .bold = true});
  def.nameMy =
      &eng::ui::label(canvas, "NameMy", {.anchor = {0.5f, 1}, .at = {-90, -108}, .size = {300, 46}},
                      "", {.size = label_size, .color = dark_ink});
  Node& last =
      eng::ui::box(canvas, "LastScore", {.anchor = {0.5f, 1}, .at = {0, -148}, .size = {360, 36}});
  eng::ui::text(last, "", {.size = small_size, .color = dark_ink});
  last.add<ScoreTexting>();

  Node& coins =
      make_panel(canvas, "CoinPanel",
                 {.anchor = {1, 1}, .at = {-30, -30}, .size = {230, 70}, .pivot = {1, 1}});
  eng::ui::shape(coins, "CoinIcon", {-80, 0}, {40, 40}, gold, eng::SpriteShape::circle);
  def.CoinShowText = &eng::ui::label(coins, "CoinText", {.at = {25, 0}, .size = {150, 60}}, "",
                                     {.size = label_size, .color = ink, .bold = true});

  // The preview and what stands round it.
  Node& preview = eng::ui::box(canvas, "PlayerMainMenu",
                               {.at = {0, preview_y}, .size = {preview_size, preview_size}});
  // Shows skin 0 to begin with, which requires at least one skin. It is no pointer target, so it
  // does not catch taps.
  preview.add<eng::ImageView>(eng::ImageView::Def{
      .sprite = skins.opened.front(), .preserve_aspect = true, .pointer_target = false});
  preview.add<SpriteChanger>(
      SpriteChanger::Def{.EyeOpened = skins.opened, .EyeClosed = skins.closed});
  def.playermainmenu = &preview;
  // Placed at 35 - 90 = -55, it straddles the preview's lower edge at 35 - 100 = -65.
  Node& lock = make_panel(canvas, "LockText", {.at = {0, preview_y - 90}, .size = {150, 48}},
                          {0.12f, 0.1f, 0.18f, 0.85f});
  eng::ui::shape(lock, "Coin", {-42, 0}, {28, 28}, gold, eng::SpriteShape::circle);
  def.LockText = &eng::ui::text(lock, "100", {.size = label_size, .color = gold, .bold = true});
  for (bool right : {false, true}) {
    Node& arrow = eng::ui::box(canvas, right ? "RightButton" : "LeftButton",
                               {.at = {right ? 190.0f : -190.0f, preview_y}, .size = {90, 90}});
    // One upright triangle serves both arrows: a quarter turn to the left or to the right points
    // it outwards.
    arrow.set_local_euler({0, 0, right ? -90.0f : 90.0f});
    eng::ui::image(arrow, arrow_face, eng::SpriteShape::triangle, true);
    // Clrnrml repeats the colour the image was given, so that an arrow returning to normal looks
    // as it did at first. Change both together.
    const ArrowButton::Def look{.Clr = arrow_pressed, .Clrnrml = arrow_face};
    if (right)
      arrow.add<RightButton>(look);
    else
      arrow.add<LeftButton>(look);
  }

  // Buttons act on the controller and bridge of the camera, made below.
  Node& cam = hub::main_camera(w, {.clear = menu_sky});
  cam.set_position({0, 0, -10});
  Ref<hub::Service> service = cam.get<hub::Service>();
  using Op = void (GWBGlobal::*)();
  // The buttons are made before the controller, so each is kept with the method it should call.
  // The loop at the end binds them once the controller exists.
  std::vector<std::pair<eng::Button*, Op>> ops;
  auto add = [&](const char* name, Box b, Color face, std::string label, Op op) -> eng::Button& {
    eng::Button& button = make_button(canvas, name, b, face, std::move(label));
    ops.emplace_back(&button, op);
    return button;
  };
  add("UnlockButton", {.at = {0, -115}, .size = {220, 58}}, button_face, "解锁皮肤",
      &GWBGlobal::UnLockSkin);
  add("RandomName", {.anchor = {0.5f, 1}, .at = {150, -108}, .size = {170, 50}}, button_face,
      "随机昵称", &GWBGlobal::GetInput);
  add("StartSolo", {.anchor = {0.5f, 0}, .at = {-130, 50}, .size = {240, 76}}, button_face,
      "单人模式", &GWBGlobal::startgame)
      .node()
      .add<effects::ButtonEffect>();
  add("StartTeam", {.anchor = {0.5f, 0}, .at = {130, 50}, .size = {240, 76}}, team_face, "团队模式",
      &GWBGlobal::startgameTeam);
  eng::Button& video = make_button(
      canvas, "GetAward", {.anchor = {1, 0}, .at = {-30, 130}, .size = {240, 70}, .pivot = {1, 0}},
      video_face, "看视频解锁", 28);
  // The bridge came with the camera, so buttons that call it can be wired at once instead of
  // waiting in ops.
  eng::ui::on_click(video, *service, &hub::Service::CallVideo, skin_video_reason);
  def.GetAward = &video.node();
  eng::Button& back = make_button(
      canvas, "Back", {.anchor = {0, 1}, .at = {30, -30}, .size = {150, 70}, .pivot = {0, 1}},
      button_face, "返回");
  eng::ui::on_click(back, *service, &hub::Service::GameExit);

  // Until the first bank of a solo match: where to start.
  Node& bubble =
      make_panel(canvas, "FirstStart", {.anchor = {0.5f, 0}, .at = {-130, 128}, .size = {300, 50}},
                 {0.15f, 0.12f, 0.22f, 0.9f});
  eng::ui::label(bubble, "Text", {.size = {300, 50}}, "先来一局单人模式吧!",
                 {.size = small_size, .color = ink});
  bubble.set_active(false);
  def.FirstStart = &bubble;
  Node& pointer = eng::ui::shape(canvas, "Arrow", {-130, 0}, {36, 24}, {0.15f, 0.12f, 0.22f, 0.9f},
                                 eng::SpriteShape::triangle, 180);
  // The shape is made without an anchor of its own choosing, so it is tied to the bottom centre
  // afterwards, like the start buttons it points at.
  if (auto* layout = pointer.get<eng::RectLayout>())
    layout->def.anchor_min = layout->def.anchor_max = {0.5f, 0};
  // Set again because the offset now counts from the bottom edge. At 96 with a height of 24 the
  // pointer covers 84 to 108, bridging the gap between the button's top at 50 + 38 = 88 and the
  // bubble's lower edge at 128 - 25 = 103.
  pointer.set_local_position({-130, 96, 0});
  pointer.set_active(false);
  def.Arrow = &pointer;

  give_skins(def, skins);
  Ref<GWBGlobal> global = &cam.add<GWBGlobal>(std::move(def));
  for (auto [button, op] : ops) eng::ui::on_click(*button, *global, op);
}

// Needs a world that already holds eng::Scenes. Nothing is built here: each builder runs when its
// scene is loaded, and the two matches differ only in the team flag.
void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(hub::scene::MainMenu, build_main_menu);
  scenes.add(SampleScene, [](World& w) { build_match(w, false); });
  scenes.add(TEAM, [](World& w) { build_match(w, true); });
  // The reason must be the one the menu's GetAward button passes to CallVideo, or a watched video
  // would not reach this unlock. The handler works from the world it is given and keeps no
  // reference to a controller, which goes away with its scene.
  hub::on_video_reward(w, hub::BridgeKind::service, skin_video_reason,
                       [](World& w, hub::Bridge&) { GWBGlobal::UnlockByVideo(w); });
}

}  // namespace tail
