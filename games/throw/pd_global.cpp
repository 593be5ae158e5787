/*
 * Keeps the score of a stage and decides when it is won. The number of fallen opponents lives in
 * the world's state, where the camera component, the labels and the opponent count read it. The
 * camera places the chosen player, counts the opponents after a delay and then checks on each
 * physics step whether they are all down, which leads to the podium. It also runs the growth
 * notice.
 */
#include "games/throw/pd_global.h"

#include <fmt/format.h>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/state_fields.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphics.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"

namespace throw_arena {

namespace {

constexpr int frame_rate = 60;
constexpr const char* default_name = "外星狗";
constexpr float notice_grow_seconds = 0.2f;
constexpr float notice_show_seconds = 0.2f;
constexpr double notice_hold_seconds = 2;  // real time
constexpr float notice_shrink_seconds = 0.2f;
constexpr float notice_fade_seconds = 0.5f;

// The notice's picture and the words on it fade together.
void fade_notice(eng::Node& n, float alpha, float seconds) {
  // Real time keeps the fade independent of the game's time scale.
  const eng::TweenOptions real{.real_time = true};
  if (auto* image = n.get<eng::ImageView>())
    eng::tween::fade(
        *image, [image] { return image->color(); }, [image](eng::Color c) { image->set_color(c); },
        alpha, seconds, real);
  // Reaches only the direct children; text nested deeper would keep its colour.
  for (size_t i = 0; i < n.child_count(); ++i)
    if (auto* text = n.child(i)->get<eng::Text>())
      eng::tween::fade(
          *text, [text] { return text->color(); }, [text](eng::Color c) { text->set_color(c); },
          alpha, seconds, real);
}

}  // namespace

std::string stage_scene(int n) {
  return fmt::format("s{}", n);
}

// ---- PDGlobal ---------------------------------------------------------------------

PDGlobalStatics& PDGlobal::statics(eng::World& w) {
  return w.state<PDGlobalStatics>();
}

void PDGlobal::on_create() {
  // The count belongs to the world and not to this component, so it has to be cleared here or the
  // last stage's falls would carry over.
  statics(world()).KillsNumber = 0;
  world().time().target_frame_rate = frame_rate;
}

void PDGlobal::state_fields(eng::StateFields& out) const {
  out.add("KillsNumber", statics(world()).KillsNumber);
}

// ---- WCameraFollow ----------------------------------------------------------------

WCameraFollow::WCameraFollow(Def d)
    : arena::FollowCamera({.offset = d.offset, .smoothness = d.smoothness, .targets = d.targets}),
      char1(std::move(d.characters[0])),
      char2(std::move(d.characters[1])),
      char3(std::move(d.characters[2])),
      char4(std::move(d.characters[3])),
      char5(std::move(d.characters[4])),
      char6(std::move(d.characters[5])),
      Continuebutton(d.Continuebutton),
      SizeUp(d.SizeUp) {}

WCameraFollowStatics& WCameraFollow::statics(eng::World& w) {
  return w.state<WCameraFollowStatics>();
}

// Goes through the main camera, so the result is null when there is none or when it has no such
// component.
WCameraFollow* WCameraFollow::find(eng::World& w) {
  eng::Camera* cam = eng::Camera::main(w);
  return cam ? cam->node().get<WCameraFollow>() : nullptr;
}

const CharacterTemplate* WCameraFollow::template_for(int n) const {
  const std::array<const CharacterTemplate*, 6> all = {&char1, &char2, &char3,
                                                       &char4, &char5, &char6};
  // The range is tested before the array is read. An empty template counts as no character, so the
  // caller never calls it.
  if (n < 1 || n > int(all.size()) || !*all[size_t(n - 1)]) return nullptr;
  return all[size_t(n - 1)];
}

void WCameraFollow::on_create() {
  PlayersAmount = 0;
  // The count waits, so until it ends PlayersAmount is 0 and says nothing about the stage.
  start_routine("count", count_opponents());
  const int chosen = eng::store(world()).get_int(hub::keys::CurrentChar, 1);
  if (const CharacterTemplate* make = template_for(chosen))
    player_ = &(*make)(world());
  else
    world().log().info("throw arena: character {} is not one of the six; no player placed", chosen);
}

eng::Routine WCameraFollow::count_opponents() {
  co_await eng::wait_real(count_delay);
  // Those already out count too, so an opponent that fell before the count
  // is neither missing from the total nor counted twice.
  PlayersAmount =
      int32_t(world().find_all_with_tag("Target").size()) + PDGlobal::statics(world()).KillsNumber;
  StartLookingForGameEnd = true;
}

void WCameraFollow::state_fields(eng::StateFields& out) const {
  out.add("PlayersAmount", PlayersAmount);
  out.add("StartLookingForGameEnd", StartLookingForGameEnd);
}

bool WCameraFollow::all_fallen() const {
  // The flag is needed because 0 >= 0 would hold before the count. A stage without opponents
  // counts as won once the count is done.
  return StartLookingForGameEnd && PDGlobal::statics(world()).KillsNumber >= PlayersAmount;
}

void WCameraFollow::on_physics_step(float step) {
  FollowCamera::on_physics_step(step);
  // Only the player can throw the last opponent off, so the stage is won
  // when they are all down and the player is still on it.
  eng::Node* p = player_.get();
  // A missing or inactive player blocks the win, even when the opponents are all down.
  if (podium_asked_ || !all_fallen() || !p || !p->active()) return;
  // Set before the load, so that later steps do not ask for the podium again.
  podium_asked_ = true;
  world().get<eng::Scenes>().load(Paudium);
}

void WCameraFollow::DoSize() {
  eng::Node* notice = SizeUp.get();
  if (!notice) return;
  // Stops what an earlier call left running, on the picture and on the words, so that old and new
  // tweens do not pull against each other.
  eng::kill_tweens(*notice);
  for (size_t i = 0; i < notice->child_count(); ++i) eng::kill_tweens(*notice->child(i));
  eng::tween::scale(*notice, notice->local_scale() * growth_notice_scale, notice_grow_seconds,
                    {.real_time = true});
  fade_notice(*notice, 1, notice_show_seconds);
  // The component comes in as a parameter and not as a capture: a coroutine keeps its parameters,
  // while captures would vanish with the temporary lambda.
  start_routine("DoSize", [](WCameraFollow& self) -> eng::Routine {
    co_await eng::wait_real(notice_hold_seconds);
    // Fetched again after the wait, because the notice may have been destroyed in the meantime.
    eng::Node* n = self.SizeUp.get();
    if (!n) co_return;
    eng::tween::scale(*n, n->local_scale() * growth_notice_shrink, notice_shrink_seconds,
                      {.real_time = true});
    // The fade outlasts the shrinking: the notice starts to leave after 2 s, has shrunk by 2.2 s
    // and is invisible at 2.5 s.
    fade_notice(*n, 0, notice_fade_seconds);
  }(*this));
}

// ---- labels -------------------------------------------------------------------------

void KillTexting::on_frame(float) {
  if (auto* t = node().get<eng::Text>())
    t->set_text(fmt::format("淘汰 : {}", PDGlobal::statics(world()).KillsNumber));
}

void WinnerText::on_frame(float) {
  auto* t = node().get<eng::Text>();
  if (!t) return;
  const std::string name = eng::store(world()).get_text(hub::keys::PDName, default_name);
  WCameraFollow* cam = WCameraFollow::find(world());
  // Without the camera component the text reports a loss.
  const bool won = cam && cam->all_fallen();
  t->set_text(won ? fmt::format("[{}] 赢了比赛 !", name) : fmt::format("[{}] 被淘汰了", name));
}

void WinnerText::gotomainmenu() {
  hub::back_to_throw_menu(world());
}

void start_random_stage(eng::World& w) {
  // The upper bound is exclusive, hence the + 1: with six stages the draw is from 1 up to but not
  // including 7.
  w.get<eng::Scenes>().load(stage_scene(w.random().range(1, stage_count + 1)));
}

}  // namespace throw_arena
