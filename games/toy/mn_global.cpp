/*
 * Runs both scenes of the toy arena from one component that branches on the active scene when it
 * starts. The menu side keeps the choice, the unlock flags and the nickname in the store, and its
 * buttons change the store first and then redraw from it. The level side runs a one-second clock
 * that sorts the contestants by toys held and, at zero, gives the win to whoever stands last in
 * that sorted list. A single flag in the world-wide statics lets just one result through, and the
 * banner components show it with tweens.
 */
#include "games/toy/mn_global.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/arena/ranking.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/names.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/toy/contestants.h"
#include "games/toy/scenes.h"

namespace toy {

namespace {

using eng::Node;
namespace keys = hub::keys;

constexpr int32_t level_seconds = 90;
constexpr int menu_frame_rate = 60;
constexpr int video_reason = 99;  // the bridge unlocks the next toy for it
constexpr float banner_opacity = 0.5f;

eng::Text* text_of(Node* n) {
  if (!n) return nullptr;
  if (auto* t = n->get<eng::Text>()) return t;
  return n->get_in_children<eng::Text>(true);
}

void write(const eng::Ref<eng::Text>& label, std::string text) {
  if (eng::Text* t = label.get()) t->set_text(std::move(text));
}

void show(const eng::Ref<Node>& n, bool on) {
  if (Node* p = n.get()) p->set_active(on);
}

// Fades the picture on `n` (its ImageView) to `alpha`.
void fade_picture(Node& n, float alpha, float seconds, eng::TweenOptions opts = {}) {
  auto* image = n.get<eng::ImageView>();
  if (!image) return;
  eng::tween::fade(
      *image, [image] { return image->color(); }, [image](eng::Color c) { image->set_color(c); },
      alpha, seconds, std::move(opts));
}

}  // namespace

// Anything hung under the ring counts as a toy, so no other node may be put there: it would change
// the ranking.
int toy_count(const Node* root) {
  const Node* ring = root ? root->child(0) : nullptr;
  return ring ? int(ring->child_count()) : 0;
}

std::string display_name(const Node* root) {
  const Node* holder = root ? root->child(1) : nullptr;
  auto* name = holder ? holder->get<hub::NamePosition>() : nullptr;
  return name ? name->name : std::string();
}

// ---- MNGlobal -------------------------------------------------------------------

MNGlobalStatics& MNGlobal::statics(eng::World& w) {
  return w.state<MNGlobalStatics>();
}

MNGlobal* MNGlobal::find(eng::World& w) {
  Node* cam = w.find("Main Camera");
  return cam ? cam->get<MNGlobal>() : nullptr;
}

int MNGlobal::selected_toy() const {
  const int c = eng::store(world()).get_int(keys::CurrentChar, 1);
  return c >= 1 && c <= OurCharacterNumber ? c : 1;
}

// Toy 1 is answered before the store is read, so no flag 0 is needed. Toy 4, for example, is open
// when flag 3 holds 1.
bool MNGlobal::unlocked(int n) const {
  return n == 1 || eng::store(world()).get_int(keys::UnLockN(n - 1)) == 1;
}

void MNGlobal::on_start() {
  NumberOfMykilled = 0;
  world().time().target_frame_rate = menu_frame_rate;
  eng::Store& s = eng::store(world());
  auto* scenes = world().find_system<eng::Scenes>();
  if (scenes && scenes->active() == MNSampleScene) {
    write(CurrentLevel, fmt::format("第 {} 关", s.get_int(keys::CurrentLevel, 1)));
    // The statics outlive the scene, so the last level's finished state is still in them: both
    // must be set again before the clock starts, or end_level would refuse the new level's result.
    statics(world()).gameStart = true;
    statics(world()).timer = level_seconds;
    isOneGame = true;
    starttimer();
    // One settling for all the rings, after each step's trigger events.
    start_routine("settle contacts", [](MNGlobal& self) -> eng::Routine {
      // The controller comes in as a parameter, not a capture: the closure dies with this
      // statement, while the coroutine frame keeps the reference for as long as the loop runs.
      for (;;) {
        co_await eng::next_physics_step();
        RingBehaviour::settle_contacts(self.world());
      }
    }(*this));
    return;
  }
  show(GetVideotoReward, hub::GlobalValue(world()).VideoAppear() == 1);
  if (s.get_text(keys::MNName).empty()) s.set_text(keys::MNName, "迷你");
  write(currentName, s.get_text(keys::MNName));
  DDD();
  show_preview();
}

void MNGlobal::on_frame(float) {
  write(currentName, eng::store(world()).get_text(keys::MNName));
}

void MNGlobal::startgame() {
  const int c = selected_toy();
  if (unlocked(c)) {
    world().get<eng::Scenes>().load(MNSampleScene);
    return;
  }
  hub::Service* service = node().get<hub::Service>();
  if (!service) {
    world().log().warn("MNGlobal: no bridge on its camera; the locked toy stays locked");
    return;
  }
  if (hub::GlobalValue(world()).VideoAppear() == 1)
    service->CallVideo(video_reason);
  else
    service->CallShowToast("该玩具未解锁");
}

void MNGlobal::RightButtonPlus() {
  const int c = selected_toy();
  step_toy(c < OurCharacterNumber ? c + 1 : 1);
}

void MNGlobal::LeftButtonMinus() {
  const int c = selected_toy();
  step_toy(c > 1 ? c - 1 : OurCharacterNumber);
}

void MNGlobal::step_toy(int c) {
  // Stored first, because both calls below read the choice back through selected_toy.
  eng::store(world()).set_int(keys::CurrentChar, c);
  show_preview();
  DDD();
}

void MNGlobal::show_preview() {
  Node* preview = PLayerMainMenu.get();
  const int c = selected_toy();
  if (!preview || size_t(c) > OurCharacterSprites.size()) return;
  for (size_t i = 0; i < preview->child_count(); ++i) {
    Node* picture = preview->child(i)->child(0);
    if (auto* p = picture ? picture->get<ToyPicture>() : nullptr)
      p->set_sprite(OurCharacterSprites[size_t(c - 1)]);
  }
}

void MNGlobal::UnlockByVideo(eng::World& w) {
  eng::Store& s = eng::store(w);
  MNGlobal* toys = find(w);
  // The search starts after the last grant and passes flags already set: with 2 in CurrentUnlock
  // and flag 3 set, it stops at n = 4, which opens toy 5. With 8 toys the flags run from 1 to 7,
  // so n = 8 is turned away below.
  int n = s.get_int(hub::keys::CurrentUnlock) + 1;
  while (s.get_int(hub::keys::UnLockN(n)) != 0) ++n;
  if (toys && n > toys->OurCharacterNumber - 1) {
    w.log().debug("toy video: every toy is open already; nothing granted");
    return;
  }
  s.set_int(hub::keys::UnLockN(n), 1);
  s.set_int(hub::keys::CurrentUnlock, n);
  if (toys) toys->DDD();
}

void MNGlobal::DDD() {
  const int c = selected_toy();
  if (c == 1) {
    write(CurrentNum, "");
    write(CurrentRequire, "");
    show(lockImage, false);
    show(newImage, false);
    return;
  }
  if (size_t(c) > CurrentReNum.size()) {
    world().log().warn("MNGlobal: no knock-out count for toy {}", c);
    return;
  }
  eng::Store& s = eng::store(world());
  // Toy 4 needs 10 with this game's table: at 7 knock-outs the panel reads 7/ 10 under the lock,
  // and at 10 the branch below opens it by setting flag 3.
  const int32_t need = CurrentReNum[size_t(c - 1)];
  const int32_t made = s.get_int(keys::MyKilled, 0);
  write(CurrentNum, fmt::format("{}/ {}", made, need));
  if (s.get_int(keys::UnLockN(c - 1)) == 1) {
    show(lockImage, false);
    show(newImage, false);
    write(CurrentRequire, "");
    return;
  }
  write(CurrentRequire, fmt::format("累计击杀{}个敌人解锁", need));
  if (made >= need) {
    show(lockImage, false);
    show(newImage, true);
    s.set_int(keys::UnLockN(c - 1), 1);
    s.set_int(keys::CurrentUnlock, c - 1);
  } else {
    show(lockImage, true);
    show(newImage, false);
  }
}

void MNGlobal::GetInput() {
  hub::store_random_nickname(world(), keys::MNName);
}

void MNGlobal::TapToContinueF() {
  world().get<eng::Scenes>().load(hub::scene::MNMainMenu);
}

void MNGlobal::CallShowAds() {
  if (!isOneGame) return;
  // Cleared before the bridge is looked for, so a second request ends at the check above even when
  // no bridge was found.
  isOneGame = false;
  if (hub::Service* service = node().get<hub::Service>())
    service->CallShowAds();
  else
    world().log().warn("MNGlobal: no bridge on its camera; no end-of-level advert");
}

int MNGlobal::killedcomparaison(Node* a, Node* b) {
  const int ca = toy_count(a), cb = toy_count(b);
  if (ca == 0 && cb != 0) return -1;
  if (ca == 0 && cb == 0) return 0;
  if (cb == 0) return 1;
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

// Fewest toys must come first: StartTimer takes the back of the list as the leader. The list is
// reordered in place, so an index into it does not stay with one contestant.
void MNGlobal::RankRefresh() {
  // Ordering by killedcomparaison is ordering by toy count.
  arena::sort_by(OurPlayers, toy_count);
  const std::array<eng::Text*, 5> rows = {text_of(first.get()), text_of(second.get()),
                                          text_of(third.get()), text_of(fourth.get()),
                                          text_of(Fifth.get())};
  arena::show_rows(OurPlayers, rows, [](int place, const Node* entry) {
    return fmt::format("{} - {} ({})", place, display_name(entry), toy_count(entry));
  });
}

void MNGlobal::starttimer() {
  start_routine("StartTimer", StartTimer());
}

// Each pass waits one game second. From 90 the first pass shows 1 : 29 and the ninetieth 0 : 00;
// the pass after that finds 0, which is even, so the ranking is sorted once more just before the
// leader is read.
eng::Routine MNGlobal::StartTimer() {
  MNGlobalStatics& s = statics(world());
  for (;;) {
    co_await eng::wait_game(1);
    if (s.timer % 2 == 0) RankRefresh();
    if (s.timer > 0) {
      --s.timer;
      write(timerText, fmt::format("{} : {:02}", s.timer / 60, s.timer % 60));
      continue;
    }
    if (s.gameStart) {
      Node* leader = OurPlayers.empty() ? nullptr : OurPlayers.back().get();
      if (leader && leader->tag() == "Player")
        GameWin();
      else
        GameOver();
    }
    co_return;
  }
}

void MNGlobal::GameWin() {
  end_level(true);
}

void MNGlobal::GameOver() {
  end_level(false);
}

void MNGlobal::end_level(bool won) {
  MNGlobalStatics& s = statics(world());
  // One result per level, whoever asks.
  if (!s.gameStart) return;
  CallShowAds();
  s.gameStart = false;
  if (Node* banner = (won ? YouWon : YouLose).get())
    if (auto* message = banner->get<MessageBehaviour>()) message->trig();
  show(TapToContinue, true);
  if (won) {
    eng::Store& store = eng::store(world());
    store.set_int(keys::CurrentLevel, store.get_int(keys::CurrentLevel, 1) + 1);
  }
  if (hub::GlobalValue(world()).VideoAppear() == 1) show(GetVideo, true);
}

// ---- banners ----------------------------------------------------------------------

void MessageBehaviour::trig() {
  fade_picture(node(), banner_opacity, fade_seconds);
  if (Node* body = node().child(0)) eng::tween::scale(*body, 1.0f, grow_seconds);
}

void PlayerKilledMessage::trig() {
  // An earlier run must end first, or its pending fade-out would hide the new name too soon.
  stop_routine("msg");
  start_routine("msg", [](PlayerKilledMessage& self) -> eng::Routine {
    Node& banner = self.node();
    Node* body = banner.child(0);
    if (eng::Text* label = body ? text_of(body->child(0)) : nullptr)
      label->set_text(self.namekilled);
    // Tweens outlive the stopped routine, so those half done are ended here; otherwise they would
    // pull the colour and scale against the new ones.
    eng::kill_tweens(banner);
    if (body) eng::kill_tweens(*body);
    const eng::TweenOptions real{.real_time = true};
    fade_picture(banner, banner_opacity, fade_seconds, real);
    if (body) eng::tween::scale(*body, 1.0f, fade_seconds, real);
    // Counts from the start of the fade in, so the banner is full for about 1.5 s and gone after
    // about 2.5 s.
    co_await eng::wait_real(hold_seconds);
    fade_picture(banner, 0, fade_seconds, real);
    if (Node* b = banner.child(0)) eng::tween::scale(*b, 0.0f, fade_seconds, real);
  }(*this));
}

// ---- menu ring ------------------------------------------------------------------

void MainMenuChar::lay_out(float r, eng::Vec3 picture_euler) {
  const size_t n = node().child_count();
  const eng::Vec3 centre = node().position();
  for (size_t i = 0; i < n; ++i) {
    Node& child = *node().child(i);
    // An even share of the circle: 8 children stand 45 degrees apart, the first on +x. With no
    // children the loop is not entered, so there is no division by zero.
    const float a = 2 * std::numbers::pi_v<float> * float(i) / float(n);
    child.set_local_position({std::cos(a) * r, 0, std::sin(a) * r});
    if (Node* picture = child.child(0)) picture->set_local_euler(picture_euler);
    child.look_at(centre);
  }
}

void MainMenuChar::on_start() {
  lay_out(radius / 1.5f, {90, 180, 0});
}

void MainMenuChar::on_frame(float) {
  const FirstPointer p = first_pointer(world());
  if (p.pressed) lay_out(radius, {90, -90, 0});
  if (p.released) lay_out(radius / 1.5f, {90, 180, 0});
  // A fixed step per frame, not scaled by dt: 0.6 degrees at 60 frames a second is 36 degrees a
  // second, one turn in 10 s.
  node().set_local_rotation(node().local_rotation() *
                            glm::angleAxis(glm::radians(rotationSpeed), eng::Vec3(0, 1, 0)));
}

}  // namespace toy
