/*
 * Fills the world's shared promotion state from an XML feed and the pictures it names. `on_create`
 * keeps a single instance and either settles at once without data or starts `start_up`, which
 * probes the network and then launches the offer wall and interstitial routines side by side. Both
 * go through `request`, which waits on the timer that `on_frame` runs down. Success and failure
 * alike end in raising the initialized flags, so a menu can wait for those and only then look at
 * the has-data ones. `InitializeOfferWall` later copies the gathered apps into a scene's list.
 */
#include "games/slap/cross_promotion.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/host/settings.h"
#include "engine/net/download.h"
#include "engine/net/open_url.h"
#include "engine/net/url.h"
#include "engine/net/xml.h"
#include "engine/scene/keep_alive.h"
#include "engine/ui/graphics.h"
#include "games/slap/global_variables.h"
#include "games/slap/promotion_views.h"

namespace slap {

struct CrossPromotion::Answer {
  bool done = false;  // an answer came before the timer or the deadline ran out
  eng::DownloadResult result;
};

namespace {

// The sprite of a picture download, or null when none came (the download
// has logged why, a body that is no usable picture included).
eng::SpriteRef picture_from(const eng::DownloadResult& r, std::string_view what) {
  if (!r.ok) return nullptr;
  return eng::make_image_sprite(r.picture, std::string(what));
}

}  // namespace

bool link_names_app(std::string_view link, std::string_view application_id) {
  // An empty id must be ruled out first: an empty string is found in any text, so each link would
  // seem to name this app.
  return !application_id.empty() && link.find(application_id) != std::string_view::npos;
}

// The address of a file of the feed folder on the server at `base_url`.
std::string feed_file_url(std::string_view base_url, std::string_view file) {
  // Trailing slashes are dropped so that the address gives the same result whether or not it was
  // set with one.
  std::string url(base_url);
  while (!url.empty() && url.back() == '/') url.pop_back();
  url += feed_folder;
  url += file;
  return eng::encode_uri(url);
}

// The name comes from the feed, so it is checked before it becomes part of a path. An empty result
// means the name was refused, and callers must test for it before making a request.
std::string picture_url(std::string_view base_url, std::string_view folder, std::string_view name) {
  if (!eng::is_safe_name(name)) return {};
  return feed_file_url(base_url, std::string(folder) + std::string(name) + ".png");
}

CrossPromotionStatics& CrossPromotion::statics(eng::World& w) {
  return w.state<CrossPromotionStatics>();
}

void CrossPromotion::ensure(eng::World& w) {
  if (statics(w).instance) return;
  w.create("CrossPromotion").add<CrossPromotion>();
}

CrossPromotion* CrossPromotion::Instance(eng::World& w) {
  return statics(w).instance.get();
}

void CrossPromotion::SetTimer() {
  timerExpired = false;
  timerTime = timeToWait;
}

// Once set, the flag stays up until `SetTimer` starts the next wait.
void CrossPromotion::TimerTick(float dt) {
  timerTime -= dt;
  if (timerTime <= 0) timerExpired = true;
}

void CrossPromotion::on_create() {
  eng::World& w = world();
  CrossPromotionStatics& s = statics(w);
  // Every menu scene makes sure one exists; the first one lives on.
  if (!eng::keep_single(*this, s.instance)) return;
  // A duplicate has already returned above, before it could settle the shared flags or start a
  // second round of downloads.
  node().set_name("CrossPromotion");
  const CrossPromotionLimits& limits = w.state<CrossPromotionLimits>();
  timeToWait = limits.timeToWait;
  overallDeadline = limits.overallDeadline;
  maxApps = limits.maxApps;
  const eng::Settings& settings = w.state<eng::Settings>();
  base_url_ = settings.get_text(feed_base_url_setting, "");
  check_url_ = settings.get_text(feed_check_url_setting, "");
  if (base_url_.empty()) {
    w.log().info("cross-promotion: no feed address set; the menus go on without the feed");
    settle_without_data();
    return;
  }
  downloads_ = w.find_system<eng::Downloads>();
  if (!downloads_) {
    w.log().warn("cross-promotion: no downloads in this world; the feed is left out");
    settle_without_data();
    return;
  }
  // Has to be set before the first frame, which takes its step from here; starting from zero, that
  // step could use up the timer at once.
  clock_ = downloads_->now();
  start_routine("CrossPromotion", start_up());
}

// Both initialized flags go up although nothing was loaded: whoever waits for them is let through
// and finds no data.
void CrossPromotion::settle_without_data() {
  CrossPromotionStatics& s = statics(world());
  s.internetOn = false;
  s.hasData = false;
  s.hasDataInterstitial = false;
  s.offerwallInitialized = true;
  s.interstitialInitialized = true;
}

void CrossPromotion::on_frame(float) {
  // The network's clock, not the frames': a pause must not make the splash
  // wait longer, and a headless run, whose frames go faster than real time,
  // must still give the server its seconds.
  if (!downloads_) return;
  double now = downloads_->now();
  float dt = static_cast<float>(now - clock_);
  clock_ = now;
  // `elapsed_` adds up over all requests and is never set back here, while the timer starts anew
  // with each of them.
  elapsed_ += dt;
  TimerTick(dt);
}

bool CrossPromotion::application_link(std::string_view link) const {
  return link_names_app(link, GlobalVariables::statics(world()).applicationID);
}

// The url is taken by value because a coroutine outlives the temporary it is called with. `out` is
// a reference, so the caller must keep the answer alive until the wait is over; the routines here
// hold it in their own frames.
eng::Routine CrossPromotion::request(std::string url, size_t max_bytes, Answer& out, bool picture) {
  out = {};
  out.result.url = url;
  if (past_deadline()) {
    out.result.error = "the feed's overall deadline has passed";
    co_return;
  }
  // Lives in this coroutine's frame and is written by the download's callback, as `out` is.
  bool answered = false;
  // The transfer's own limit is only a backstop: the shared timer decides.
  std::optional<eng::PngLimits> decode;
  if (picture) decode = eng::PngLimits{.max_bytes = max_bytes};
  eng::DownloadHandle handle = downloads_->fetch(
      {.url = url, .timeout = overallDeadline, .max_bytes = max_bytes, .picture = decode},
      [&out, &answered](const eng::DownloadResult& r) {
        out.result = r;
        answered = true;
      });
  // The timer belongs to the whole object: with both feed routines running, a request by one also
  // restarts the wait of the other. The overall deadline is what bounds the total.
  SetTimer();
  co_await eng::wait_until([&] { return answered || timerExpired || past_deadline(); });
  if (answered) {
    out.done = true;
    co_return;
  }
  // Must come before the coroutine ends; a late callback would otherwise write to `answered` and
  // `out` after they are gone.
  handle.cancel();
  out.result.error = past_deadline() ? "the feed's overall deadline has passed" : "timed out";
  world().log().warn("cross-promotion: {} abandoned: {}", url, out.result.error);
}

eng::Routine CrossPromotion::start_up() {
  eng::World& w = world();
  std::string check = check_url_.empty() ? base_url_ + "/" : check_url_;
  Answer answer;
  co_await request(eng::encode_uri(check), maxFeedBytes, answer);
  // The network answers when the check came back in time, error or not.
  statics(w).internetOn = answer.done;
  if (!answer.done) w.log().warn("cross-promotion: no network; the feed is left out");
  // Started only now because both routines read `internetOn` as their first step. They also run
  // when there is no network, to raise their flags.
  start_routine("OfferWall", offer_wall());
  start_routine("Interstitial", interstitial());
}

eng::Routine CrossPromotion::offer_wall() {
  eng::World& w = world();
  CrossPromotionStatics& s = statics(w);
  // The data flag is written before the initialized one, so the latter announces a finished
  // result. Each way out of the routine must pass through here, or a waiting menu would not learn
  // that the feed has ended.
  auto settle = [&s](bool has_data) {
    s.hasData = has_data;
    s.offerwallInitialized = true;
  };
  if (!s.internetOn) {
    settle(false);
    co_return;
  }
  Answer feed;
  co_await request(feed_file_url(base_url_, "offerwall.xml"), maxFeedBytes, feed);
  if (!feed.result.ok) {
    w.log().warn("cross-promotion: offer wall feed failed: {}", feed.result.error);
    settle(false);
    co_return;
  }
  // The member is shared with `interstitial`, which may replace it while icons are still loading
  // here; after the entries are copied, this routine no longer needs it.
  workAsset = feed.result.body;
  eng::XmlParse xml = eng::parse_xml(workAsset, {.max_bytes = maxFeedBytes});
  if (!xml.ok) {
    w.log().warn("cross-promotion: offer wall feed unreadable: {}", xml.error);
    settle(false);
    co_return;
  }
  // Copies: the document goes on being read across frames.
  struct Entry {
    std::string name, link, icon;
  };
  std::vector<Entry> entries;
  for (const eng::XmlElement* app : xml.document.select("/xml/app")) {
    Entry e{app->child_text("name"), app->child_text("link"), app->child_text("icon")};
    if (application_link(e.link)) continue;  // this app itself
    // Checked after this app itself is skipped, so it takes up no place. Entries dropped further
    // down do count: with a limit of 10 and two icons missing, 8 apps are shown.
    if (entries.size() == maxApps) {
      w.log().warn("cross-promotion: offer wall lists more than {} apps; the rest are left out",
                   maxApps);
      break;
    }
    entries.push_back(std::move(e));
  }
  for (Entry& e : entries) {
    // The link and the icon name are checked before the download, so no request is spent on an app
    // that would be left out anyway.
    if (eng::check_url(e.link).kind == eng::UrlKind::refused) {
      w.log().warn(
          "cross-promotion: offer wall app \"{}\" left out: its link \"{}\" is not a "
          "store page",
          e.name, e.link);
      continue;
    }
    std::string url = picture_url(base_url_, icons_folder, e.icon);
    if (url.empty()) {
      w.log().warn("cross-promotion: offer wall app \"{}\" left out: icon name \"{}\" refused",
                   e.name, e.icon);
      continue;
    }
    Answer icon;
    // Icons are fetched one after the other, which keeps the feed's order and gives each request a
    // fresh timer.
    co_await request(url, maxPictureBytes, icon, true);
    eng::SpriteRef sprite = picture_from(icon.result, "icon");
    if (!sprite) {
      w.log().warn("cross-promotion: offer wall app \"{}\" left out: no icon", e.name);
      continue;
    }
    s.ListGamesOfferWall.push_back({std::move(e.name), std::move(e.link), std::move(sprite)});
  }
  // True even when no app survived the checks: it says that the feed was read, not that the list
  // has entries.
  settle(true);
}

eng::Routine CrossPromotion::interstitial() {
  eng::World& w = world();
  CrossPromotionStatics& s = statics(w);
  auto settle = [&s](bool has_data) {
    s.hasDataInterstitial = has_data;
    s.interstitialInitialized = true;
  };
  if (!s.internetOn) {
    settle(false);
    co_return;
  }
  Answer feed;
  co_await request(feed_file_url(base_url_, "interstitial.xml"), maxFeedBytes, feed);
  if (!feed.result.ok) {
    w.log().warn("cross-promotion: interstitial feed failed: {}", feed.result.error);
    settle(false);
    co_return;
  }
  eng::XmlParse xml = eng::parse_xml(feed.result.body, {.max_bytes = maxFeedBytes});
  if (!xml.ok) {
    w.log().warn("cross-promotion: interstitial feed unreadable: {}", xml.error);
    settle(false);
    co_return;
  }
  struct Entry {
    std::string link, picture;
  };
  // Slot 0 is the start picture, slot 1 the exit one; an element absent from the feed leaves its
  // slot with empty strings.
  Entry entries[2];
  const char* paths[2] = {"xml/appStart", "xml/appExit"};
  for (int i = 0; i < 2; ++i) {
    if (const eng::XmlElement* e = xml.document.select_one(paths[i]))
      entries[i] = {e->child_text("link"), e->child_text("interstitial")};
    // A link to this app in either slot drops both, and does so before a picture is requested.
    if (application_link(entries[i].link)) {
      w.log().warn("cross-promotion: interstitial feed names this app; it is left out");
      settle(false);
      co_return;
    }
  }
  // The body can be moved away now, as the links and names have been copied out of the document.
  workAsset = std::move(feed.result.body);
  bool exit_arrived = false;
  for (int i = 0; i < 2; ++i) {
    const char* which = i == 0 ? "start" : "exit";
    Entry& e = entries[i];
    // The store form of the link is what gets checked, but the entry keeps the link as the feed
    // gave it.
    if (eng::check_url(interstitial_store_link(e.link)).kind == eng::UrlKind::refused) {
      w.log().warn("cross-promotion: {} interstitial left out: its link \"{}\" is not a store page",
                   which, e.link);
      continue;
    }
    std::string url = picture_url(base_url_, pictures_folder, e.picture);
    if (url.empty()) {
      w.log().warn("cross-promotion: {} interstitial left out: picture name \"{}\" refused", which,
                   e.picture);
      continue;
    }
    Answer picture;
    co_await request(url, maxPictureBytes, picture, true);
    eng::SpriteRef sprite = picture_from(picture.result, "interstitial");
    if (!sprite) {
      w.log().warn("cross-promotion: {} interstitial left out: no picture", which);
      continue;
    }
    s.ListGamesInterstitial.push_back({std::move(e.link), std::move(sprite)});
    if (i == 1) exit_arrived = true;
  }
  // Only the exit picture decides: if the start one alone arrives, the list has an entry and the
  // flag is still false. If the start one is dropped, the exit entry sits at index 0.
  settle(exit_arrived);
}

void CrossPromotion::InitializeOfferWall(eng::Node* obj) {
  eng::World& w = world();
  const CrossPromotionStatics& s = statics(w);
  if (!s.hasData || !obj) return;
  eng::Node* list = obj->find(offer_wall_entries_path);
  if (!list) {
    w.log().warn("cross-promotion: no offer wall list under {}", obj->name());
    return;
  }
  // Five apps and three places fill three; with more places than apps, the remaining ones keep
  // what the scene gave them.
  const size_t n = std::min(s.ListGamesOfferWall.size(), list->child_count());
  for (size_t i = 0; i < n; ++i) {
    const GameOfferWall& app = s.ListGamesOfferWall[i];
    eng::Node* entry = list->child(i);
    // Children are found by position, 1 for the icon and 2 for the name, so reordering them in the
    // scene breaks this. A missing child or component is passed over.
    if (eng::Node* c = entry->child(1))
      if (auto* icon = c->get<eng::ImageView>()) icon->def.sprite = app.appIcon;
    if (eng::Node* c = entry->child(2))
      if (auto* text = c->get<eng::Text>()) text->set_text(app.appName);
    if (auto* link = entry->get<OfferWallLink>()) link->appLink = app.appLink;
  }
}

}  // namespace slap
