// The displays of the cross-promotion feed on the duel's menus: the offer
// wall list (DynamicScrollView, one OfferWallLink per entry), the rotating
// icon (OfferWallIconChanger), the rotating banner (CorvantaBanner) and the
// interstitial picture (InterstitialLink). Each shows built-in pictures and
// links when the feed brought nothing.
//
// A tap never opens a link by itself: it goes through eng::UrlOpener, which
// opens only store pages and allow-listed https links, so a link from the
// feed cannot start anything else.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class World;
class Node;
class ImageView;
class Text;
class GridLayout;
class ScrollView;
}  // namespace eng

namespace slap {

/// Opens `url` through the world's UrlOpener; false (logged) when refused or none.
bool open_promoted_link(eng::World& w, std::string_view url);

/// The link a tap on an interstitial opens: "market://details?" and the text
/// after the first "?" up to the next "?" or the end; without "?" unchanged.
std::string interstitial_store_link(std::string_view appLink);

/// One offer-wall entry: a tap plays the click and opens `appLink`.
class OfferWallLink final : public eng::Component {
 public:
  std::string appLink;
  void GetApp();
};

/// The offer-wall list. The first time it becomes active with the feed's
/// data it builds one entry per app under `gridLayout` ("TabButton1", ...)
/// 0.1 s later and fills them; it is built once per list object.
class DynamicScrollView final : public eng::Component {
 public:
  struct Def {
    /// Makes one entry under the grid: child 1 a picture, child 2 a text,
    /// and an OfferWallLink.
    std::function<eng::Node&(eng::Node& grid)> item;
    eng::Ref<eng::GridLayout> gridLayout;
    /// The node whose height follows the entries (the grid's node).
    eng::Ref<eng::Node> scrollContent;
    eng::Ref<eng::ScrollView> scrollRect;
  };
  explicit DynamicScrollView(Def def) : def(std::move(def)) {}
  Def def;
  int noOfItems = 0;
  bool offerWallSet = false;

  /// Adds one entry at the end and glides the list to its bottom over 0.2 s.
  void AddNewElement();

  void on_enable() override;

 private:
  eng::Routine build_later();
  eng::Routine glide_to_bottom();
  void set_content_height();
  size_t grid_children() const;
};

/// Shows the offer wall's icons in turn, or the built-in ones without them.
class OfferWallIconChanger final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::ImageView> iconHolder;
    std::vector<eng::SpriteRef> listOfIcons;
    float timePeriodOfChange = 3;  ///< seconds each icon shows
  };
  explicit OfferWallIconChanger(Def def) : def(std::move(def)) {}
  Def def;
  size_t currentIconNumber = 0;

  void on_start() override;

 private:
  eng::Routine cycle(std::vector<eng::SpriteRef> icons);
};

/// A banner that shows the offer wall's apps in turn (or the built-in ones);
/// a tap opens the app on show. Its first child is what shows.
class CorvantaBanner final : public eng::Component {
 public:
  struct Def {
    std::vector<eng::SpriteRef> listOfIcons;
    std::vector<std::string> listOfAppNames, listOfAppLinks;
    float timePeriodOfChange = 15;  ///< seconds each app shows
    bool showOnStart = false;       ///< shows itself when its scene starts
  };
  explicit CorvantaBanner(Def def) : def(std::move(def)) {}
  Def def;
  eng::Ref<eng::ImageView> iconHolder;
  eng::Ref<eng::Text> appNameText;
  size_t currentAppNumber = 0;
  std::string appLink;

  void ShowCorvantaBanner();
  void HideCorvantaBanner();
  void BannerClicked();

  void on_create() override;
  void on_start() override;

 private:
  eng::Routine refresh();
};

/// The interstitial pop-up's picture; the scene gives built-in pictures and links.
class InterstitialLink final : public eng::Component {
 public:
  struct Def {
    eng::SpriteRef startInterstitial, exitInterstitial;
    std::string startInterstitialLink, exitInterstitialLink;
  };
  explicit InterstitialLink(Def def) : def(std::move(def)) {}
  Def def;
  std::string appLink;

  void InitializeStartInterstitial();
  void InitializeExitInterstitial();
  /// Plays the click and opens interstitial_store_link(appLink).
  void GetApp();

  void on_create() override;

 private:
  void show(size_t entry, const eng::SpriteRef& fallback, const std::string& fallback_link);
};

}  // namespace slap
