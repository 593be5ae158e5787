/*
 * Builds the screens of the jumping duel from nodes and components: the title, the two mode menus
 * and the fighting stages. register_game ties scene names to builder functions. A menu builder
 * starts from a common frame, adds its panels while collecting button and action pairs, and ends
 * with finish_menu, which creates the Global and connects those buttons to it. build_stage picks a
 * layout and adds camera, ground, fighters and overlay in that order, because later pieces hold
 * pointers to earlier ones. The chosen mode and the coin balance come from the store, which
 * carries them from one scene to the next.
 */
#include "games/jump/scenes.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics2d/physics2d.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/effects/effects.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/service.h"
#include "games/jump/feedback.h"
#include "games/jump/fighters.h"
#include "games/jump/global.h"
#include "games/jump/looks.h"
#include "games/jump/scoring.h"

namespace jump {

namespace {

using eng::Color;
using eng::Node;
using eng::Ref;
using eng::SpriteShape;
using eng::Vec2;
using eng::Vec3;
using eng::World;
using eng::ui::Box;
namespace keys = hub::keys;

// ---- tuning -----------------------------------------------------------------------

// Overlays are laid out for 1280 × 720 reference pixels.
constexpr Vec2 reference{1280, 720};
constexpr const char* menu_tune = "tune_jump";
constexpr int reward_video = 1;  // a scene control's video: 500 of the shared coins

// Colours of the overlays.
constexpr Color white{1, 1, 1, 1};
constexpr Color ink{0.14f, 0.12f, 0.18f, 1};
constexpr Color panel{1, 1, 1, 0.88f};
constexpr Color shade{0, 0, 0, 0.35f};
constexpr Color gold{1, 0.82f, 0.2f, 1};
constexpr Color go_green{0.25f, 0.72f, 0.35f, 1};
constexpr Color arrow_yellow{0.98f, 0.76f, 0.22f, 1};
constexpr Color back_grey{0.45f, 0.47f, 0.55f, 1};
constexpr Color video_red{0.9f, 0.3f, 0.3f, 1};
constexpr Color buy_blue{0.22f, 0.55f, 0.95f, 1};
constexpr Color lock_veil{0.1f, 0.1f, 0.16f, 0.72f};
constexpr Color player_one_blue{0.25f, 0.55f, 1, 1};
constexpr Color player_two_red{0.95f, 0.3f, 0.28f, 1};
constexpr Color unlit_star{0.2f, 0.2f, 0.25f, 0.45f};
constexpr Color menu_sky{0.55f, 0.78f, 0.98f, 1};
constexpr float title_size = 84, heading_size = 40, label_size = 32, small_size = 26;

// Fighters. Sizes are in looks.h; everything else a fighter is made of is here.
// Heavy boots and a light body keep the weight low, so a fighter mostly
// lands a hop on its feet; about 5 kg a fighter, so a push is a leap.
constexpr float part_density = 1.2f;  // kg/m², body and upper leg
// Five times the density of the body and six times that of the head, which is what keeps a fighter
// bottom-heavy. Raising the upper densities makes falls on the head more likely.
constexpr float boot_density = 6;
constexpr float head_density = 1;
constexpr float angular_drag = 3;  // 1/s: tames the spin a push off the toes gives
constexpr float body_friction = 0.5f;
constexpr float boot_friction = 1.0f;
// Weak enough that the limits, not the motors, set the pose: the motor
// speeds are the same for both players, the poses mirrored.
constexpr float hinge_torque = 2;  // N·m
constexpr float spawn_x = 2.2f;    // player one at +x facing left, player two mirrored

// Stages: a floor 32 m wide between two walls; pieces on it vary by stage
// (stage_layouts()).
constexpr float floor_width = 32;
constexpr float floor_depth = 8;  // drawn this far down, so no sky shows below
constexpr float wall_height = 40;
constexpr float ground_friction = 0.9f;
constexpr float camera_height = 2.6f;
// The view is 11 m high, which at 16:9 makes it about 19.6 m wide, so the 32 m floor does not fit
// on screen at once and the camera has to follow the fight.
constexpr float camera_size = 5.5f;  // half height at 16:9, metres
constexpr float follow_smoothness = 0.1f;
// At this scale one real second holds 0.2 s of play.
constexpr float slow_motion_scale = 0.2f;
constexpr float slow_motion_hold = 1;  // real seconds

// ---- overlay pieces -----------------------------------------------------------------

Node& make_canvas(World& w) {
  // The kit's canvas fits the whole layout on screen at any window shape.
  return eng::ui::canvas(w, reference);
}

eng::Button& make_button(Node& parent, std::string name, Box b, Color face, std::string label,
                         float size = label_size) {
  return eng::ui::button(parent, std::move(name), b, std::move(label),
                         {.face = face, .ink = white, .text_size = size});
}

// An ImageView on `n` that takes no pointer.
eng::ImageView& picture(Node& n, Color color, eng::SpriteRef sprite = {}) {
  // The sprite may be left empty when the picture is chosen later, as in the menus. Aspect is kept
  // by default; callers whose picture must fill its box turn that off afterwards.
  return n.add<eng::ImageView>(eng::ImageView::Def{.sprite = std::move(sprite),
                                                   .color = color,
                                                   .preserve_aspect = true,
                                                   .pointer_target = false});
}

// The duel's coin balance; the panel's image flashes on a refusal, its
// child "CoinText" carries the display.
Node& make_coin_panel(Node& canvas, Box b) {
  // Offsets are taken from the panel's middle. At 200 wide the icon's centre is at −66 and its
  // right edge at −48, while the 130 wide text runs from −47 to 83, so a long balance does not run
  // under the icon.
  Node& coins = eng::ui::box(canvas, "CoinPanel", b);
  eng::ui::image(coins, shade, SpriteShape::rounded_rect);
  coins.add<CantBuyBehaviour>();
  eng::ui::shape(coins, "CoinIcon", {-b.size.x / 2 + 34, 0}, {36, 36}, gold, SpriteShape::circle);
  // Callers look this child up by the name "CoinText" to hand it to Global, so renaming it here
  // breaks them.
  Node& text = eng::ui::box(coins, "CoinText", {18, 0}, {b.size.x - 70, b.size.y});
  eng::ui::text(text, "0", {.size = label_size, .color = white, .bold = true});
  text.add<CoinNumber>();
  return coins;
}

// The hidden button that plays the coin video.
eng::Button& make_reward_button(Node& canvas, hub::Service& service, Box b) {
  eng::Button& video = make_button(canvas, "GetReward", b, video_red, "看视频领金币", small_size);
  eng::ui::on_click(video, service, &hub::Service::CallVideo, reward_video);
  // Starts hidden. Callers pass its node on as GetReward, leaving it to the component that
  // receives it to show the button.
  video.node().set_active(false);
  return video;
}

// Besides the camera this brings the hub::Service that menus and stages fetch from the returned
// node, so it has to run before anything that binds a button to the service.
Node& make_camera(World& w, Color clear, float size) {
  Node& cam = hub::main_camera(
      w, {.projection = eng::Camera::Projection::orthographic, .ortho_size = size, .clear = clear});
  cam.set_position({0, 0, -10});
  // AllSoundPlay() returning true gives volume 0, and false gives 1. The flag is read once, while
  // the scene is built.
  cam.add<eng::AudioSource>(
      eng::AudioSource::Def{.volume = hub::GlobalValue(w).AllSoundPlay() ? 0.0f : 1.0f});
  return cam;
}

// Called from the menu frame and not from build_stage, so a stage creates no music node of its
// own.
void make_music(World& w) {
  w.create("JYGameBGM").add<hub::JYGameBGM>(hub::KeepAliveMusic::Def{.clip = menu_tune});
}

Node& sprite_node(World& w, std::string name, Node* parent, Vec3 at, eng::SpriteRef sprite,
                  int order) {
  // The position is local to the parent. Fighter roots are left where they are created, so their
  // parts can be given stage coordinates, while heads, arms and stripes use offsets from the piece
  // they belong to.
  Node& n = w.create(std::move(name), parent);
  n.set_local_position(at);
  n.add<eng::SpriteView>(eng::SpriteView::Def{.sprite = std::move(sprite), .order = order});
  return n;
}

// ---- fighters -------------------------------------------------------------------------

struct Fighter {
  Node* root;
  Node* body;
  FighterController* controller;
};

// What a torso wears besides its own picture: the head (returned) with its
// headband and eyes looking along `facing` (−1 left, +1 right), and two arms.
Node& make_head_and_arms(World& w, Node& torso, float facing, eng::SpriteRef band) {
  const float r = body::head_radius;
  // The head's centre is 0.9 radius above the torso's top edge, so a tenth of the radius sinks
  // into the torso and no gap shows. Drawing order 3 puts it in front of the torso, which has 2.
  Node& head = sprite_node(w, "Head", &torso, {0, body::torso.y / 2 + r * 0.9f, 0},
                           shape_sprite("Head", SpriteShape::circle, Vec2(2 * r), skin), 3);
  sprite_node(w, "Band", &head, {0, r * 0.42f, 0}, std::move(band), 4);
  // Both eyes are shifted the way the fighter looks: for a fighter facing left they sit at −0.5
  // and −0.05 radius, which turns the face to the side.
  for (int k = 0; k < 2; ++k)
    sprite_node(w, k ? "EyeBack" : "EyeFront", &head, {facing * r * (k ? 0.05f : 0.5f), 0, 0},
                shape_sprite("Eye", SpriteShape::circle, Vec2(r * 0.28f), eye), 4);
  const eng::SpriteRef arm = shape_sprite("Arm", SpriteShape::rounded_rect, {0.24f, 0.8f}, skin);
  // Multiplying offset and tilt by `facing` mirrors the arms between the players. The front arm is
  // drawn over the torso (3) and the back arm behind it (1).
  for (int k = 0; k < 2; ++k) {
    Node& a = sprite_node(w, k ? "ArmBack" : "ArmFront", &torso,
                          {facing * (k ? -0.42f : 0.42f), 0.05f, 0}, arm, k ? 1 : 3);
    a.set_local_euler({0, 0, facing * (k ? -18.0f : 24.0f)});
  }
  return head;
}

// A fighter standing with its soles at (x, sole): body (child 0) with the
// head below it, upper leg (1) and lower leg (2), hinged at their tops.
Fighter make_fighter(World& w, bool player_one, float sole, const FighterSprites& looks, bool ai) {
  // Player one takes the right side, collision group 1 and look 0; player two the left side, group
  // 2 and look 1. The look indexes the two-player sprite lists, so mixing it up swaps the
  // fighters' clothes.
  const float x = player_one ? spawn_x : -spawn_x;
  const int group = player_one ? 1 : 2;
  const int look = player_one ? 0 : 1;
  Node& root = w.create(player_one ? "FighterOne" : "FighterTwo");
  root.add<ChangeCharacter>();
  // The lower leg gets no Shape2D in this function. The settings for its collider, with the heavy
  // boot density and the higher friction, go to the controller through this definition.
  const FighterController::Def def{
      .leg_collider = {.density = boot_density, .friction = boot_friction, .group = group}};
  // The two branches create different classes, so one is cast to the common base to give the
  // expression a single type. The rest of the code then handles both players through
  // FighterController.
  FighterController& controller =
      player_one ? static_cast<FighterController&>(root.add<JYPlayerController>(def))
                 : root.add<PlayerTwoController>(def);

  // Heights are stacked from the sole upwards: the knee is one shin above it and the hip one thigh
  // above the knee. Part positions are centres, so half a part's height is added to the joint
  // below it.
  const float knee = sole + body::shin_height;
  const float hip = knee + body::thigh.y;
  // Parts become children of the root in the order of these calls, and that order gives the child
  // indices named above. A new part belongs after the three, or the indices shift.
  auto part = [&](const char* name, float y, eng::SpriteRef sprite, int order) -> Node& {
    Node& n = sprite_node(w, name, &root, {x, y, 0}, std::move(sprite), order);
    n.add<eng::Body2D>(eng::Body2D::Def{.angular_drag = angular_drag});
    return n;
  };
  Node& torso = part("Body", hip + body::torso.y / 2, looks.UpBody[size_t(look)], 2);
  torso.add<eng::Shape2D>(eng::Shape2D::Def{
      .size = body::torso, .density = part_density, .friction = body_friction, .group = group});
  Node& thigh = part("UpLeg", knee + body::thigh.y / 2, looks.UpLeg[size_t(look)], 1);
  thigh.add<eng::Shape2D>(eng::Shape2D::Def{
      .size = body::thigh, .density = part_density, .friction = body_friction, .group = group});
  Node& shin = part("DownLeg", sole + body::shin_height / 2, looks.DownLeg[size_t(look)], 1);
  // Shared by hip and knee, which then differ in the body they hang from and in their anchor.
  const eng::Hinge2D::Def hinge{.motor = true,
                                .motor_speed = FighterController::fold_speed,
                                .max_motor_torque = hinge_torque,
                                .limits = true};
  eng::Hinge2D::Def hip_joint = hinge;
  // Torso, thigh and shin are made from the top down because a hinge needs the body above it to
  // exist. The anchor is measured from the lower part's own centre: half a thigh above the thigh's
  // centre is exactly the hip.
  hip_joint.connected = torso.get<eng::Body2D>();
  hip_joint.anchor = {0, body::thigh.y / 2};
  thigh.add<eng::Hinge2D>(hip_joint);
  eng::Hinge2D::Def knee_joint = hinge;
  knee_joint.connected = thigh.get<eng::Body2D>();
  knee_joint.anchor = {0, body::shin_height / 2};
  shin.add<eng::Hinge2D>(knee_joint);
  // Both choices go on the lower leg, and a fighter gets one or the other.
  if (ai)
    shin.add<AiController>();
  else
    shin.add<CreatePollygonCollider>();

  // The head: the part that loses the round, facing the other fighter.
  Node& head =
      make_head_and_arms(w, torso, player_one ? -1.0f : 1.0f, looks.HeadBand[size_t(look)]);
  // The head has a shape but no Body2D: as a child of the torso it moves rigidly with it.
  // GameOverDetect sits on this node and not on the torso, because a torso on the ground must not
  // end the round.
  head.add<eng::Shape2D>(eng::Shape2D::Def{.kind = eng::Shape2D::Kind::circle,
                                           .radius = body::head_radius,
                                           .density = head_density,
                                           .friction = body_friction,
                                           .group = group});
  head.add<GameOverDetect>(head_hit_burst());
  return {&root, &torso, &controller};
}

// ---- stage pieces ---------------------------------------------------------------------

void make_ground_piece(World& w, const std::string& name, const StagePiece& p,
                       const StageLook& look, bool patterned, bool solid = true) {
  // `patterned` changes just the drawn depth; stripes are drawn either way. With `solid` false the
  // piece is a picture with neither tag nor collider, as the title uses it.
  Node& n = w.create(name);
  n.set_position({p.at.x, p.at.y, 0});
  n.set_euler({0, 0, p.angle});
  if (solid) {
    // Tag and collider go together: this is what marks a surface as ground. The side walls have a
    // collider but not the tag.
    n.set_tag(ground_tag);
    n.add<eng::Shape2D>(eng::Shape2D::Def{.size = p.size, .friction = ground_friction});
  }
  // What shows: the piece, a strip along its top, and stripes down its front.
  const float depth = patterned ? floor_depth : p.size.y;
  // Moves the picture down so that its top stays level with the collider's. The floor is 2 m high
  // and centred at −1; drawn 8 m deep, its drop is 3, so the fill is centred at −4 and runs from 0
  // to −8.
  const float drop = (depth - p.size.y) / 2;
  sprite_node(w, "Fill", &n, {0, -drop, 0},
              shape_sprite("Ground", SpriteShape::rect, {p.size.x, depth}, look.ground), 0);
  // Metre-wide stripes on every second metre. A piece 3 m wide gets two, centred at −1 and +1; the
  // 32 m floor gets sixteen. A fractional width is rounded down, which keeps the last stripe
  // inside the piece.
  const int stripes = int(p.size.x);
  for (int k = 0; k < stripes; k += 2)
    sprite_node(w, "Stripe" + std::to_string(k / 2 + 1), &n,
                {-p.size.x / 2 + float(k) + 0.5f, -drop, 0},
                shape_sprite("Stripe", SpriteShape::rect, {1, depth}, look.ground_stripe), 0);
  // The strip's centre is 0.1 m below the edge and its half height 0.14 m, so it rises 4 cm above
  // the collider and soles look slightly sunk into it. It also sticks out 5 cm at either end.
  sprite_node(
      w, "Top", &n, {0, p.size.y / 2 - 0.1f, 0},
      shape_sprite("Top", SpriteShape::rounded_rect, {p.size.x + 0.1f, 0.28f}, look.ground_top), 1);
}

// Sky, sun, hills and clouds far behind a ground whose top is at `ground`.
void make_backdrop(World& w, const StageLook& look, float ground = 0) {
  Node& back = w.create("Backdrop");
  // Moving this one node shifts the whole view, which is how the title lowers it to −4.1. The
  // projection is orthographic, so the distance of 30 does not shrink anything; the negative
  // sprite orders set the layers, from sky (−12) through sun and hills to clouds (−8).
  back.set_position({0, ground, 30});
  sprite_node(w, "Sun", &back, {8, 11, 0},
              shape_sprite("Sun", SpriteShape::circle, {3, 3}, look.sun), -10);
  // Widths repeat 10, 13, 16 and heights are 0.8 of that. With centres 2 m below the ground line
  // the tops reach 2, 3.2 and 4.4 m, and the lower halves stay hidden behind the floor.
  for (int k = 0; k < 7; ++k) {
    const float size = 10 + 3 * float(k % 3);
    sprite_node(w, "Hill" + std::to_string(k + 1), &back, {-27 + 9 * float(k), -2, 0},
                shape_sprite("Hill", SpriteShape::circle, {size, size * 0.8f}, look.hills), -9);
  }
  // Clouds of three puffs each.
  const eng::SpriteRef puff = shape_sprite("Puff", SpriteShape::circle, {1, 1}, {1, 1, 1, 0.9f});
  for (int k = 0; k < 4; ++k) {
    Node& cloud = w.create("Cloud" + std::to_string(k + 1), &back);
    cloud.set_local_position({-15 + 10 * float(k), 4.4f + float(k % 2) * 0.9f, 0});
    const std::array<Vec3, 3> puffs = {{{-1, 0, 0}, {0, 0.35f, 0}, {1.1f, 0, 0}}};
    const std::array<Vec2, 3> sizes = {{{1.8f, 1.3f}, {2.2f, 1.7f}, {1.6f, 1.2f}}};
    for (size_t i = 0; i < puffs.size(); ++i)
      sprite_node(w, "Puff" + std::to_string(i + 1), &cloud, puffs[i], puff, -8)
          .set_local_scale({sizes[i].x, sizes[i].y, 1});
  }
  // Sky from top to bottom, in bands behind everything.
  constexpr int bands = 16;
  constexpr float band = 2;
  // Dividing by bands − 1 makes the first band exactly sky_top and the last exactly sky_bottom,
  // which is also the stage camera's clear colour. Bands are 2 m apart and 5 cm taller than that,
  // so no seam shows between them.
  for (int k = 0; k < bands; ++k) {
    const Color c = eng::lerp(look.sky_top, look.sky_bottom, float(k) / float(bands - 1));
    sprite_node(w, "Sky" + std::to_string(k + 1), &back, {0, 30 - band * float(k), 0},
                shape_sprite("Sky", SpriteShape::rect, {90, band + 0.05f}, c), -12);
  }
}

// A row of five score stars with the player's name, in a top corner.
std::vector<Ref<Node>> make_stars(Node& canvas, const char* name, const char* who, bool right,
                                  Color ink_color) {
  Node& row = eng::ui::box(canvas, name,
                           {.anchor = {right ? 1.0f : 0.0f, 1},
                            .at = {right ? -24.0f : 24.0f, -24},
                            .size = {440, 84},
                            .pivot = {right ? 1.0f : 0.0f, 1}});
  eng::ui::image(row, shade, SpriteShape::rounded_rect);
  eng::ui::label(
      row, "Name",
      {.anchor = {right ? 1.0f : 0.0f, 0.5f}, .at = {right ? -70.0f : 70.0f, 0}, .size = {120, 60}},
      who, {.size = label_size, .color = ink_color, .bold = true});
  std::vector<Ref<Node>> stars;
  // Unlit stars use a white sprite darkened by the tint alone. Lighting one therefore takes both a
  // coloured sprite and a white tint.
  const eng::SpriteRef dim = star_sprite(white);
  for (int k = 0; k < winning_score; ++k) {
    const float step = 56;
    // Both rows fill from left to right. On the left side the stars sit at 150 to 374 from the
    // edge; on the right the first is at −374 and the last at −150. The vector keeps this order,
    // so index k is the star for win k + 1.
    const float x = right ? -150 - step * float(winning_score - 1 - k) : 150 + step * float(k);
    Node& star =
        eng::ui::box(row, "Star" + std::to_string(k + 1),
                     {.anchor = {right ? 1.0f : 0.0f, 0.5f}, .at = {x, 0}, .size = {50, 50}});
    star.add<eng::ImageView>(
        eng::ImageView::Def{.sprite = dim, .color = unlit_star, .pointer_target = false});
    star.add<StarsBehaviour>();
    stars.push_back(&star);
  }
  return stars;
}

// A fighter's half of the screen: presses push that fighter.
JumpPad& make_pad(Node& canvas, const char* name, Vec2 from, Vec2 to, FighterController& fighter,
                  std::string hint, Vec2 hint_anchor) {
  Node& pad = canvas.add_child(name);
  // Stretched between two anchors with no extra size, the pad covers the same share of the screen
  // at whatever shape the window has.
  pad.add<eng::RectLayout>(
      eng::RectLayout::Def{.anchor_min = from, .anchor_max = to, .size = {0, 0}});
  // Fully transparent, but needed: this image is what catches the presses.
  pad.add<eng::ImageView>(eng::ImageView::Def{.color = {1, 1, 1, 0}, .pointer_target = true});
  auto& jump = pad.add<JumpPad>();
  jump.fighter = &fighter;
  Node& tip = eng::ui::box(pad, "Hint",
                           {.anchor = hint_anchor,
                            .at = {hint_anchor.x > 0.5f ? -30.0f : 30.0f, 30},
                            .size = {460, 56},
                            .pivot = {hint_anchor.x > 0.5f ? 1.0f : 0.0f, 0}});
  eng::ui::image(tip, shade, SpriteShape::rounded_rect);
  eng::ui::text(tip, std::move(hint), {.size = small_size, .color = white});
  return jump;
}

// The stage's overlay: stars, coins, the two pads, the guide and the end screen.
struct StageOverlay {
  Global::Def global;
  ScoringSystem::Def scoring;
  Node* canvas;
  eng::Button* menu;
  eng::Button* next;
};

StageOverlay make_stage_overlay(World& w, Fighter one, Fighter two, int mode,
                                hub::Service& service) {
  StageOverlay o{};
  Node& canvas = make_canvas(w);
  o.canvas = &canvas;
  const bool alone = mode == 1;
  // Pad one covers the whole screen and pad two the left half. Pad two is made second so that it
  // lies on top there; in the other order pad one would take player two's presses.
  JumpPad& pad_one = make_pad(canvas, "ButtonPlayerOne", {0, 0}, {1, 1}, *one.controller,
                              alone ? "点击屏幕 / 空格键 起跳" : "玩家1：点右半屏 / L 键", {1, 0});
  JumpPad& pad_two = make_pad(canvas, "ButtonPlayerTwo", {0, 0}, {0.5f, 1}, *two.controller,
                              "玩家2：点左半屏 / A 键", {0, 0});
  // Keyboard input is given the same two pads as touch, so both ways of playing end at the same
  // fighters.
  auto& keys_in = canvas.add<FighterKeys>();
  keys_in.player_one = &pad_one;
  keys_in.player_two = &pad_two;
  o.scoring.ButtonPlayerTwo = &pad_two.node();

  // Player two's row is on the left and player one's on the right, matching the sides the fighters
  // start on.
  o.scoring.ScoreStarsPlayerTwo =
      make_stars(canvas, "ScorePlayerTwo", alone ? "电脑" : "玩家2", false, player_two_red);
  o.scoring.ScoreStarsPlayerOne =
      make_stars(canvas, "ScorePlayerOne", alone ? "你" : "玩家1", true, player_one_blue);
  o.scoring.BlueStars = star_sprite(player_one_blue);
  o.scoring.RedStars = star_sprite(player_two_red);
  o.global.CoinNumber =
      make_coin_panel(canvas,
                      {.anchor = {0.5f, 1}, .at = {0, -24}, .size = {200, 64}, .pivot = {0.5f, 1}})
          .find("CoinText");
  o.menu =
      &make_button(canvas, "MenuButton",
                   {.anchor = {0.5f, 1}, .at = {0, -100}, .size = {150, 56}, .pivot = {0.5f, 1}},
                   back_grey, "菜单", small_size);

  Node& guide =
      eng::ui::box(canvas, "GmCourse",
                   {.anchor = {0.5f, 0}, .at = {0, 104}, .size = {820, 76}, .pivot = {0.5f, 0}});
  // The text and its timer are on a child that fills the guide, while GmCourse refers to the outer
  // node, the one hidden below.
  Node& card = eng::ui::fill(guide, "Card");
  eng::ui::image(card, {0.1f, 0.1f, 0.18f, 0.7f}, SpriteShape::rounded_rect);
  card.add<effects::destroyAfterTime>();
  eng::ui::text(card, "按下起跳、踢腿，让对手的头先碰到地面！先赢五局获胜",
                {.size = small_size, .color = white});
  guide.set_active(false);
  o.global.GmCourse = &guide;

  // The end of the match, over everything else.
  for (bool first : {true, false}) {
    // The two banners share one place because a match has a single winner. With one human the
    // wording speaks to that player; with two it names the winner.
    const char* says =
        first ? (alone ? "你赢了！" : "玩家1 获胜！") : (alone ? "电脑获胜" : "玩家2 获胜！");
    Node& banner =
        eng::ui::box(canvas, first ? "P1Won" : "P2Won", {.at = {0, 128}, .size = {760, 120}});
    eng::ui::image(banner, panel, SpriteShape::rounded_rect);
    eng::ui::text(banner, says,
                  {.size = title_size * 0.8f,
                   .color = first ? player_one_blue : player_two_red,
                   .bold = true});
    banner.set_active(false);
    (first ? o.scoring.P1Won : o.scoring.P2Won) = &banner;
  }
  Node& prize = eng::ui::box(canvas, "CoinSystemOnParty", {.at = {0, 22}, .size = {380, 80}});
  eng::ui::image(prize, shade, SpriteShape::rounded_rect);
  Node& count = eng::ui::box(prize, "Count", {60, 0}, {180, 70});
  eng::ui::text(count, "0", {.size = heading_size, .color = gold, .bold = true});
  // Takes the balance at the time the stage is built, before a prize is paid, so the display has
  // the old amount to count up from: 40 in the store and a prize of 100 make it run from 40 to
  // 140.
  count.add<IncreaseToCoinNumber>().Number = float(eng::store(w).get_int(keys::CoinNumber));
  eng::ui::shape(prize, "CoinIcon", {-50, 0}, {44, 44}, gold, SpriteShape::circle);
  // Fixed text: the sum itself is paid elsewhere, so a different prize means changing this label
  // as well.
  eng::ui::label(prize, "Reward", {.at = {-130, 0}, .size = {110, 60}}, "+100",
                 {.size = label_size, .color = white, .bold = true});
  prize.set_active(false);
  o.scoring.CoinSystemOnParty = &prize;
  o.next = &make_button(canvas, "ContinueButton", {.at = {0, -80}, .size = {300, 90}}, go_green,
                        "继续", heading_size);
  o.next->node().set_active(false);
  o.scoring.GetReward =
      &make_reward_button(canvas, service, {.at = {330, -80}, .size = {300, 90}}).node();
  o.scoring.ContinueButton = &o.next->node();
  return o;
}

// ---- menus ------------------------------------------------------------------------------

// A framed panel with a heading, centred `at`.
Node& make_panel(Node& canvas, const char* name, Vec2 at, Vec2 size, std::string heading) {
  Node& p = eng::ui::box(canvas, name, at, size);
  eng::ui::image(p, panel, SpriteShape::rounded_rect);
  eng::ui::label(p, "Heading", {.anchor = {0.5f, 1}, .at = {0, -34}, .size = {size.x - 40, 50}},
                 std::move(heading), {.size = label_size, .color = ink, .bold = true});
  return p;
}

// A picture with "<" and ">" beside it; returns the picture's node.
struct Chooser {
  Node* image;
  eng::Button* previous;
  eng::Button* next;
};
Chooser make_chooser(Node& panel, const char* image_name, Vec2 at, Vec2 size,
                     const std::string& previous_name, const std::string& next_name) {
  Node& image = eng::ui::box(panel, image_name, at, size);
  picture(image, white);
  // Leaves a gap of 13 beside the picture whatever its width: at 200 wide the arrow's centre is
  // 145 from the middle and its near edge 113, against the picture's edge at 100.
  const float off = size.x / 2 + 45;
  eng::Button& prev =
      make_button(panel, previous_name, {.at = {at.x - off, at.y}, .size = {64, 84}}, arrow_yellow,
                  "<", heading_size);
  eng::Button& next = make_button(panel, next_name, {.at = {at.x + off, at.y}, .size = {64, 84}},
                                  arrow_yellow, ">", heading_size);
  return {&image, &prev, &next};
}

// The lock drawn over a portrait while its character is not owned.
Node& make_lock(Node& over, const char* name, Vec2 size) {
  // A child of the portrait and as large as it, so the veil covers the character completely. It
  // starts hidden, for a character that is owned.
  Node& lock = eng::ui::box(over, name, {0, 0}, size);
  eng::ui::image(lock, lock_veil, SpriteShape::rounded_rect);
  eng::ui::shape(lock, "Shackle", {0, 30}, {50, 44}, {0.8f, 0.8f, 0.85f, 1},
                 SpriteShape::rounded_rect);
  eng::ui::shape(lock, "Case", {0, 0}, {76, 56}, gold, SpriteShape::rounded_rect);
  eng::ui::label(lock, "Text", {.at = {0, -56}, .size = {size.x, 40}}, "未拥有",
                 {.size = small_size, .color = white, .bold = true});
  lock.set_active(false);
  return lock;
}

using Op = void (Global::*)();
// A button waiting for its action. Menus build their buttons before the Global exists, so the
// pairs are collected here and connected in finish_menu.
struct Bound {
  eng::Button* button;
  Op op;
};

// A character's panel: heading, portrait with arrows, and the lock.
Node& make_character_panel(Node& canvas, const char* name, Vec2 at, const char* heading,
                           bool player_two, Global::Def& def, std::vector<Bound>& ops) {
  // Fills the definition's fields for one player and leaves the other's untouched. The one-player
  // menu has no second panel, so PlayerTwoImage and PadLockP2 stay unset there.
  Node& p = make_panel(canvas, name, at, {340, 400}, heading);
  Chooser c = make_chooser(p, player_two ? "PlayerTwoImage" : "PlayerOneImage", {0, 20}, {200, 200},
                           player_two ? "PreviousPlayerTwoChar" : "PreviousPlayerOneChar",
                           player_two ? "NextPlayerTwoChar" : "NextPlayerOneChar");
  Node& lock = make_lock(*c.image, player_two ? "PadLockP2" : "PadLock", {200, 200});
  (player_two ? def.PlayerTwoImage : def.PlayerOneImage) = c.image;
  (player_two ? def.PadLockP2 : def.PadLock) = &lock;
  ops.push_back(
      {c.previous, player_two ? &Global::PreviousPlayerTwoChar : &Global::PreviousPlayerOneChar});
  ops.push_back({c.next, player_two ? &Global::NextPlayerTwoChar : &Global::NextPlayerOneChar});
  return p;
}

// The buy button: child 0 "Price" carries the price and its text.
eng::Button& make_buy_button(Node& panel) {
  Node& b = eng::ui::box(panel, "BuyAndPriceButton",
                         {.anchor = {0.5f, 0}, .at = {0, 50}, .size = {240, 70}});
  eng::ui::image(b, buy_blue, SpriteShape::rounded_rect, true);
  auto& button = b.add<eng::Button>();
  // Created before the icon and the label because it has to be child 0.
  Node& price = eng::ui::box(b, "Price", {42, 0}, {90, 60});
  eng::ui::text(price, "0", {.size = label_size, .color = white, .bold = true});
  price.add<PriceHandler>();
  eng::ui::shape(b, "CoinIcon", {-10, 0}, {30, 30}, gold, SpriteShape::circle);
  eng::ui::label(b, "Label", {.at = {-70, 0}, .size = {90, 60}}, "购买",
                 {.size = label_size, .color = white, .bold = true});
  b.set_active(false);
  return button;
}

// The start button's refusal: a banner that flashes in and fades out.
Node& make_cant_play(Node& canvas) {
  Node& banner = eng::ui::box(canvas, "CantPlay", {.at = {0, 0}, .size = {620, 110}});
  // Light, so the dark words read over it at the faint opacity it flashes to.
  picture(banner, {1, 0.35f, 0.32f, 0});
  // The picture has to fill the whole 620 × 110 banner, which keeping its proportions could
  // prevent.
  banner.get<eng::ImageView>()->def.preserve_aspect = false;
  // Words and picture both start at alpha 0, so the banner is there from the start without being
  // seen. Its picture takes no pointer and does not block the panels underneath.
  eng::ui::label(banner, "Text", {.size = {600, 100}}, "请先解锁角色",
                 {.size = heading_size, .color = {0.45f, 0.04f, 0.06f, 0}, .bold = true});
  banner.add<CantPlayBehav>();
  return banner;
}

// What every menu has: camera with the bridge, title, back, coins, video.
struct MenuFrame {
  Node* cam;
  Node* canvas;
  hub::Service* service;
  Global::Def def;
  std::vector<Bound> ops;
};

MenuFrame make_menu_frame(World& w, const char* title) {
  make_music(w);
  MenuFrame f;
  f.cam = &make_camera(w, menu_sky, 5);
  f.service = f.cam->get<hub::Service>();
  f.canvas = &make_canvas(w);
  eng::ui::label(*f.canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -70}, .size = {760, 110}},
                 title, {.size = title_size, .color = ink, .bold = true});
  eng::Button& back = make_button(
      *f.canvas, "Back", {.anchor = {0, 1}, .at = {30, -30}, .size = {150, 70}, .pivot = {0, 1}},
      back_grey, "返回");
  // Can be connected right away, since the service came with the camera; buttons that act on
  // Global have to wait in `ops`.
  eng::ui::on_click(back, *f.service, &hub::Service::GameExit);
  Node& coins = make_coin_panel(
      *f.canvas, {.anchor = {1, 1}, .at = {-30, -30}, .size = {220, 70}, .pivot = {1, 1}});
  // Two references into one panel: the text child shows the balance, and the panel itself is what
  // flashes when a purchase is refused.
  f.def.CoinNumber = coins.find("CoinText");
  f.def.CantBuy = &coins;
  f.def.GetReward =
      &make_reward_button(*f.canvas, *f.service,
                          {.anchor = {1, 0}, .at = {-30, 30}, .size = {280, 80}, .pivot = {1, 0}})
           .node();
  const MenuPictures& pics = menu_pictures();
  f.def.OurChar = pics.portraits;
  f.def.OurScene = pics.stages;
  // The counts come from the lists themselves, so adding a portrait or a stage picture needs no
  // second change here.
  f.def.OurPlayerNumber = int32_t(pics.portraits.size());
  f.def.OurSceneNumber = int32_t(pics.stages.size());
  // Titles keep the order of stage_looks(), the list that a layout's set number indexes.
  for (const StageLook& look : stage_looks()) f.def.SceneTitles.push_back(look.title);
  return f;
}

