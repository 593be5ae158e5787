/*
 * Shows adverts by switching the children of a node on and off, child 0 being the advert and later
 * children its substitutes. The fixed holder is driven by calls: loading passes through the hub's
 * service, at once or after a delay, and the show and hide methods pick the visible child. The
 * scrolling slot drives itself, comparing its rectangle with the visible window on every frame and
 * acting only when that result changes. Both read removeAdsOwned before they load or refresh an
 * advert.
 */
#include "games/slap/native_ads.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/net/open_url.h"
#include "engine/ui/graphics.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "games/hub/service.h"
#include "games/slap/global_variables.h"

namespace slap {

namespace {
constexpr const char* default_call_to_action = "Install";

// A missing child is skipped, so holders with fewer children can share the same calls.
void show(eng::Node& n, size_t child, bool on) {
  if (eng::Node* c = n.child(child)) c->set_active(on);
}
}  // namespace

void FacebookNativeAd::on_create() {
  world().log().debug("Native ad ready to load.");
  loadedOnce = false;
  loadCalledOnce = false;
  if (def.loadOnAwake) LoadAd();
}

void FacebookNativeAd::on_enable() {
  RemoveAdCompletly();
}

void FacebookNativeAd::LoadAd() {
  if (GlobalVariables::statics(world()).removeAdsOwned) return;
  if (hub::Service_hand* bridge = hub::find_service_hand(world())) bridge->CallShowAds();
}

void FacebookNativeAd::LoadAdWithDelay(float delay) {
  // The routine's name is the key by which CancelLoading stops it, so both must use the same text.
  start_routine("LoadAd", load_later(delay));
}

eng::Routine FacebookNativeAd::load_later(float delay) {
  co_await eng::wait_game(delay);
  // LoadAd reads removeAdsOwned after the wait, so a purchase made meanwhile still stops the
  // request.
  LoadAd();
}

// Stops only a delayed load that is still waiting; a request already passed to the service is not
// withdrawn.
void FacebookNativeAd::CancelLoading() {
  stop_routine("LoadAd");
}

void FacebookNativeAd::ShowNativeAd() {
  if (GlobalVariables::statics(world()).removeAdsOwned) return;
  show(node(), 0, true);
  if (def.dualAd) show(node(), 1, false);
}

void FacebookNativeAd::reset_fallback() {
  if (auto* icon = def.iconImage.get()) icon->def.sprite = def.dualAdDefaultSprite;
  if (auto* t = def.title.get()) t->set_text(def.dualAdDefaultTitle);
  if (auto* c = def.callToAction.get()) c->set_text(default_call_to_action);
}

// Hiding a dual advert reveals child 1 in its place; a single one leaves the holder blank.
void FacebookNativeAd::HideNativeAd() {
  if (def.dualAd) {
    if (def.scrollAd)
      CancelLoading();
    else
      reset_fallback();
    show(node(), 1, true);
  }
  show(node(), 0, false);
}

void FacebookNativeAd::HideBothAds() {
  CancelLoading();
  if (def.dualAd) {
    reset_fallback();
    show(node(), 1, false);
  }
  show(node(), 0, false);
}

void FacebookNativeAd::RemoveAdCompletly() {
  CancelLoading();
  show(node(), 0, false);
  if (def.dualAd) show(node(), 1, false);
  // Also switches off the holder itself, and since on_enable ends here, enabling the node turns it
  // off again.
  node().set_active(false);
}

void FacebookNativeAdScroll::CheckAndLoadAd() {
  if (GlobalVariables::statics(world()).removeAdsOwned) return;
  if (auto* c = def.coverImage.get()) c->def.sprite = nullptr;
  if (auto* i = def.iconImage.get()) i->def.sprite = nullptr;
  if (auto* t = def.title.get()) t->set_text("");
  if (auto* c = def.callToAction.get()) c->set_text("");
}

void FacebookNativeAdScroll::AdLoaded() {
  show(node(), 0, true);
  show(node(), 1, false);
  if (def.dualAd) show(node(), 2, false);
}

void FacebookNativeAdScroll::CorvantaAdLoaded() {
  show(node(), 0, false);
  // With dualAd, child 1 is a second advert and child 2 the placeholder; without it, child 1 is
  // the placeholder.
  if (def.dualAd) {
    show(node(), 1, true);
    show(node(), 2, false);
  } else {
    show(node(), 1, false);
  }
}

void FacebookNativeAdScroll::RemoveAdCompletly() {
  show(node(), 0, false);
  if (def.dualAd) {
    show(node(), 1, false);
    show(node(), 2, true);
  } else {
    show(node(), 1, true);
  }
}

void FacebookNativeAdScroll::GoToMarket() {
  if (auto* opener = world().find_system<eng::UrlOpener>())
    opener->open(def.dualAdURL);
  else
    world().log().warn("no link opener: {} not opened", def.dualAdURL);
}

bool FacebookNativeAdScroll::in_view() const {
  auto* rect = node().get<eng::RectLayout>();
  // A slot that has not been laid out yet counts as out of view.
  if (!rect || !rect->geometry().valid) return false;
  eng::Rect me = rect->screen_rect();
  eng::Rect window{0, 0, static_cast<float>(world().screen().width),
                   static_cast<float>(world().screen().height)};
  // The nearest enclosing scroll view replaces the screen as the window; scroll views further out
  // are not considered.
  for (eng::Node* n = node().parent(); n; n = n->parent())
    if (auto* sv = n->get<eng::ScrollView>()) {
      window = sv->geometry().screen_bounds();
      break;
    }
  const float eps = 0.5f;  // touching edges is not in view
  // In a window from 0 to 1000, a slot starting at 999 is in view and one at 999.5 is not.
  return me.x + me.w > window.x + eps && me.x < window.x + window.w - eps &&
         me.y + me.h > window.y + eps && me.y < window.y + window.h - eps;
}

void FacebookNativeAdScroll::on_frame(float) {
  const int seen = in_view() ? 1 : 0;
  // Acting on changes only keeps CheckAndLoadAd from blanking the texts and pictures again on each
  // frame in view.
  if (seen == seen_) return;
  if (seen)
    CheckAndLoadAd();
  else
    RemoveAdCompletly();
  seen_ = seen;
}

}  // namespace slap
