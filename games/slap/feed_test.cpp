// The cross-promotion feed against the loopback feed server: every bad
// answer settles the feed, is logged, and leaves the splash and the menus
// working; a good feed fills the offer wall in order without this app, and
// taps open store links only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/node.h"
#include "engine/net/download.h"
#include "engine/net/open_url.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"
#include "engine/ui/graphics.h"
#include "games/hub/scenes.h"
#include "games/slap/cross_promotion.h"
#include "games/slap/menu_manager.h"
#include "games/slap/promotion_views.h"
#include "games/slap/scenes.h"
#include "tools/feed-server/feed_server.h"
#include "tools/feed-server/sample_feed.h"

namespace slap {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* wall = "Canvas/PopUps/PopUpCrossPromotionOfferWall";
constexpr const char* start_picture = "Canvas/PopUps/PopUpInterstitial";
constexpr const char* entries =
    "Canvas/PopUps/PopUpCrossPromotionOfferWall/AnimationHolder/Body/ContentHolder/ContentBg/"
    "ScrollView";

// Puts the feed's folder in front of a file name, giving the path under which set_fault() is told
// which answer to spoil.
std::string at(std::string_view file) {
  return std::string(feed::feed_path) + std::string(file);
}

// One case's sample feed on disk, the server that serves it and the game that reads it. The
// constructor brings up only the folder and the server, so a case can plant its faults before
// start() builds the game and the requests begin.
struct FeedRig {
  fs::path dir;
  std::unique_ptr<feed::FeedServer> server;
  std::unique_ptr<eng::Harness> h;
  std::string base;