void finish_menu(MenuFrame& f) {
  // Moves the definition out of the frame, so whatever a builder writes to `f.def` after this call
  // is lost. This must therefore be the builder's last step.
  Ref<Global> global = &f.cam->add<Global>(std::move(f.def));
  for (auto [button, op] : f.ops) eng::ui::on_click(*button, *global, op);
}

// Two fighters standing on a strip of meadow, for the title.
void make_title_decor(World& w) {
  const StageLook& look = stage_looks()[0];
  make_backdrop(w, look, -4.1f);
  // Centred at −4.6 and 1 m high, the strip has its top at −4.1, where the soles are. It is not
  // solid, and the title installs no physics: these fighters are pictures.
  make_ground_piece(w, "Ground", {{0, -4.6f}, {40, 1}}, look, true, false);
  const FighterSprites looks = fighter_sprites();
  for (int k = 0; k < 2; ++k) {
    const float x = k ? 4.2f : -4.2f;
    // The parts hang from one node so that a single tween lifts the whole figure. As in a match,
    // player one stands on the right looking left, hence look 1 − k: k = 1 is on the right with
    // look 0.
    Node& f = w.create(k ? "TitleFighterOne" : "TitleFighterTwo");
    const float sole = -4.1f;
    sprite_node(w, "DownLeg", &f, {x, sole + body::shin_height / 2, 0},
                looks.DownLeg[size_t(1 - k)], 1);
    sprite_node(w, "UpLeg", &f, {x, sole + body::shin_height + body::thigh.y / 2, 0},
                looks.UpLeg[size_t(1 - k)], 1);
    const float hip = sole + body::shin_height + body::thigh.y;
    Node& torso =
        sprite_node(w, "Body", &f, {x, hip + body::torso.y / 2, 0}, looks.UpBody[size_t(1 - k)], 2);
    make_head_and_arms(w, torso, k ? -1.0f : 1.0f, looks.HeadBand[size_t(1 - k)]);
    // A little hop on the spot.
    eng::tween::move_local(f, {0, 0.35f, 0}, 0.45f,
                           {.ease = eng::Ease::out_quad,
                            .loops = -1,
                            .loop_mode = eng::LoopMode::yoyo,
                            .real_time = true,
                            .relative = true});
  }
}

}  // namespace

