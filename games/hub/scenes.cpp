#include "games/hub/scenes.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/ui/build.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/hub.h"
#include "games/hub/icons.h"
#include "games/hub/music.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"

namespace hub {

namespace {

using eng::Color;
using eng::Node;
using eng::Vec2;
using eng::World;

// ---- tuning -----------------------------------------------------------------

constexpr Vec2 reference{1280, 720};  // layout pixels of the hub canvases
constexpr const char* menu_tune = "tune_hub";
constexpr float menu_volume = 1;

constexpr Color background_1{0.16f, 0.22f, 0.38f, 1};
constexpr Color background_2{0.32f, 0.18f, 0.30f, 1};
constexpr Color panel{0, 0, 0, 0.3f};
constexpr Color button_face{0.98f, 0.78f, 0.26f, 1};
constexpr Color button_face_2{0.45f, 0.85f, 0.75f, 1};
constexpr Color label_ink{0.12f, 0.1f, 0.16f, 1};
constexpr Color light_ink{1, 1, 1, 1};
constexpr Color lock_veil{0.07f, 0.07f, 0.11f, 0.82f};
constexpr Color coin_gold{1, 0.85f, 0.2f, 1};
constexpr Color sound_on_green{0.3f, 0.8f, 0.4f, 1};
constexpr Color sound_off_grey{0.55f, 0.55f, 0.6f, 1};
constexpr Color video_red{0.9f, 0.3f, 0.3f, 1};
constexpr Color bar_back{0, 0, 0, 0.35f};
constexpr Color bar_fill{1, 0.8f, 0.2f, 1};
// Big soft rings behind the hub, drawn faintly in white.
constexpr Color glow{1, 1, 1, 0.05f};

constexpr float title_size = 56;
constexpr float label_size = 34;
constexpr float tile_label_size = 30;
constexpr float small_size = 26;
constexpr Vec2 game_button_size{300, 150};
constexpr Vec2 compact_button_size{300, 126};  // layout 2 stacks four rows
constexpr Vec2 corner_button_size{150, 64};
// A tile's badge: at its left, this share of its height, at most `badge_most`.
constexpr float badge_share = 0.7f, badge_most = 104, badge_margin = 16;
constexpr Vec2 bar_size{520, 26};
constexpr float launcher_badge = 84, launcher_badge_step = 112;

// The hub's games, one tile each; every one has its badge.
constexpr size_t game_count = size_t(badge_games);

// The seven games in button order: what the player reads.
constexpr std::array<const char*, game_count> game_labels = {
    "跳跃对决", "拍手对决", "尾巴大作战", "人群淘汰赛", "玩具竞技场", "雪球大战", "扔人大乱斗"};

// ---- builders -----------------------------------------------------------------

using eng::ui::Box;

Node& make_camera(World& w, Color clear) {
  Node& cam = main_camera(w, {.clear = clear});
  cam.set_position({0, 0, -10});
  return cam;
}

eng::Text& add_text(Node& parent, const char* name, Box b, std::string text, float size,
                    Color ink) {
  return eng::ui::label(parent, name, b, std::move(text),
                        {.size = size, .color = ink, .bold = true});
}

// Faint rings behind a whole screen, so it is not a flat colour.
void backdrop(Node& canvas) {
  Node& back = eng::ui::fill(canvas, "Backdrop");
  back.set_decor(true);
  const std::array<std::array<float, 3>, 4> rings = {
      {{-520, 250, 520}, {560, -260, 640}, {430, 330, 260}, {-470, -330, 300}}};
  int n = 0;
  for (const auto& [x, y, d] : rings)
    eng::ui::shape(back, "Ring" + std::to_string(++n), {x, y}, Vec2(d), glow,
                   eng::SpriteShape::circle);
}

// A rounded face with a bold label that shrinks under the pointer.
eng::Button& make_button(Node& parent, const char* name, Box b, Color face, std::string label,
                         float size, Color ink) {
  eng::Button& button = eng::ui::button(parent, name, b, std::move(label),
                                        {.face = face,
                                         .ink = ink,
                                         .text_size = size,
                                         .bold = true,
                                         .shape = eng::SpriteShape::rounded_rect});
  button.node().add<ButtonKongzhi>();
  return button;
}

// A face of the sound switch (`face`, a child of it): its colour, its
// label a little right of centre and a speaker before it, struck out when off.
void sound_face(Node& face, Color color, std::string label, bool off) {
  eng::ui::image(face, color, eng::SpriteShape::rounded_rect);
  add_text(face, "Text", {.size = corner_button_size, .pivot = {0.42f, 0.5f}}, std::move(label),
           small_size, light_ink);
  Node& speaker = eng::ui::box(face, "Speaker", {-50, 0}, {26, 26});
  speaker.set_decor(true);
  eng::ui::shape(speaker, "Box", {-6, 0}, {9, 11}, light_ink, eng::SpriteShape::rect);
  eng::ui::shape(speaker, "Cone", {3, 0}, {20, 14}, light_ink, eng::SpriteShape::triangle, 90);
  if (off)
    eng::ui::shape(speaker, "Slash", {0, 0}, {5, 32}, {0.85f, 0.2f, 0.2f, 1},
                   eng::SpriteShape::rounded_rect, 40);
}

// The menu music: one player across the hub and the games that keep it.
eng::Ref<eng::AudioSource> make_music(World& w) {
  w.create("BGMusic").add<BGMusic>(KeepAliveMusic::Def{.clip = menu_tune, .volume = menu_volume});
  BGMusic* live = BGMusic::live(w);
  return live ? live->source() : nullptr;
}

// What both layouts share: camera with the bridge, music, coin display,
// sound switch and video button. Returns the canvas.
struct HubParts {
  Node* canvas;
  eng::Text* coins;
};

HubParts make_hub_frame(World& w, Color clear, const char* title) {
  make_camera(w, clear);
  eng::Ref<eng::AudioSource> music = make_music(w);

  Node& canvas = eng::ui::canvas(w, reference);
  backdrop(canvas);
  add_text(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -70}, .size = {700, 90}}, title,
           title_size, light_ink);

