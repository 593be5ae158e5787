/*
 * Drives the menu and both kinds of match from one component. `on_start` branches on the active
 * scene and, in a match, resets the clock and starts it; the clock routine refreshes the ranking
 * and finally calls `gameend`, which clears `gameStart` and so lets `on_frame` zoom the camera
 * out. The statics outlive a scene load, so `on_start` has to reset what a new match relies on.
 * Scene references may be unset, which is why text and visibility changes go through null-tolerant
 * helpers.
 */
#include "games/tail/gwb_global.h"

#include <climits>

#include "engine/anim/animator.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/nav/navigation.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/arena/ranking.h"
#include "games/arena/wander.h"
#include "games/effects/effects.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/names.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/tail/art.h"
#include "games/tail/snakes.h"
#include "games/tail/widgets.h"

namespace tail {

namespace {

using eng::Node;
namespace keys = hub::keys;

constexpr int frame_rate = 60;
constexpr float solo_start_radius = 80;  // where the first free tails lie
constexpr float team_start_radius = 40;
constexpr float spawn_radius = 40;  // where the spawner puts the later ones
constexpr float spawn_min_seconds = 0.5f, spawn_max_seconds = 1;  // real time
constexpr float end_zoom = 72;      // orthographic half height the end zooms out to
constexpr float end_zoom_rate = 3;  // blend weight per second
constexpr eng::Vec3 end_camera{0, 16, 0};
constexpr float end_camera_seconds = 3;
constexpr eng::Vec3 out_of_sight{1000, 0, 0};  // where the name tags go at the end
constexpr float team_rows_drop = 80;           // reference pixels
constexpr const char* end_animation = "GameEnd";

// A null label is skipped, so one code path can serve scenes that fill different fields.
void write(eng::Text* t, std::string s) {
  if (t) t->set_text(std::move(s));
}
void write(const eng::Ref<eng::Text>& label, std::string s) {
  write(label.get(), std::move(s));
}

void show(Node* n, bool on) {
  if (n) n->set_active(on);
}
void show(const eng::Ref<Node>& n, bool on) {
  show(n.get(), on);
}
void show(const eng::Ref<eng::Text>& label, bool on) {
  if (eng::Text* t = label.get()) t->node().set_active(on);
}

// Minutes are unpadded and seconds take two digits: 114 gives "1:54" and 5 gives "0:05".
std::string clock_text(int32_t t) {
  return fmt::format("{}:{:02}", t / 60, t % 60);
}

// The text of child `i` of a ranking row.
eng::Text* row_text(Node* row, size_t i) {
  return row ? text_of(row->child(i)) : nullptr;
}

// The ranking's key: the banked count, with a snake that is gone lowest.
int rank_key(const Node* n) {
  // `banked_count` alone would return 0 for a missing snake and tie it with one that has banked
  // nothing; INT_MIN keeps it strictly below.
  return n ? banked_count(n) : INT_MIN;
}

std::string row_line(int place, const Node* entry) {
  return fmt::format("{}: {} ({})", place, display_name(entry), banked_count(entry));
}

std::string count_line(const Node* entry) {
  return fmt::format("X{}", banked_count(entry));
}

}  // namespace

// ---- snakes as the controller reads them -----------------------------------------

Node* head_of(const Node* root) {
  return root ? root->child(0) : nullptr;
}

Node* head_picture_of(const Node* root) {
  Node* head = head_of(root);
  return head ? head->child(0) : nullptr;
}

// Walks root, head, head picture and reads the count there. A break anywhere on that path reads as
// 0, so callers need no null checks.
int banked_count(const Node* root) {
  Node* picture = head_picture_of(root);
  auto* hb = picture ? picture->get<HeadBehaviour>() : nullptr;
  return hb ? hb->MyTailSaved : 0;
}

std::string display_name(const Node* root) {
  Node* picture = head_picture_of(root);
  Node* tag = picture ? picture->child(0) : nullptr;
  auto* holder = tag ? tag->get<hub::GWBNamePosition>() : nullptr;
  return holder ? holder->name : std::string();
}

eng::Text* text_of(Node* n) {
  if (!n) return nullptr;
  if (auto* t = n->get<eng::Text>()) return t;
  // Passing true includes inactive children, so a label can be filled while it is hidden.
  return n->get_in_children<eng::Text>(true);
}

// ---- GWBGlobal ------------------------------------------------------------------

GWBGlobalStatics& GWBGlobal::statics(eng::World& w) {
  return w.state<GWBGlobalStatics>();
}

GWBGlobal* GWBGlobal::find(eng::World& w) {
  Node* cam = w.find("Main Camera");
  return cam ? cam->get<GWBGlobal>() : nullptr;
}

// The range check runs on every read, so a stored 0 or skin_count + 1 acts as skin 1 in the lock,
// price and start logic alike.
int GWBGlobal::selected_skin(eng::World& w) {
  const int n = eng::store(w).get_int(keys::CurrentCharGWB, 1);
  return n >= 1 && n <= skin_count ? n : 1;
}

bool GWBGlobal::unlocked(eng::World& w, int n) {
  return n == 1 || eng::store(w).get_int(keys::CurrentCharlockN(n)) == 1;
}

std::array<Node*, 10> GWBGlobal::rows() const {
  return {first.get(), second.get(), third.get(), four.get(), five.get(),
          six.get(),   seven.get(),  eight.get(), nine.get(), ten.get()};
}

void GWBGlobal::on_start() {
  GWBGlobalStatics& s = statics(world());
  // `gameend` leaves this false and it survives the scene load; without the reset `on_frame` would
  // zoom the new scene's camera out from its first frame.
  s.gameStart = true;
  world().time().target_frame_rate = frame_rate;
  eng::Store& store = eng::store(world());
  const std::string scene = world().get<eng::Scenes>().active();
  if (scene == hub::scene::MainMenu) {
    show(GetAward, hub::GlobalValue(world()).VideoAppear() == 1);
    show_lock();
    _Coin = store.get_int(keys::Coin, 0);
    write(CoinShowText, std::to_string(_Coin));
    if (store.get_int(keys::GWBFirstGame) == 0) {
      show(FirstStart, true);
      show(Arrow, true);
    }
    // The default name is stored before the labels are written, so a first visit shows it instead
    // of an empty label. `origName` then copies what `nameText` displays.
    if (store.get_text(keys::GWBName).empty()) store.set_text(keys::GWBName, "小可爱");
    write(nameText, store.get_text(keys::GWBName));
    if (eng::Text* t = nameText.get()) write(origName, t->text());
  } else if (scene == SampleScene) {
    if (store.get_int(keys::GWBFirstGame) == 0) {
      show(Fjoy, false);
      show(ObjHand, true);
      show(ObjText1, true);
    }
    s.timer = match_seconds;
    starttimer();
    // The count includes one tail this loop does not make: a setting of 1 spawns none here, and 31
    // spawns 30.
    for (int i = 0; i < StartingchildinSoloScene - 1; ++i) spawn_free_tail(solo_start_radius);
  } else if (scene == TEAM) {
    // Each team match counts its own totals, not those of an earlier one.
    s.Alliance = 0;
    s.Enemy = 0;
    s.timer = match_seconds;
    starttimert();
    for (int i = 0; i < StartingchildinTeamScene - 1; ++i) spawn_free_tail(team_start_radius);
  }
  // Started in every scene, the menu included; the routine itself checks for a play scene on each
  // pass.
  start_routine("instantiateCHILD", instantiateCHILD());
}

void GWBGlobal::on_frame(float dt) {
  // Rewritten each frame because `GetInput` only stores the drawn nickname; this is how the label
  // picks it up.
  write(nameMy, eng::store(world()).get_text(keys::GWBName));
  if (statics(world()).gameStart) return;
  // Moves a fraction of the remaining way each frame, so the zoom slows as it nears its goal. At
  // 60 frames per second the weight is 3/60 = 0.05, taking a half height of 20 to 22.6 in the
  // first frame.
  if (auto* cam = node().get<eng::Camera>())
    cam->def.ortho_size = eng::lerp(cam->def.ortho_size, end_zoom, dt * end_zoom_rate);
}

// ---- menu -------------------------------------------------------------------------

void GWBGlobal::startgame() {
  start_match(SampleScene, false);
}

void GWBGlobal::startgameTeam() {
  start_match(TEAM, true);
}

// With a locked skin the outcome depends on two flags. Without videos both buttons show just the
// toast; with videos the solo button asks for the video alone, while the team button shows the
// toast and then asks.
void GWBGlobal::start_match(const char* scene, bool toast_first) {
  if (unlocked(world(), selected_skin(world()))) {
    world().get<eng::Scenes>().load(scene);
    return;
  }
  hub::Service* service = bridge("the locked skin stays locked");
  if (!service) return;
  const bool videos = hub::GlobalValue(world()).VideoAppear() == 1;
  if (toast_first || !videos) service->CallShowToast("该皮肤未解锁");
  if (videos) service->CallVideo(skin_video_reason);
}

void GWBGlobal::UnLockSkin() {
  const int n = selected_skin(world());
  if (unlocked(world(), n)) return;
  hub::GlobalValue g(world());
  // Exactly 100 coins is enough and leaves 0. The new balance goes to the store, `_Coin` and the
  // label together so that the three agree.
  if (g.Coin() >= skin_price) {
    _Coin = g.Coin() - skin_price;
    g.set_Coin(_Coin);
    write(CoinShowText, std::to_string(_Coin));
    eng::store(world()).set_int(keys::CurrentCharlockN(n), 1);
    hide_LockText();
    return;
  }
  hub::Service* service = bridge("no video or toast for the unlock");
  if (!service) return;
  if (g.VideoAppear() == 1)
    service->CallVideo(skin_video_reason);
  else
    service->CallShowToast("金币不足");
}

void GWBGlobal::RightButtonPlus() {
  const int n = selected_skin(world());
  // Wraps at both ends: with five characters, right from 5 gives 1 and left from 1 gives 5.
  // `OurCharacterNumber` must not exceed `skin_count`, because `selected_skin` would read a higher
  // stored choice back as skin 1.
  step_skin(n < OurCharacterNumber ? n + 1 : 1);
}

void GWBGlobal::LeftButtonMinus() {
  const int n = selected_skin(world());
  step_skin(n >= 2 ? n - 1 : OurCharacterNumber);
}

void GWBGlobal::step_skin(int n) {
  // Stored before anything is redrawn, since `show_lock` takes the selection from the store and
  // would otherwise show the previous skin's price.
  eng::store(world()).set_int(keys::CurrentCharGWB, n);
  if (Node* preview = playermainmenu.get())
    if (auto* changer = preview->get<SpriteChanger>()) changer->CharChanged();
  show_lock();
}

void GWBGlobal::show_lock() {
  const bool locked = !unlocked(world(), selected_skin(world()));
  show(LockText, locked);
  if (locked) write(LockText, std::to_string(skin_price));
}

void GWBGlobal::hide_LockText() {
  show(LockText, false);
}

// Static because the grant needs just the world: the unlock is stored even when no controller is
// found, and only hiding the price is skipped. It applies to the skin selected at the moment of
// the grant.
void GWBGlobal::UnlockByVideo(eng::World& w) {
  const int n = selected_skin(w);
  if (n == 1 || eng::store(w).get_int(keys::CurrentCharlockN(n)) != 0) return;
  eng::store(w).set_int(keys::CurrentCharlockN(n), 1);
  if (GWBGlobal* g = find(w)) g->hide_LockText();
}

void GWBGlobal::manimen() {
  world().get<eng::Scenes>().load(hub::scene::MainMenu);
}

void GWBGlobal::GetInput() {
  hub::store_random_nickname(world(), keys::GWBName);
}

// ---- match --------------------------------------------------------------------------

void GWBGlobal::ScoreUpdate() {
  write(Score, fmt::format("当前分数 : {}", CurrentScore));
  eng::store(world()).set_int(keys::MyLastScore, CurrentScore);
}

void GWBGlobal::CallShowAds() {
  if (hub::Service* service = bridge("no end-of-match advert")) service->CallShowAds();
}

std::optional<eng::Vec3> GWBGlobal::GetRandomPoint(float rad) {
  return arena::random_wander_point(world(), eng::Vec3(0), rad);
}

void GWBGlobal::spawn_free_tail(float rad) {
  if (!Childs) return;
  std::optional<eng::Vec3> at = GetRandomPoint(rad);
  // A miss is skipped rather than retried. The name counter rises only when a tail is made, so
  // names run Tail1, Tail2 without gaps.
  if (!at) {
    world().log().debug("GWBGlobal: no walkable point within {} m; no free tail this time", rad);
    return;
  }
  Childs(world(), *at).set_name(fmt::format("Tail{}", ++free_tails_made_));
}

eng::Routine GWBGlobal::instantiateCHILD() {
  for (;;) {
    // The scene is checked on every pass instead of ending the loop, and the wait stands outside
    // the check, so a scene without play idles rather than spinning.
    if (play_scene(world())) spawn_free_tail(spawn_radius);
    co_await eng::wait_real(world().random().range(spawn_min_seconds, spawn_max_seconds));
  }
}

int GWBGlobal::killedcomparaison(const Node* a, const Node* b) {
  // The ranking's order; banked counts are never negative, so a missing
  // snake (INT_MIN) is below every other.
  const int ka = rank_key(a), kb = rank_key(b);
  // Compares instead of subtracting, because INT_MIN minus a positive count would overflow.
  return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

int GWBGlobal::killedcomparaisonT(const Node* a, const Node* b) {
  return killedcomparaison(a, b);
}

// Sorts `OurPlayers` itself, not a copy, and `gameend` later reads places from that order. A team
// match must not call this, since it relies on entry 0 staying the player.
void GWBGlobal::RankRefresh() {
  // Ordering by killedcomparaisonT is ordering by the banked count, the
  // snakes that are gone lowest.
  arena::sort_by(OurPlayers, rank_key);
  // Rows the scene lacks stay null in both arrays, at the index of their place, so the remaining
  // rows keep their numbers.
  std::array<eng::Text*, 10> lines{}, counts{};
  const std::array<Node*, 10> r = rows();
  for (size_t k = 0; k < r.size(); ++k) {
    lines[k] = row_text(r[k], 0);
    counts[k] = row_text(r[k], 1);
  }
  arena::show_rows(OurPlayers, lines, row_line);
  arena::show_rows(OurPlayers, counts, [](int, const Node* e) { return count_line(e); });
}

void GWBGlobal::RankRefreshT() {
  const GWBGlobalStatics& s = statics(world());
  // The comparison is strict, so a tie such as 4 to 4 lists the friendly alliance first. `gameend`
  // repeats the same test to find the enemy's row.
  const bool enemy_ahead = s.Alliance < s.Enemy;
  const std::string friendly = fmt::format("友军联盟 ({})", s.Alliance);
  const std::string enemy = fmt::format("敌军联盟 ({})", s.Enemy);
  write(row_text(first.get(), 0), "1: " + (enemy_ahead ? enemy : friendly));
  write(row_text(second.get(), 0), "2: " + (enemy_ahead ? friendly : enemy));
  Node* own_row = enemy_ahead ? second.get() : first.get();
  Node* player = OurPlayers.empty() ? nullptr : OurPlayers.front().get();
  // The count beside the player's alliance is the player's own bank, not the alliance total, which
  // is already in the row's text.
  write(row_text(own_row, 1), count_line(player));
}

void GWBGlobal::starttimer() {
  start_routine("StartTimer", StartTimer(false));
}

void GWBGlobal::starttimert() {
  start_routine("StartTimerTeam", StartTimer(true));
}

// Waits a second before each step, so a match starting at 115 first shows "1:54". The 115th step
// shows "0:00" and the end comes on the step after that, 116 seconds of game time after the start.
eng::Routine GWBGlobal::StartTimer(bool team) {
  GWBGlobalStatics& s = statics(world());
  for (;;) {
    co_await eng::wait_game(1);
    // Even values refresh the ranking, about every two seconds. Zero is even too, so the ranking
    // is brought up to date just before `gameend` reads it.
    if (s.timer % 2 == 0) team ? RankRefreshT() : RankRefresh();
    if (s.timer > 0) {
      // Tested before the decrement, so the warning appears together with "0:10".
      if (s.timer == 11) {
        show(timeLEFTIMAGE, true);
        show(timeleftText, true);
      }
      --s.timer;
      write(text_of(timeleftText.get()), clock_text(s.timer));
      write(timerText, clock_text(s.timer));
      continue;
    }
    show(timeLEFTIMAGE, false);
    show(timeleftText, false);
    gameend();
    co_return;
  }
}

hub::Service* GWBGlobal::bridge(std::string_view what) {
  hub::Service* service = node().get<hub::Service>();
  if (!service) world().log().warn("GWBGlobal: no bridge on its camera; {}", what);
  return service;
}

void GWBGlobal::pay(int32_t coins) {
  hub::Service* service = bridge("the match's coins are not paid");
  if (!service) return;
  service->add_coins(coins);
  // Read back from the bridge after the payment, so `_Coin` holds the bridge's balance and not a
  // sum kept here.
  _Coin = service->_Coin;
}

// Stops the bots, settles the result screen and the pay for the kind of match, and then shows the
// end panel. It expects the ranking refresh of the same clock step to have run.
void GWBGlobal::gameend() {
  GWBGlobalStatics& s = statics(world());
  for (Node* bot : world().find_all_with_tag("Ai"))
    if (Node* head = head_of(bot))
      if (auto* agent = head->get<eng::NavAgent>()) {
        agent->clear_target();
        agent->set_enabled(false);
      }
  const bool team = team_match(world());
  // Used in the team branch only. The solo ranking has sorted the list by then, so its front is
  // the lowest snake and the solo branch goes by `PlayerRoot`.
  Node* player = OurPlayers.empty() ? nullptr : OurPlayers.front().get();
  if (team) {
    for (Node* row : {first.get(), second.get(), third.get()}) {
      auto* layout = row ? row->get<eng::RectLayout>() : nullptr;
      if (!layout) continue;
      // Both anchors move to the top centre and the local x becomes 0, which centres the row; the
      // old y is kept, less the drop.
      layout->def.anchor_min = layout->def.anchor_max = {0.5f, 1};
      row->set_local_position({0, row->local_position().y - team_rows_drop, 0});
    }
    Node* enemy_row = s.Alliance < s.Enemy ? first.get() : second.get();
    if (enemy_row) {
      // The count and the further element belong to the player's side, so they are hidden on the
      // enemy's row.
      show(enemy_row->child(1), false);
      show(enemy_row->child(2), false);
    }
    pay(banked_count(player));
    if (Node* canvas = world().find("Canvas")) show(canvas->child(0), false);
  }
  // From the next `on_frame` on, this starts the zoom that accompanies the camera move below.
  s.gameStart = false;
  for (const eng::Ref<Node>& entry : OurPlayers)
    if (Node* picture = head_picture_of(entry.get()))
      if (Node* tag = picture->child(0)) tag->set_position(out_of_sight);
  eng::tween::move(node(), end_camera, end_camera_seconds);
  if (!team) {
    Node* canvas = world().find("Canvas");
    if (auto* animator = canvas ? canvas->get<eng::Animator>() : nullptr)
      animator->play(end_animation);
    const size_t n = OurPlayers.size();
    Node* me = PlayerRoot.get();
    // Place 1 is the best, and 0 stands for a player who is unset or not in the list; that case
    // gets neither a highlight nor pay.
    if (const size_t i = me ? size_t(arena::place_of(OurPlayers, me)) : 0; i > 0) {
      // More snakes than highlighted rows: the player below them has none.
      if (i - 1 < RankingText.size())
        if (Node* row = RankingText[i - 1].get())
          if (auto* pulse = row->get<effects::ButtonEffect>()) pulse->set_enabled(true);
      pay(banked_count(me));
      // Last of the field: row 9 shows the tenth place (there is none with
      // fewer than ten snakes).
      if (i == n && n >= 10) {
        // The list runs from lowest to highest, so the tenth place lies ten from the end: with 12
        // snakes it is index 2, and the winner is index 11.
        Node* tenth = OurPlayers[n - 10].get();
        write(row_text(nine.get(), 0), row_line(10, tenth));
        write(row_text(nine.get(), 1), count_line(tenth));
      }
    }
  }
  CallShowAds();
  show(mainmenu, true);
  show(EndWatch, hub::GlobalValue(world()).VideoAppear() == 1);
}

}  // namespace tail