// ---- scenes -------------------------------------------------------------------------------

const std::vector<StageLayout>& stage_layouts() {
  // A row holds the stage's name, the index of its look in stage_looks(), and extra ground pieces
  // as centre, size and angle. The index does not follow the names: S2 is set 0, S3 set 1 and S1
  // set 2. An upright piece rests on the floor when its centre is half its height up: in S3-2, 0.6
  // for a height of 1.2. The table is built on first use and lives on, so pointers into it stay
  // valid.
  static const std::vector<StageLayout> all = {
      {"S2-1", 0, {}},
      {"S2-2", 0, {{{0, 0.2f}, {4, 0.4f}}}},
      {"S3-1", 1, {}},
      {"S3-2", 1, {{{-11, 0.6f}, {6, 1.2f}}, {{11, 0.6f}, {6, 1.2f}}}},
      {"S3-3", 1, {{{-11.5f, 0.5f}, {10, 1}, -8}, {{11.5f, 0.5f}, {10, 1}, 8}}},
      {"S1-1", 2, {}},
      {"S1-2", 2, {{{0, 0.4f}, {3, 0.8f}}}},
  };
  return all;
}

std::vector<std::string> stage_names() {
  std::vector<std::string> out;
  for (const StageLayout& l : stage_layouts()) out.push_back(l.name);
  return out;
}

