#include "games/hub/scenes.h"

#include <array>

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
constexpr Color panel{1, 1, 1, 0.12f};
constexpr Color button_face{0.98f, 0.78f, 0.26f, 1};
constexpr Color button_face_2{0.45f, 0.85f, 0.75f, 1};
constexpr Color label_ink{0.12f, 0.1f, 0.16f, 1};
constexpr Color light_ink{1, 1, 1, 1};
constexpr Color lock_veil{0.05f, 0.05f, 0.08f, 0.72f};
constexpr Color coin_gold{1, 0.85f, 0.2f, 1};
constexpr Color sound_on_green{0.3f, 0.8f, 0.4f, 1};
constexpr Color sound_off_grey{0.55f, 0.55f, 0.6f, 1};
constexpr Color video_red{0.9f, 0.3f, 0.3f, 1};

constexpr float title_size = 56;
constexpr float label_size = 34;
constexpr float small_size = 26;
constexpr Vec2 game_button_size{300, 150};
constexpr Vec2 compact_button_size{300, 126};  // layout 2 stacks four rows
constexpr Vec2 corner_button_size{150, 64};

// The seven games in button order: what the player reads.
constexpr std::array<const char*, 7> game_labels = {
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
  return eng::ui::label(parent, name, b, std::move(text), {.size = size, .color = ink});
}

// A flat face with a plain label that shrinks under the pointer.
eng::Button& make_button(Node& parent, const char* name, Box b, Color face, std::string label,
                         float size, Color ink) {
  eng::Button& button = eng::ui::button(parent, name, b, std::move(label),
                                        {.face = face,
                                         .ink = ink,
                                         .text_size = size,
                                         .bold = false,
                                         .shape = eng::SpriteShape::rect});
  button.node().add<ButtonKongzhi>();
  return button;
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
  add_text(canvas, "Title", {.anchor = {0.5f, 1}, .at = {0, -70}, .size = {700, 90}}, title,
           title_size, light_ink);

  Node& coin_panel =
      eng::ui::box(canvas, "CoinPanel",
                   {.anchor = {1, 1}, .at = {-30, -30}, .size = {230, 70}, .pivot = {1, 1}});
  coin_panel.add<eng::ImageView>(eng::ImageView::Def{.color = panel});
  add_text(coin_panel, "CoinLabel", {.anchor = {0, 0.5f}, .at = {50, 0}, .size = {80, 60}}, "金币",
           small_size, coin_gold);
  // A balance of many digits is drawn smaller rather than past the panel.
  eng::Text& coins = eng::ui::label(coin_panel, "CoinText",
                                    {.anchor = {1, 0.5f}, .at = {-70, 0}, .size = {120, 60}}, "",
                                    {.size = label_size, .color = light_ink, .min_size = 12});

  // The sound switch: one button, two faces.
  Node& sound = eng::ui::box(
      canvas, "SoundBtn",
      {.anchor = {0, 1}, .at = {30, -30}, .size = corner_button_size, .pivot = {0, 1}});
  sound.add<eng::ImageView>(eng::ImageView::Def{.color = {0, 0, 0, 0}});
  auto& sound_button = sound.add<eng::Button>();
  Node& on = eng::ui::box(sound, "SoundOn", {.size = corner_button_size});
  on.add<eng::ImageView>(eng::ImageView::Def{.color = sound_on_green, .pointer_target = false});
  add_text(on, "Text", {.size = corner_button_size}, "音效开", small_size, light_ink);
  Node& off = eng::ui::box(sound, "SoundOff", {.size = corner_button_size});
  off.add<eng::ImageView>(eng::ImageView::Def{.color = sound_off_grey, .pointer_target = false});
  add_text(off, "Text", {.size = corner_button_size}, "音效关", small_size, light_ink);
  auto& console = sound.add<SoundBtnConsole>(
      SoundBtnConsole::Def{.soundOn = &on, .soundOff = &off, .audioSource = music});
  eng::ui::on_click(sound_button, console, &SoundBtnConsole::OnBtn);

  eng::Button& video = make_button(
      canvas, "VideoReward", {.anchor = {0, 0}, .at = {30, 30}, .size = {260, 70}, .pivot = {0, 0}},
      video_red, "看视频领奖励", small_size, light_ink);
  auto& reward = video.node().add<VideoRewardScripts>();
  eng::ui::on_click(video, reward, &VideoRewardScripts::rewardBtnClick);
  return {&canvas, &coins};
}

// The seven game buttons of `size` at `spots` (layout pixels from the
// canvas centre), the lock veil over the fifth, and the hub component that
// drives them.
void make_games(World& w, HubParts parts, const std::array<Vec2, 7>& spots, Color face,
                Vec2 size = game_button_size) {
  Node& games = eng::ui::box(*parts.canvas, "Games", {.size = reference});
  std::array<eng::Button*, 7> buttons{};
  for (size_t i = 0; i < buttons.size(); ++i) {
    std::string name = "Game" + std::to_string(i + 1);
    buttons[i] = &make_button(games, name.c_str(), {.at = spots[i], .size = size}, face,
                              game_labels[i], label_size, label_ink);
  }
  // Over game 5, catching its taps as the button would: a locked game asks
  // for the rating through the same operation.
  Node& lock = eng::ui::box(buttons[4]->node(), "Game5Lock", {.size = size});
  lock.add<eng::ImageView>(eng::ImageView::Def{.color = lock_veil, .pointer_target = false});
  add_text(lock, "Text", {.anchor = {0.5f, 0.5f}, .at = {0, -40}, .size = {280, 50}}, "评价后解锁",
           small_size, light_ink);

  auto& hub = parts.canvas->add<Tarnwickscript>(
      Tarnwickscript::Def{.CoinShowText = parts.coins, .Game5Lock = &lock});
  using Op = void (Tarnwickscript::*)();
  const std::array<Op, 7> ops = {&Tarnwickscript::OnGame1, &Tarnwickscript::OnGame2,
                                 &Tarnwickscript::OnGame3, &Tarnwickscript::OnGame4,
                                 &Tarnwickscript::OnGame5, &Tarnwickscript::OnGame6,
                                 &Tarnwickscript::OnGame7};
  for (size_t i = 0; i < buttons.size(); ++i) eng::ui::on_click(*buttons[i], hub, ops[i]);
}

void build_launcher(World& w) {
  make_camera(w, background_1).add<LoadingUIType>();
  Node& canvas = eng::ui::canvas(w, reference);
  add_text(canvas, "Title", {.at = {0, 40}, .size = {900, 100}}, "七合一游戏厅", title_size,
           light_ink);
  add_text(canvas, "Loading", {.at = {0, -60}, .size = {600, 60}}, "加载中……", label_size,
           light_ink);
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
