// CrossPromotion: the state of the cross-promotion feed that the splash
// waits for and the menus read. The feed lives for the whole program run:
// its flags settle once (with or without data) and its lists are only ever
// appended to. One keep-alive node named "CrossPromotion" carries it; a
// second one made while it lives removes itself, so a visit from the hub
// never starts a second cycle.
//
// The feed server's base address and the connectivity-check address come
// from FeedAddresses (world state, filled from the settings "feed.base_url"
// and "feed.check_url" by the program). With no base address both feeds
// settle at once without data, and the menus work without them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class World;
}

namespace slap {

/// Where the feed comes from; empty: no feed.
struct FeedAddresses {
  std::string base_url;
  std::string check_url;
};

struct GameOfferWall {
  std::string appName, appLink;
  eng::SpriteRef appIcon;
};
struct GameInterstitial {
  std::string appLink;
  eng::SpriteRef appInterstitial;
};

class CrossPromotion;

/// The static fields, for the whole run.
struct CrossPromotionStatics {
  eng::Ref<CrossPromotion> instance;
  bool internetOn = false;
  bool offerwallInitialized = false;
  bool interstitialInitialized = false;
  bool hasData = false;
  bool hasDataInterstitial = false;
  std::vector<GameOfferWall> ListGamesOfferWall;
  std::vector<GameInterstitial> ListGamesInterstitial;
};

class CrossPromotion final : public eng::Component {
 public:
  static CrossPromotionStatics& statics(eng::World& w);
  /// Builds the keep-alive "CrossPromotion" node unless one lives.
  static void ensure(eng::World& w);

  float timeToWait = 5;  ///< seconds a request may take
  float timerTime = 0;
  bool timerExpired = true;

  void SetTimer();
  void TimerTick(float dt);

  void on_create() override;
  void on_frame(float dt) override;

 private:
  void settle_without_data();
};

}  // namespace slap