void build_main_menu(World& w) {
  MenuFrame f = make_menu_frame(w, "跳跃对决");
  make_title_decor(w);
  eng::ui::label(*f.canvas, "Subtitle", {.anchor = {0.5f, 1}, .at = {0, -150}, .size = {700, 50}},
                 "踢倒对手，先赢五局者胜", {.size = label_size, .color = ink});
  f.ops.push_back({&make_button(*f.canvas, "OnePlayerButton", {.at = {0, 30}, .size = {380, 100}},
                                go_green, "单人模式", heading_size),
                   &Global::OnePlayerMode});
  f.ops.push_back({&make_button(*f.canvas, "TwoPlayerButton", {.at = {0, -100}, .size = {380, 100}},
                                buy_blue, "双人模式", heading_size),
                   &Global::TwoPlayerMode});
  // Relies on the one-player button having been added first; putting another action before it
  // would move the effect to that button.
  f.ops.front().button->node().add<effects::ButtonEffect>();
  finish_menu(f);
}

void build_mode_menu(World& w, int mode) {
  const bool alone = mode == 1;
  MenuFrame f = make_menu_frame(w, alone ? "单人模式" : "双人模式");
  Node& canvas = *f.canvas;
  // With one player the stage panel moves left to make room: it spans −500 to −60 and the
  // character panel 130 to 470. With two it stays in the middle, −220 to 220, between character
  // panels that reach out to 600, inside the 640 of half the layout.
  const Vec2 stage_at = alone ? Vec2{-280, 10} : Vec2{0, 10};
  Node& stage = make_panel(canvas, "StagePanel", stage_at, {440, 380}, "选择场景");
  Chooser c = make_chooser(stage, "SceneImage", {0, 10}, {288, 162}, "PreviousScene", "NextScene");
  // The box is 16:9, and the stage picture is stretched to fill it.
  c.image->get<eng::ImageView>()->def.preserve_aspect = false;
  f.def.SceneImage = c.image;
  f.def.SceneTitle =
      &eng::ui::label(stage, "SceneTitle", {.anchor = {0.5f, 0}, .at = {0, 50}, .size = {400, 50}},
                      "", {.size = label_size, .color = ink, .bold = true});
  f.ops.push_back({c.previous, &Global::PreviousScene});
  f.ops.push_back({c.next, &Global::NextScene});

  if (alone) {
    Node& p =
        make_character_panel(canvas, "PlayerOnePanel", {300, 10}, "你的角色", false, f.def, f.ops);
    // Buying is offered in the one-player menu alone; with two players BuyAndPriceButton stays
    // unset in the definition.
    eng::Button& buy = make_buy_button(p);
    f.def.BuyAndPriceButton = &buy.node();
    f.ops.push_back({&buy, &Global::Buy});
  } else {
    make_character_panel(canvas, "PlayerTwoPanel", {-430, 10}, "玩家2", true, f.def, f.ops);
    make_character_panel(canvas, "PlayerOnePanel", {430, 10}, "玩家1", false, f.def, f.ops);
  }
  eng::Button& start =
      make_button(canvas, "StartGame",
                  {.anchor = {0.5f, 0}, .at = {0, 40}, .size = {340, 100}, .pivot = {0.5f, 0}},
                  go_green, "开始游戏", heading_size);
  start.node().add<effects::ButtonEffect>();
  f.ops.push_back({&start, &Global::StartGameButton});
  // Made after the panels and the start button so that the refusal shows on top of them.
  f.def.CantPlay = &make_cant_play(canvas);
  finish_menu(f);
}