  FeedRig() {
    // The process id keeps test programs running side by side apart, the serial number keeps the
    // rigs of one program apart.
    static int serial = 0;
    dir = fs::temp_directory_path() /
          ("slap_feed_test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    std::string error;
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function and cannot be
    // used in a constructor.
    EXPECT_TRUE(feed::write_sample_feed(dir, &error)) << error;
    server = feed::FeedServer::start({.root = dir}, &error);
    EXPECT_TRUE(server) << error;
    // Copied while the server runs, so start() still has an address to give the game after a case
    // has stopped the server.
    base = server->base_url();
  }
  ~FeedRig() {
    // Taken down in reverse: the game while its server still exists, then the server, and the
    // folder it serves last.
    h.reset();
    server.reset();
    fs::remove_all(dir);
  }
  eng::World& w() { return h->world(); }
  CrossPromotionStatics& feed() { return CrossPromotion::statics(w()); }

  /// Enters the duel from its intro with the feed at `base` and short timeouts.
  void start(CrossPromotionLimits limits = {.timeToWait = 0.5f, .overallDeadline = 4}) {
    eng::Harness::Options o;
    o.settings.set("feed.base_url", base);
    o.settings.set("feed.check_url", base + "/check.txt");
    h = std::make_unique<eng::Harness>(o);
    // The cases still search this log afterwards through contains().
    w().log().silence();
    hub::register_game(h->world());
    register_game(h->world());
    // Set before the scene is loaded, because the feed reads its limits once, when it starts.
    w().state<CrossPromotionLimits>() = limits;
    h->load("__QuillmothIntroStatic");
    h->frame();
    h->tap("Canvas/Skip");
    // The start time and the frame count are reset together, because run_until() compares them:
    // frame n is due n/60 s after started_.
    started_ = Clock::now();
    frames_ = 0;
  }
  /// Frames paced so game time never runs ahead of real time, as in the
  /// window, so the cases' times mean the same to the menus and the server.
  bool run_until(const std::function<bool()>& done, double limit_seconds = 10) {
    auto& downloads = w().get<eng::Downloads>();
    const double frame = 1.0 / 60;
    // The limit is counted in frames of this call, so 10 s means about 600 frames, while frames_
    // runs on from call to call to keep the pace.
    for (double t = 0; t < limit_seconds; t += frame) {
      // Waits until the next frame is due. Network activity may end a wait early, so the clock is
      // read again each time: with 30 frames done the next is due at 0.5 s, and at 0.48 s it waits
      // for at most 0.02 s more.
      for (;;) {
        double real = std::chrono::duration<double>(Clock::now() - started_).count();
        if (real >= frames_ * frame) break;
        downloads.wait_for_activity(frames_ * frame - real);
      }
      h->frame();
      ++frames_;
      // Asked only after a frame has run, so a condition that already holds still costs one frame.
      if (done()) return true;
    }
    return false;
  }
  bool in_main_menu() {
    return run_until([&] { return h->scenes().active() == "MainScene"; });
  }
  /// The menus answer: the offer wall opens from the main menu (after the
  /// player closes the feed's start picture, when the feed brought one).
  bool offer_wall_opens() {
    h->run_frames(2);
    if (eng::Node* start = h->find(start_picture); start && start->active())
      h->tap(std::string(start_picture) + "/AnimationHolder/CloseButton");
    if (!h->tap("Canvas/MainMenu/OfferWallButton")) return false;
    // A condition that is never true makes this a plain paced pause of 0.3 s, about 18 frames, for
    // the tap to take effect.
    run_until([] { return false; }, 0.3);
    eng::Node* popup = h->find(wall);
    return popup && popup->active();
  }
  // Entries are numbered from 1, so the first app of the list is read with i = 1.
  std::string entry_name(int i) {
    return h->text(std::string(entries) + "/TabButton" + std::to_string(i) + "/Name");
  }

 private:
  Clock::time_point started_;
  long frames_ = 0;
};

// Builds an offer-wall document from triples of name, link and icon. The strings go in unescaped,
// so they must already be valid as XML text.
std::string offer_wall_of(std::initializer_list<std::array<const char*, 3>> apps) {
  std::string x = "<xml>";
  for (auto& a : apps)
    x += std::string("<app><name>") + a[0] + "</name><link>" + a[1] + "</link><icon>" + a[2] +
         "</icon></app>";
  return x + "</xml>";
}

TEST(CrossPromotionFeed, EveryBadAnswerSettlesTheFeedIsLoggedAndLeavesTheMenusWorking) {
  const std::string good = "market://details?id=com.arcade7.demo.good";
  std::string many = "<xml>";
  // Thirty entries, more than the 20 that may be taken, all sharing one picture so that a single
  // fault slows every icon request.
  for (int i = 0; i < 30; ++i)
    many += "<app><name>n</name><link>" + good + "</link><icon>xinghe_jump</icon></app>";
  many += "</xml>";
  // One bad answer and what must be left of the feed after it. The setup runs before the game
  // starts; has_data and apps speak of the offer wall alone, so one feed's fault can be seen not
  // to spoil the other's entries.
  struct Case {
    const char* name;
    std::function<void(FeedRig&)> setup;
    bool has_data;
    int apps;          // -1: not checked
    int interstitial;  // entries of the interstitial list; -1: not checked
    // Part of a message that must have been logged at warning level.
    const char* logged;
  };
  const Case cases[] = {
      {"server unreachable", [](FeedRig& r) { r.server->stop(); }, false, 0, 0,
       "offer wall feed failed"},
      {"404", [](FeedRig& r) { r.server->set_fault(at("offerwall.xml"), {.status = 404}); }, false,
       0, 2, "offer wall feed failed"},
      {"slower than the timeout",
       [](FeedRig& r) { r.server->set_fault(at("offerwall.xml"), {.delay_seconds = 1.5}); }, false,
       0, 2, "timed out"},
      {"malformed XML",
       [](FeedRig& r) {
         // The app element is never closed.
         r.server->set_fault(at("offerwall.xml"), {.body = "<xml><app><name>a</name></xml>"});
       },
       false, 0, -1, "unreadable"},
      {"truncated XML",
       [](FeedRig& r) { r.server->set_fault(at("offerwall.xml"), {.truncate_to = 60}); }, false, 0,
       -1, "unreadable"},
      {"over the size cap",
       [](FeedRig& r) { r.server->set_fault(at("offerwall.xml"), {.oversize_bytes = 200000}); },
       false, 0, -1, "offer wall feed failed"},
      {"elements missing or empty",
       [](FeedRig& r) {
         // A document that can be read counts as data even when each of its entries is dropped,
         // hence has_data true with no apps.
         r.server->set_fault(at("offerwall.xml"),
                             {.body = "<xml><app><name>a</name></app><app/><app><link/>"
                                      "<icon></icon></app></xml>"});
         r.server->set_fault(at("interstitial.xml"), {.body = "<xml><appExit/></xml>"});
       },
       true, 0, 0, "not a store page"},
      {"truncated picture",
       [](FeedRig& r) { r.server->set_fault(at("icons/mengtu_run.png"), {.truncate_to = 90}); },
       true, 4, -1, "not a usable picture"},
      {"not a PNG",
       [](FeedRig& r) {
         // The answer arrives whole but starts like a GIF. Only this entry is lost, so one of the
         // two interstitials stays and the five offer-wall apps are untouched.
         r.server->set_fault(at("interstitial/Portrait/xinghe_start.png"),
                             {.body = "GIF89a not a png"});
       },
       true, 5, 1, "not a usable picture"},
      {"picture names with spaces, Chinese or reserved characters",
       [good](FeedRig& r) {
         // Of the five names only the last is plain enough to be asked for. The others hold a
         // space, Chinese characters, a path leading out of the folder, and characters with a
         // meaning in an address, so one app remains.
         r.server->set_fault(at("offerwall.xml"),
                             {.body = offer_wall_of({{"a", good.c_str(), "xinghe jump"},
                                                     {"b", good.c_str(), "星河"},
                                                     {"c", good.c_str(), "../icons/xinghe_jump"},
                                                     {"d", good.c_str(), "x?y#z"},
                                                     {"e", good.c_str(), "xinghe_jump"}})});
       },
       true, 1, -1, "icon name \"xinghe jump\" refused"},
      {"an interstitial feed that names this app",
       [](FeedRig& r) {
         // The only entry is this app's own and is left out, which empties the interstitial list
         // while the offer wall keeps its five.
         r.server->set_fault(
             at("interstitial.xml"),
             {.body =
                  "<xml><appStart><link>market://details?id=" + std::string(feed::sample_self_id) +
                  "</link><interstitial>xinghe_start</interstitial></appStart></xml>"});
       },
       true, 5, 0, "names this app"},
      {"icons slow enough to restart the timer for ever",
       [many](FeedRig& r) {
         // Each icon takes 0.4 s, under the 0.5 s timeout, and each request restarts the timer.
         // Twenty of them one after another would need 8 s, so the 2.5 s deadline has to end the
         // cycle.
         r.server->set_fault(at("offerwall.xml"), {.body = many});
         r.server->set_fault(at("icons/xinghe_jump.png"), {.delay_seconds = 0.4});
       },
       true, -1, -1, "deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, because the feed settles once per run and its lists are only
    // appended to.
    FeedRig r;
    c.setup(r);
    r.start({.timeToWait = 0.5f, .overallDeadline = 2.5f});
    // The splash waits for the feed, so reaching the main menu already shows that both halves
    // settled.
    ASSERT_TRUE(r.in_main_menu());
    CrossPromotionStatics& f = r.feed();
    EXPECT_TRUE(f.offerwallInitialized && f.interstitialInitialized);
    EXPECT_EQ(f.hasData, c.has_data);
    if (c.apps >= 0) {
      EXPECT_EQ(f.ListGamesOfferWall.size(), static_cast<size_t>(c.apps));
    }
    if (c.interstitial >= 0) {
      EXPECT_EQ(f.ListGamesInterstitial.size(), static_cast<size_t>(c.interstitial));
    }
    // Checked for every case, including the one whose exact count depends on how far it came
    // before the deadline.
    EXPECT_LE(f.ListGamesOfferWall.size(), 20u);
    EXPECT_TRUE(r.w().log().contains(c.logged, eng::LogLevel::warn));
    EXPECT_TRUE(r.offer_wall_opens());
  }
}

TEST(CrossPromotionFeed, TheOfferWallListsTheFeedInOrderWithoutThisAppAndTapsOpenStorePages) {
  FeedRig r;
  r.start();
  ASSERT_TRUE(r.in_main_menu());
  // Straight from the splash, the feed's start picture is shown; closed, the
  // menu beneath takes the taps at once.
  r.h->frame();
  eng::Node* start_popup = r.h->find(start_picture);
  ASSERT_TRUE(start_popup && start_popup->active());
  ASSERT_TRUE(r.offer_wall_opens());
  // The expected list follows the feed's own rule: sample order, without the entries whose link
  // contains this app's identifier.
  std::vector<const feed::SampleApp*> promoted;
  for (const feed::SampleApp& app : feed::sample_feed().apps)
    if (app.link.find(feed::sample_self_id) == std::string::npos) promoted.push_back(&app);
  // Exactly one sample app must be this app, or the test would not show that it is left out.
  ASSERT_EQ(promoted.size(), feed::sample_feed().apps.size() - 1);
  // The scene has one entry per promoted app, so no entry keeps its placeholder content.
  ASSERT_EQ(r.h->find(entries)->child_count(), promoted.size());
  for (size_t i = 0; i < promoted.size(); ++i) {
    EXPECT_EQ(r.entry_name(static_cast<int>(i) + 1), promoted[i]->name);
    EXPECT_TRUE(r.h->find(std::string(entries) + "/TabButton" + std::to_string(i + 1) + "/Icon")
                    ->get<eng::ImageView>()
                    ->def.sprite);
  }
  auto& opener = r.w().get<eng::UrlOpener>();
  ASSERT_TRUE(r.h->tap(std::string(entries) + "/TabButton1"));
  ASSERT_FALSE(opener.opened().empty());
  EXPECT_EQ(opener.opened().back().url, promoted[0]->link);
  EXPECT_EQ(opener.opened().back().kind, eng::UrlKind::store_page);

  // Both interstitial pictures came; the exit one opens its app's store page.
  ASSERT_EQ(r.feed().ListGamesInterstitial.size(), 2u);
  EXPECT_TRUE(r.feed().hasDataInterstitial);
  auto* menus = r.h->find("Canvas")->get<MenuManager>();
  menus->ShowExitInterstitial();
  // The link is looked up after the exit picture is shown, and GetApp() is called directly in
  // place of a tap.
  auto* link = r.h->find("Canvas/PopUps/PopUpInterstitial")->get_in_children<InterstitialLink>();
  ASSERT_TRUE(link);
  link->GetApp();
  EXPECT_EQ(opener.opened().back().url, "market://details?id=com.arcade7.demo.caihong");
}

TEST(CrossPromotionFeed, EachRequestGivesThePendingRequestOfTheOtherFeedAFreshTimeout) {
  // The interstitial feed takes longer than the timeout; while the offer
  // wall's icons keep arriving more often than that, it is still waited for.
  struct Case {
    // Seconds each icon takes; 0 plants no fault on the icons.
    double icon_delay;
    bool interstitial_arrives;
  };
  for (const Case c : {Case{0.3, true}, Case{0, false}}) {
    SCOPED_TRACE(c.icon_delay);
    FeedRig r;
    // With icons asked for at about 0, 0.3 and 0.6 s, the last restart lets the timer run to 1.1 s
    // and the answer at 0.9 s is in time. With instant icons the last restart comes near 0 and the
    // request is given up at about 0.5 s.
    r.server->set_fault(at("interstitial.xml"), {.delay_seconds = 0.9});
    if (c.icon_delay > 0)
      for (const feed::SampleApp& app : feed::sample_feed().apps)
        r.server->set_fault(at("icons/" + app.icon + ".png"), {.delay_seconds = c.icon_delay});
    // The long deadline keeps out of the way, so the shared timer alone decides the result.
    r.start({.timeToWait = 0.5f, .overallDeadline = 10});
    ASSERT_TRUE(r.in_main_menu());
    EXPECT_EQ(r.feed().hasDataInterstitial, c.interstitial_arrives);
    EXPECT_EQ(r.w().log().contains("interstitial.xml abandoned: timed out"),
              !c.interstitial_arrives);
  }
}

TEST(CrossPromotionFeed, LinksOpenedFromTheFeedAreStorePagesAndAnEmptyIdNamesNoApp) {
  struct Case {
    const char* link;
    const char* opened;
  };
  // A store web address becomes a market link, anything after a second question mark is cut off,
  // and other or empty links come back unchanged.
  const Case cases[] = {
      {"https://play.google.com/store/apps/details?id=abc", "market://details?id=abc"},
      {"market://details?id=abc?x=1", "market://details?id=abc"},
      {"https://example.org/page", "https://example.org/page"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(interstitial_store_link(c.link), c.opened) << c.link;
  EXPECT_TRUE(link_names_app("market://details?id=com.a.b", "com.a.b"));
  EXPECT_FALSE(link_names_app("market://details?id=com.a.b", ""));
  // A base address ending in a slash must not give a double slash, and below, a name with a space
  // gives no address at all.
  EXPECT_EQ(picture_url("http://127.0.0.1:1/", "icons/", "a_b-1"),
            "http://127.0.0.1:1/content/CrossPromotionKestrel/Android/icons/a_b-1.png");
  EXPECT_EQ(picture_url("http://127.0.0.1:1", "icons/", "a b"), "");
}

TEST(CrossPromotionFeed, AHeadlessRunFasterThanRealTimeStillGetsTheWholeFeed) {
  FeedRig r;
  r.start(CrossPromotionLimits{});  // the program's own times: 5 s a request, 15 s in all
  // Frames as fast as the machine runs them, as --headless does: a timer
  // counting frames would give up on the server within milliseconds.
  CrossPromotionStatics& f = r.feed();
  // This is the harness's own run_until(), not the rig's, so nothing holds the frames back to real
  // time.
  ASSERT_TRUE(
      r.h->run_until([&] { return f.offerwallInitialized && f.interstitialInitialized; }, 3600));
  EXPECT_TRUE(f.internetOn);
  EXPECT_TRUE(f.hasData);
  EXPECT_EQ(f.ListGamesOfferWall.size(), feed::sample_feed().apps.size() - 1);
  EXPECT_EQ(f.ListGamesInterstitial.size(), 2u);
  EXPECT_FALSE(r.w().log().contains("abandoned"));
}

}  // namespace
}  // namespace slap