  Node& coin_panel =
      eng::ui::box(canvas, "CoinPanel",
                   {.anchor = {1, 1}, .at = {-30, -30}, .size = {230, 70}, .pivot = {1, 1}});
  coin_panel.add<eng::ImageView>(eng::ImageView::Def{
      .sprite = eng::ui::sprite(eng::SpriteShape::rounded_rect), .color = panel});
  add_text(coin_panel, "CoinLabel", {.anchor = {0, 0.5f}, .at = {50, 0}, .size = {80, 60}}, "金币",
           small_size, coin_gold);
  // A balance of many digits is drawn smaller rather than past the panel.
  eng::Text& coins = eng::ui::label(
      coin_panel, "CoinText", {.anchor = {1, 0.5f}, .at = {-70, 0}, .size = {120, 60}}, "",
      {.size = label_size, .color = light_ink, .bold = true, .min_size = 12});

  // The sound switch: one button, two faces.
  Node& sound = eng::ui::box(
      canvas, "SoundBtn",
      {.anchor = {0, 1}, .at = {30, -30}, .size = corner_button_size, .pivot = {0, 1}});
  sound.add<eng::ImageView>(eng::ImageView::Def{.color = {0, 0, 0, 0}});
  auto& sound_button = sound.add<eng::Button>();
  Node& on = eng::ui::box(sound, "SoundOn", {.size = corner_button_size});
  sound_face(on, sound_on_green, "音效开", false);
  Node& off = eng::ui::box(sound, "SoundOff", {.size = corner_button_size});
  sound_face(off, sound_off_grey, "音效关", true);
  auto& console = sound.add<SoundBtnConsole>(
      SoundBtnConsole::Def{.soundOn = &on, .soundOff = &off, .audioSource = music});
  eng::ui::on_click(sound_button, console, &SoundBtnConsole::OnBtn);

  eng::Button& video = make_button(
      canvas, "VideoReward", {.anchor = {0, 0}, .at = {30, 30}, .size = {260, 70}, .pivot = {0, 0}},
      video_red, "看视频领奖励", small_size, light_ink);
  // A play mark before the label.
  Node& play = eng::ui::shape(video.node(), "Play", {-106, 0}, {22, 24}, light_ink,
                              eng::SpriteShape::triangle, -90);
  play.set_decor(true);
  auto& reward = video.node().add<VideoRewardScripts>();
  eng::ui::on_click(video, reward, &VideoRewardScripts::rewardBtnClick);
  return {&canvas, &coins};
}

// Where a tile of `size` draws its badge: the badge's size, its centre and
// the share of the tile's width it takes with its margins.
struct BadgeSlot {
  float size;
  Vec2 centre;
  float share;
};
BadgeSlot badge_slot(Vec2 size) {
  const float badge = std::min(size.y * badge_share, badge_most);
  return {badge, {-size.x / 2 + badge_margin + badge / 2, 0}, (2 * badge_margin + badge) / size.x};
}

// A game's tile: its soft shadow, then the button (`Game<n>`) with the
// game's badge at its left and its label beside it.
eng::Button& make_tile(Node& games, int n, Vec2 at, Vec2 size, Color face) {
  const std::string name = "Game" + std::to_string(n);
  soft_shadow(games, name + "Shadow", at, size);
  eng::Button& tile = make_button(games, name.c_str(), {.at = at, .size = size}, face,
                                  game_labels[size_t(n - 1)], tile_label_size, label_ink);
  const BadgeSlot badge = badge_slot(size);
  game_badge(tile.node(), n, badge.centre, badge.size);
  // The label fills what the badge leaves, shrinking to fit a long name.
  if (Node* label = tile.node().find("Text")) {
    label->get<eng::RectLayout>()->def.anchor_min = {badge.share, 0};
    label->get<eng::Text>()->def.min_size = small_size * 0.75f;
  }
  return tile;
}