void build_stage(World& w, std::string_view name, const StageSetup& setup) {
  const StageLayout* layout = nullptr;
  for (const StageLayout& l : stage_layouts())
    if (name == l.name) layout = &l;
  // An unknown name leaves the world empty: it is logged, and nothing has been created yet, not
  // even a camera.
  if (!layout) {
    w.log().error("jump duel: no stage called '{}'", name);
    return;
  }
  // Comes before the ground and the fighters, whose shapes, bodies and hinges need the physics to
  // be there.
  eng::Physics2D::install(w);
  const StageLook& look = stage_looks()[size_t(layout->set)];
  eng::Store& store = eng::store(w);
  // A store without a mode counts as one player. The value read here fixes the overlay's wording
  // for the life of the stage.
  const int mode = store.get_int(keys::mode, 1);

  // The camera first: the components that look for it find it at once.
  Node& cam = make_camera(w, look.sky_bottom, camera_size);
  cam.set_position({0, camera_height, -10});
  hub::Service& service = *cam.get<hub::Service>();
  // Hidden before its parts are added: Win speaks when it first shows.
  Node& party = w.create("WinEffect", &cam);
  party.set_active(false);
  party.add<Win>();
  party.add<Confetti>();

  make_backdrop(w, look);
  // A height of 2 centred at −1 puts the top of the floor at y = 0, the height at which both
  // fighters get their soles.
  make_ground_piece(w, "Ground", {{0, -1}, {floor_width, 2}}, look, true);
  for (size_t k = 0; k < layout->pieces.size(); ++k)
    make_ground_piece(w, "Ground" + std::to_string(k + 2), layout->pieces[k], look, false);
  for (float side : {-1.0f, 1.0f}) {
    Node& wall = w.create(side < 0 ? "WallLeft" : "WallRight");
    // Centres at ±16.5 with a width of 1 bring the inner faces flush with the ends of the floor.
    // The walls run from 2 m below the ground to 38 m above it, too high to hop over.
    wall.set_position({side * (floor_width / 2 + 0.5f), wall_height / 2 - 2, 0});
    wall.add<eng::Shape2D>(
        eng::Shape2D::Def{.size = {1, wall_height}, .friction = ground_friction});
    wall.add<eng::SpriteView>(eng::SpriteView::Def{
        .sprite = shape_sprite("Wall", SpriteShape::rect, {1, wall_height}, look.ground_stripe),
        .order = 0});
  }

  const FighterSprites looks = fighter_sprites();
  Fighter one = make_fighter(w, true, 0, looks, setup.ai_player_one);
  Fighter two = make_fighter(w, false, 0, looks, false);
  Node& centre = w.create("FightCentre");
  // Follows the two torsos, since the fighters' roots do not move with the physics.
  centre.add<FightCentre>().bodies = {one.body, two.body};

  // Needs the finished fighters, because the pads keep a pointer to their controllers.
  StageOverlay o = make_stage_overlay(w, one, two, mode, service);
  auto& selection = cam.add<CharacaterSelection>();
  selection.UpBody = looks.UpBody;
  selection.UpLeg = looks.UpLeg;
  selection.DownLeg = looks.DownLeg;
  selection.HeadBand = looks.HeadBand;
  // From here on `o.global` is moved from, but the button pointers in `o` are still good. The
  // buttons are connected after this line because they call into this Global.
  Ref<Global> global = &cam.add<Global>(std::move(o.global));
  eng::ui::on_click(*o.menu, *global, &Global::MainMenuButton);
  eng::ui::on_click(*o.next, *global, [](Global& g) {
    // The mode is read from the store at the moment of the click. Either call leads back to that
    // mode's menu, where the scores start again at 0.
    if (eng::store(g.world()).get_int(keys::mode, 1) == 2)
      g.TwoPlayerMode();
    else
      g.OnePlayerMode();
  });
  cam.add<ScoringSystem>(std::move(o.scoring));
  auto& slow = cam.add<SlowTimeHandler>();
  slow.MinTimeScaleToReach = slow_motion_scale;
  slow.SlowmotionTime = slow_motion_hold;
  // Last, so the middle of the fight has moved before the camera follows it.
  auto& follow = cam.add<CameraFollow>();
  follow.FollowedObject = &centre;
  follow.FollowSmoothness = follow_smoothness;
  // The same size the camera was created with, so the view does not jump when the following
  // starts.
  follow.CameraSize = camera_size;
}

void register_game(World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(JYMainMenu, build_main_menu);
  scenes.add(OnePlayerModeMenu, [](World& w) { build_mode_menu(w, 1); });
  scenes.add(TwoPlayerModeMenu, [](World& w) { build_mode_menu(w, 2); });
  // The builder runs later, when the scene is loaded, so it keeps its own copy of the name; a
  // reference would point into a list that is gone by then. Stages loaded this way use the default
  // StageSetup.
  for (const std::string& name : stage_names())
    scenes.add(name, [name](World& w) { build_stage(w, name); });
  // The unlock video (reason 3) unlocks the character when it is asked for,
  // so the bridge has nothing to grant for it.
}

}  // namespace jump
