// CrossPromotion: the cross-promotion feed that the splash waits for and the
// menus read. The feed lives for the whole program run: its flags settle once
// (with or without data) and its lists are only ever appended to. One
// keep-alive node named "CrossPromotion" carries it; a second one made while
// it lives removes itself, so a visit from the hub never starts a second
// cycle.
//
// At start-up it checks that the network answers, then downloads the offer
// wall and the interstitial feed side by side, and the pictures they name.
// Every request restarts one shared 5 s timer (so a request of one feed also
// gives the other's pending request a fresh 5 s); a request not done when it
// runs out is abandoned. Because a server could keep restarting it, the
// whole cycle also has a 15 s deadline after which both feeds settle, and
// at most 20 offer-wall apps are taken. The timer and the deadline count the
// network's real seconds (eng::Downloads::now) in every mode: a pause stops
// neither, and a headless run that outpaces the clock still waits for the
// server.
//
// Everything from the feed is untrusted: a picture name must pass
// eng::is_safe_name (else the entry counts as missing its picture), a link
// that eng::check_url refuses drops its entry, pictures are checked PNGs,
// decoded off the frame loop.
// Entries whose link contains this app's identifier are left out; an empty
// identifier matches nothing. Every failure is logged and settles the feed
// (or drops the entry); nothing is retried.
//
// The addresses come from the settings "feed.base_url" and "feed.check_url".
// With no base address both feeds settle at once without data; without a
// check address the feed server's own root is asked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/sprite.h"

namespace eng {
class World;
class Node;
class Downloads;
struct DownloadResult;
}  // namespace eng

namespace slap {

/// Where the feed comes from: the settings under these keys (scheme, host
/// and port of the feed server; the page that checks the network answers).
/// An empty base address: no feed.
inline constexpr const char* feed_base_url_setting = "feed.base_url";
inline constexpr const char* feed_check_url_setting = "feed.check_url";

/// How long the feed may take and how much it may bring; world state, read
/// when the feed starts (tests shorten the times).
struct CrossPromotionLimits {
  float timeToWait = 5;        ///< seconds a request may take after the latest request started
  float overallDeadline = 15;  ///< seconds after start-up at which both feeds settle
  size_t maxApps = 20;         ///< offer-wall apps taken at most
};

/// The folder of the feed on the server, and where its pictures are.
inline constexpr std::string_view feed_folder = "/content/CrossPromotionKestrel/Android/";
inline constexpr std::string_view icons_folder = "icons/";
inline constexpr std::string_view pictures_folder = "interstitial/Portrait/";
/// Where InitializeOfferWall finds the entries under the object it is given.
inline constexpr std::string_view offer_wall_entries_path =
    "PopUps/PopUpCrossPromotionOfferWall/AnimationHolder/Body/ContentHolder/ContentBg/ScrollView";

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

/// True when `link` names the app `application_id`; an empty id names none.
bool link_names_app(std::string_view link, std::string_view application_id);

/// The address of a picture of the feed: `base_url` + feed folder + `folder`
/// + `name` + ".png", encoded as a URI. Empty when `name` is not a safe name.
std::string picture_url(std::string_view base_url, std::string_view folder, std::string_view name);

class CrossPromotion final : public eng::Component {
 public:
  static CrossPromotionStatics& statics(eng::World& w);
  /// Builds the keep-alive "CrossPromotion" node unless one lives.
  static void ensure(eng::World& w);
  /// The live component, or null.
  static CrossPromotion* Instance(eng::World& w);

  float timeToWait = 5;  ///< seconds a request may take after the latest request started
  float timerTime = 0;   ///< seconds left on the shared timer
  bool timerExpired = true;
  std::string workAsset;  ///< the last feed document downloaded
  float overallDeadline = 15;
  size_t maxApps = 20;
  size_t maxFeedBytes = 64 * 1024;
  size_t maxPictureBytes = 1024 * 1024;

  void SetTimer();
  /// Counts the shared timer down by `dt` seconds.
  void TimerTick(float dt);
  /// Fills the offer-wall entries under `obj` (normally "Canvas") in feed
  /// order: child 1 of each shows the icon, child 2 the name, its
  /// OfferWallLink gets the link. Extra entries are left as they are, and
  /// apps beyond the entries there are not shown.
  void InitializeOfferWall(eng::Node* obj);

  void on_create() override;
  void on_frame(float dt) override;

 private:
  struct Answer;
  eng::Routine start_up();
  eng::Routine offer_wall();
  eng::Routine interstitial();
  /// A `picture` request is decoded (off the frame loop) before it counts as answered.
  eng::Routine request(std::string url, size_t max_bytes, Answer& out, bool picture = false);
  bool past_deadline() const { return elapsed_ >= overallDeadline; }
  bool application_link(std::string_view link) const;
  void settle_without_data();
  std::string base_url_;
  std::string check_url_;
  eng::Downloads* downloads_ = nullptr;
  double clock_ = 0;   // the network's clock at the last frame
  float elapsed_ = 0;  // real seconds since start-up
};

}  // namespace slap
