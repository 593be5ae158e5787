/*
 * Runs the launcher's wait, the hub's menu and the controls that the games' menus share. The
 * launcher asks the host for a layout, waits, then reads the stored one to pick a hub scene. The
 * hub's start loads the record array into memory, and both the lock check made each frame and the
 * fifth button rely on that copy. Settings go through GlobalValue, while the lock node and the
 * live sound object are kept in world state, where code outside their components can reach them.
 */
#include "games/hub/hub.h"

#include <cmath>
#include <numbers>

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/host/protocol.h"
#include "engine/scene/keep_alive.h"
#include "engine/scene/scene.h"
#include "engine/ui/graphics.h"
#include "games/hub/global_value.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"

namespace hub {

namespace {
constexpr size_t game5_record = 6;
constexpr int game5_rating_reason = 2;
constexpr float pressed_scale = 0.9f;

void load(eng::World& w, const char* scene) {
  w.get<eng::Scenes>().load(scene);
}
}  // namespace

void LoadingUIType::on_start() {
  service = find_service(world());
  if (service) service->CallUIType();
  start_routine("open hub", [](LoadingUIType& self) -> eng::Routine {
    // The layout is read only after the wait, so a host answer that arrives meanwhile still
    // decides which hub opens.
    co_await eng::wait_game(wait_seconds);
    bool second = GlobalValue(self.world()).UITpyeAppear() == 2;
    const char* hub = second ? scene::GameStart2 : scene::GameStart1;
    self.world().log().debug("launcher opens {}", hub);
    load(self.world(), hub);
  }(*this));
}

void LoadingShow::on_start() {
  // The row is built with the scene, whole: each badge's rest is read once.
  if (eng::Node* row = badges.get())
    for (size_t i = 0; i < row->child_count(); ++i)
      rest_.push_back(row->child(i)->local_position().y);
}

void LoadingShow::on_frame(float dt) {
  elapsed_ += dt;
  if (eng::ImageView* fill = bar.get())
    fill->set_fill_amount(float(elapsed_ / LoadingUIType::wait_seconds));
  eng::Node* row = badges.get();
  if (!row) return;
  // Each badge hops once per round, a little after the one before it.
  const double round = hop_seconds * double(rest_.size()) / 2;
  // An empty row makes the round 0, but the loop then has no pass and fmod is never given that
  // zero.
  for (size_t i = 0; i < rest_.size(); ++i) {
    // The four added rounds keep the dividend positive while a late badge's turn is still ahead.
    // With seven badges a round is 3.15 s; at 1.35 s badge 2 gets 13.05 mod 3.15 = 0.45, the top
    // of its hop.
    const double t = std::fmod(elapsed_ - hop_seconds / 2 * double(i) + round * 4, round);
    const float up = t < hop_seconds ? float(std::sin(std::numbers::pi * t / hop_seconds)) : 0;
    eng::Node& badge = *row->child(i);
    eng::Vec3 p = badge.local_position();
    badge.set_local_position({p.x, rest_[i] + hop_height * up, p.z});
  }
}

void Tarnwickscript::on_start() {
  GlobalValue g(world());
  // Has to precede the first game5_locked(), which looks at the in-memory array and not at the
  // store.
  g.LoadTheRecordNumber();
  service = find_service(world());
  _Coin = g.Coin();
  if (CoinShowText) CoinShowText->set_text(std::to_string(_Coin));
  world().state<HubLock>().Game5Lock = Game5Lock;
}

bool Tarnwickscript::game5_locked() {
  GlobalValue g(world());
  return g.CommentAppear() == 1 && g.TheRecordNumber()[game5_record] == 0;
}

void Tarnwickscript::on_frame(float) {
  // Repeated each frame so that a rating granted while the hub is on screen hides the lock without
  // a reload.
  if (Game5Lock) Game5Lock->set_active(game5_locked());
}

void Tarnwickscript::OnGame1() {
  load(world(), scene::JYMainMenu);
}
void Tarnwickscript::OnGame2() {
  if (service)
    service->CallUIType();
  else
    eng::host(world()).call(eng::host_method::get_UI_Type);
  // The load does not wait for the host's answer to the layout question.
  load(world(), scene::QuillmothIntroStatic);
}
void Tarnwickscript::OnGame3() {
  load(world(), scene::MainMenu);
}
void Tarnwickscript::OnGame4() {
  load(world(), scene::LXZZ);
}
void Tarnwickscript::OnGame5() {
  if (!game5_locked()) {
    load(world(), scene::MNMainMenu);
  } else if (service) {
    service->CallComment(game5_rating_reason);
  } else {
    world().log().warn("game 5 is locked and the hub has no bridge to ask for a rating");
  }
}
void Tarnwickscript::OnGame6() {
  load(world(), scene::EnterName);
}
void Tarnwickscript::OnGame7() {
  load(world(), scene::WXGMainMenu);
}

void SoundBtnConsole::show(bool off) {
  if (soundOn) soundOn->set_active(!off);
  if (soundOff) soundOff->set_active(off);
  if (audioSource) audioSource->set_volume(off ? 0.0f : 1.0f);
}

void SoundBtnConsole::on_start() {
  show(GlobalValue(world()).AllSoundPlay());
}

void SoundBtnConsole::OnBtn() {
  GlobalValue g(world());
  bool off = !g.AllSoundPlay();
  g.set_AllSoundPlay(off);
  show(off);
}

void VideoRewardScripts::on_start() {
  service = find_service(world());
  node().set_active(GlobalValue(world()).VideoAppear() == 1);
}

void VideoRewardScripts::rewardBtnClick() {
  if (service) service->CallVideo(9);
}

void ButtonKongzhi::on_pointer_enter(eng::PointerEvent&) {
  // Both handlers set the scale outright, so a control using this must rest at scale 1.
  node().set_local_scale(eng::Vec3(pressed_scale));
}
void ButtonKongzhi::on_pointer_exit(eng::PointerEvent&) {
  node().set_local_scale(eng::Vec3(1));
}

namespace {
struct AudioManagerInstance {
  eng::Ref<CAudioManager> live;
};
}  // namespace

void CAudioManager::on_create() {
  eng::keep_single(*this, world().state<AudioManagerInstance>().live);
}

void lxzzBack::Back() {
  go_to_hub(world());
}

void back_to_throw_menu(eng::World& w) {
  // The sound object goes first: a load asked outside a frame happens at
  // once, and the menu's new sound object must not find the old one alive.
  if (eng::Node* audio = w.find("AudioManager")) audio->destroy();
  load(w, scene::WXGMainMenu);
}

void Back::OnBackBtnClick() {
  back_to_throw_menu(world());
}

}  // namespace hub
