/*
 * Runs the opening scenes up to the main menu's load. One component asks once for the splash
 * scene. The splash counts the visit, then its routine waits for the two promotion flags in turn,
 * stepping the bar after each, and only then starts the background load. From there the frame
 * callback takes the bar over, through the shared load handle that stays null until that point. A
 * separate component pulses the logo in an endless routine.
 */
#include "games/slap/intro.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/slap/cross_promotion.h"

namespace slap {

namespace {
constexpr float splash_step = 0.05f;       // bar increment while waiting for a feed
constexpr double splash_step_wait = 0.05;  // seconds of game time between increments
constexpr float after_interstitial_feed = 0.25f;
constexpr float after_offer_wall_feed = 0.5f;
// Just under the 0.5 the steps reach, so early load progress such as 0.2 never pulls the bar back.
constexpr float load_shown_from = 0.49f;  // the load's own progress shows above this
constexpr float logo_small = 0.9f;
constexpr double logo_shrink_time = 0.3;  // real seconds
constexpr double logo_grow_time = 0.2;
}  // namespace

void IntroLoading::LoadSpashScreen() {
  if (asked_) return;
  asked_ = true;
  world().get<eng::Scenes>().load("Splash");
}

void SplashScene::on_start() {
  eng::Store& store = eng::store(world());
  sceneToLoad = "MainScene";
  // A first visit stores 1; a stored 4 becomes 5.
  appStartedNumber =
      store.has(hub::keys::appStartedNumber) ? store.get_int(hub::keys::appStartedNumber) + 1 : 1;
  store.set_int(hub::keys::appStartedNumber, appStartedNumber);
  start_routine("Splash", splash());
}

void SplashScene::set_bar(float fill) {
  if (auto* bar = progressBar.get()) bar->set_fill_amount(fill);
}

eng::Routine SplashScene::splash() {
  eng::World& w = world();
  co_await eng::wait_until([&w] { return CrossPromotion::statics(w).interstitialInitialized; });
  // From 0, about five steps of 0.05 reach 0.25, taking roughly a quarter of a second even when
  // the flag was already set.
  while (myProgress < after_interstitial_feed) {
    myProgress += splash_step;
    set_bar(myProgress);
    co_await eng::wait_game(splash_step_wait);
  }
  co_await eng::wait_until([&w] { return CrossPromotion::statics(w).offerwallInitialized; });
  while (myProgress < after_offer_wall_feed) {
    myProgress += splash_step;
    set_bar(myProgress);
    co_await eng::wait_game(splash_step_wait);
  }
  progress_ = w.get<eng::Scenes>().load_in_background(sceneToLoad);
  if (!progress_) w.log().error("splash: cannot load {}", sceneToLoad);
}

void SplashScene::on_frame(float) {
  if (progress_ && progress_->progress() > load_shown_from) set_bar(progress_->progress());
}

void LogoBehaviour::on_start() {
  start_routine("Pulse", pulse());
}

eng::Routine LogoBehaviour::scale_to(float from, float to, double seconds) {
  double t = 0;
  while (t < seconds) {
    // Waiting before measuring gives up at least one frame per call, which keeps the endless loop
    // in pulse() from spinning. The clamp below makes the last frame land on `to`.
    co_await eng::next_frame();
    t += world().time().unscaled_delta;
    float s = from + (to - from) * static_cast<float>(std::min(t / seconds, 1.0));
    node().set_local_scale({s, s, 1});
  }
}

eng::Routine LogoBehaviour::pulse() {
  while (true) {
    co_await scale_to(1, logo_small, logo_shrink_time);
    co_await scale_to(logo_small, 1, logo_grow_time);
  }
}

}  // namespace slap