// The seven game tiles of `size` at `spots` (layout pixels from the canvas
// centre), the lock over the fifth, and the hub component that drives them.
void make_games(World& w, HubParts parts, const std::array<Vec2, game_count>& spots, Color face,
                Vec2 size = game_button_size) {
  Node& games = eng::ui::box(*parts.canvas, "Games", {.size = reference});
  std::array<eng::Button*, game_count> buttons{};
  for (size_t i = 0; i < buttons.size(); ++i)
    buttons[i] = &make_tile(games, int(i + 1), spots[i], size, face);
  // Over game 5, catching its taps as the button would: a locked game asks
  // for the rating through the same operation. Dark, with a padlock over
  // the game's badge and the way to open it under its name.
  const BadgeSlot badge = badge_slot(size);
  Node& lock = eng::ui::box(buttons[4]->node(), "Game5Lock", {.size = size});
  lock.add<eng::ImageView>(
      eng::ImageView::Def{.sprite = eng::ui::sprite(eng::SpriteShape::rounded_rect),
                          .color = lock_veil,
                          .pointer_target = false});
  eng::Text& hint = add_text(lock, "Text",
                             {.anchor = {(1 + badge.share) / 2, 0.5f},
                              .at = {0, -40},
                              .size = {size.x * (1 - badge.share), 40}},
                             "评价后解锁", small_size * 0.85f, coin_gold);
  hint.def.min_size = small_size * 0.6f;
  lock_badge(lock, badge.centre, badge.size);

  auto& hub = parts.canvas->add<Tarnwickscript>(
      Tarnwickscript::Def{.CoinShowText = parts.coins, .Game5Lock = &lock});
  using Op = void (Tarnwickscript::*)();
  const std::array<Op, game_count> ops = {&Tarnwickscript::OnGame1, &Tarnwickscript::OnGame2,
                                          &Tarnwickscript::OnGame3, &Tarnwickscript::OnGame4,
                                          &Tarnwickscript::OnGame5, &Tarnwickscript::OnGame6,
                                          &Tarnwickscript::OnGame7};
  for (size_t i = 0; i < buttons.size(); ++i) eng::ui::on_click(*buttons[i], hub, ops[i]);
}

// The launcher: the title under a row of every game's badge that bobs in
// turn, and a bar that fills over its wait.
void build_launcher(World& w) {
  make_camera(w, background_1).add<LoadingUIType>();
  Node& canvas = eng::ui::canvas(w, reference);
  backdrop(canvas);
  Node& row = eng::ui::box(canvas, "Badges", {0, 170}, {launcher_badge_step * badge_games, 120});
  row.set_decor(true);
  for (int n = 1; n <= badge_games; ++n)
    game_badge(row, n, {launcher_badge_step * (float(n) - (badge_games + 1) / 2.0f), 0},
               launcher_badge);
  add_text(canvas, "Title", {.at = {0, 40}, .size = {900, 100}}, "七合一游戏厅", title_size * 1.3f,
           light_ink);
  add_text(canvas, "Loading", {.at = {0, -60}, .size = {600, 60}}, "加载中……", label_size,
           light_ink);
  Node& bar = eng::ui::box(canvas, "Bar", {0, -130}, bar_size);
  bar.set_decor(true);
  eng::ui::image(bar, bar_back, eng::SpriteShape::rounded_rect);
  Node& fill = eng::ui::box(bar, "Fill", {0, 0}, bar_size - Vec2(8));
  auto& fill_image = fill.add<eng::ImageView>(
      eng::ImageView::Def{.sprite = eng::ui::sprite(eng::SpriteShape::rounded_rect),
                          .color = bar_fill,
                          .fill = eng::FillMethod::horizontal,
                          .fill_amount = 0,
                          .pointer_target = false});
  canvas.add<LoadingShow>(LoadingShow::Def{.bar = &fill_image, .badges = &row});
}

// Layout 1: two rows of three, the seventh centred below.
void build_game_start_1(World& w) {
  HubParts parts = make_hub_frame(w, background_1, "七合一游戏厅");
  make_games(w, parts,
             {Vec2{-340, 150}, Vec2{0, 150}, Vec2{340, 150}, Vec2{-340, -25}, Vec2{0, -25},
              Vec2{340, -25}, Vec2{0, -200}},
             button_face);
}

// Layout 2: three rows of two, the seventh centred below, in other colours.
void build_game_start_2(World& w) {
  HubParts parts = make_hub_frame(w, background_2, "七合一游戏厅");
  make_games(w, parts,
             {Vec2{-170, 175}, Vec2{170, 175}, Vec2{-170, 35}, Vec2{170, 35}, Vec2{-170, -105},
              Vec2{170, -105}, Vec2{0, -245}},
             button_face_2, compact_button_size);
}

}  // namespace

void register_game(eng::World& w) {
  auto& scenes = w.get<eng::Scenes>();
  scenes.add(scene::Launcher, build_launcher);
  scenes.add(scene::GameStart1, build_game_start_1);
  scenes.add(scene::GameStart2, build_game_start_2);
}

}  // namespace hub
