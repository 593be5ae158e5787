// The duel's native advert slots. No advert network is called from here:
// loading a native advert asks the host for an interstitial instead, and
// the rest is showing and hiding the slot's children and clearing its texts
// and pictures. Children by position: 0 the advert's own view; with `dualAd`
// 1 the fallback advert of our own; the last one the placeholder of a
// scrolling slot.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class Node;
class Text;
class ImageView;
}  // namespace eng

namespace slap {

/// A single slot, such as the two-player panel's "NativeAdHolder". It hides
/// itself whenever it becomes active; its one effect is the interstitial request.
class FacebookNativeAd final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> title, callToAction;
    eng::Ref<eng::ImageView> iconImage;
    eng::SpriteRef dualAdDefaultSprite;
    std::string dualAdDefaultTitle;
    bool dualAd = false;
    bool loadOnAwake = false;
    bool scrollAd = false;
  };
  explicit FacebookNativeAd(Def def) : def(std::move(def)) {}
  Def def;
  bool loadedOnce = false, loadCalledOnce = false;

  /// Asks the host for an interstitial through the bridge.
  void LoadAd();
  /// LoadAd after `delay` seconds of game time.
  void LoadAdWithDelay(float delay);
  void CancelLoading();
  void ShowNativeAd();
  void HideNativeAd();
  void HideBothAds();
  void RemoveAdCompletly();
  void GoToMarket() {}

  void on_create() override;
  void on_enable() override;

 private:
  void reset_fallback();
  eng::Routine load_later(float delay);
};

/// A slot that scrolls in and out of view (between the hands of the AI
/// match's carousel): on coming into view its texts and pictures are
/// cleared; out of view the placeholder shows.
class FacebookNativeAdScroll final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Text> title, callToAction;
    eng::Ref<eng::ImageView> coverImage, iconImage;
    bool dualAd = false;
    std::string dualAdURL;
  };
  explicit FacebookNativeAdScroll(Def def) : def(std::move(def)) {}
  Def def;

  void CheckAndLoadAd();
  void AdLoaded();
  void CorvantaAdLoaded();
  void RemoveAdCompletly();
  /// Opens `dualAdURL` through the link checks (refused unless a store page).
  void GoToMarket();

  /// Whether any part of the slot is on screen (inside its scroll view's window).
  bool in_view() const;
  void on_frame(float dt) override;

 private:
  int seen_ = -1;  // in view at the last check (1, 0; -1 before the first)
};

}  // namespace slap
