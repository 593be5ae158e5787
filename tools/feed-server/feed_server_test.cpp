/*
 * Runs the feed server in-process and reads it back through the engine's own download, XML and
 * picture code. The fixture writes a sample feed into a fresh temporary folder, serves it on a
 * free port and installs the downloader in a World; get() steps that world until an answer comes,
 * and picture() adds the decoding of a PNG. The tests walk the sample feed, probe for ways out of
 * the folder, and plant faults to see which step notices them.
 */
#include "tools/feed-server/feed_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "engine/core/world.h"
#include "engine/net/download.h"
#include "engine/net/open_url.h"
#include "engine/net/png.h"
#include "engine/net/url.h"
#include "engine/net/xml.h"
#include "tools/feed-server/sample_feed.h"

namespace feed {
namespace {

namespace fs = std::filesystem;
using namespace eng;

class FeedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    // The process id keeps test programs that run at the same time apart, the serial keeps the
    // tests of one process apart.
    dir_ = fs::temp_directory_path() /
           ("feed_server_test-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
    fs::remove_all(dir_);
    // The served folder is one level down, so a test can put files beside it that must not be
    // reachable and TearDown still removes them.
    root_ = dir_ / "root";
    std::string error;
    ASSERT_TRUE(write_sample_feed(root_, &error)) << error;
    server_ = FeedServer::start({.root = root_}, &error);
    ASSERT_TRUE(server_) << error;
    downloads_ = &Downloads::install(w_);
    w_.log().silence();
  }
  // remove_all deletes links without following them, so the link back to dir_ made in one test is
  // no loop. The server is still running here; it goes with the members afterwards.
  void TearDown() override { fs::remove_all(dir_); }

  std::string feed_url(std::string_view file) const {
    return server_->base_url() + std::string(feed_path) + std::string(file);
  }

  // One download, pumped frame by frame as the game's main loop would.
  DownloadResult get(const DownloadRequest& request) {
    std::optional<DownloadResult> result;
    DownloadHandle h = downloads_->fetch(request, [&](const DownloadResult& r) { result = r; });
    auto start = std::chrono::steady_clock::now();
    // The 10 s limit outlasts the 5 s default timeout of the fault table, so a lost answer becomes
    // an error text and not a hang.
    while (!result && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      downloads_->wait_for_activity(0.01);
      w_.step(1.0f / 60.0f);
    }
    return result.value_or(DownloadResult{.error = "no answer within 10 s"});
  }
  DownloadResult get(std::string url) { return get(DownloadRequest{.url = std::move(url)}); }

  PngDecode picture(std::string_view folder, const std::string& name) {
    EXPECT_TRUE(is_safe_name(name)) << name;
    std::string path = std::string(feed_path) + std::string(folder) + name + ".png";
    DownloadResult r = get(encode_uri(server_->base_url() + path));
    EXPECT_TRUE(r.ok) << r.error;
    // The server counts the decoded path, so the lookup uses path as it was before encode_uri. A
    // count of exactly 1 also means a test may fetch each picture just once.
    EXPECT_EQ(server_->hits(path), 1) << path;
    return decode_png(r.body);
  }

  fs::path dir_, root_;
  // The world goes first, so its idle connections close before the server stops.
  std::unique_ptr<FeedServer> server_;
  World w_;
  Downloads* downloads_ = nullptr;
};

TEST_F(FeedServerTest, TheSampleFeedReadsThroughTheNetworkLayerToItsLastPicture) {
  const SampleFeed& sample = sample_feed();

  DownloadResult wall = get(feed_url("offerwall.xml"));
  ASSERT_TRUE(wall.ok) << wall.error;
  XmlParse p = parse_xml(wall.body);
  ASSERT_TRUE(p.ok) << p.error;
  auto apps = p.document.select("/xml/app");
  ASSERT_EQ(apps.size(), sample.apps.size());
  int self = 0;
  for (size_t i = 0; i < apps.size(); ++i) {
    SCOPED_TRACE(sample.apps[i].name);
    EXPECT_EQ(apps[i]->child_text("name"), sample.apps[i].name);
    std::string link = apps[i]->child_text("link");
    EXPECT_EQ(link, sample.apps[i].link);
    EXPECT_NE(check_url(link).kind, UrlKind::refused) << link;
    self += link.find(sample_self_id) != std::string::npos;
    PngDecode icon = picture("icons/", apps[i]->child_text("icon"));
    ASSERT_TRUE(icon.ok) << icon.error;
    EXPECT_EQ(icon.image.width, 128);
    EXPECT_EQ(icon.image.height, 128);
  }
  EXPECT_EQ(self, 1) << "the sample lists arcade7 itself once";

  DownloadResult inter = get(feed_url("interstitial.xml"));
  ASSERT_TRUE(inter.ok) << inter.error;
  XmlParse q = parse_xml(inter.body);
  ASSERT_TRUE(q.ok) << q.error;
  for (auto [path, entry] :
       {std::pair{"xml/appStart", &sample.start}, {"xml/appExit", &sample.exit}}) {
    SCOPED_TRACE(path);
    const XmlElement* e = q.document.select_one(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->child_text("link"), entry->link);
    PngDecode pic = picture("interstitial/Portrait/", e->child_text("interstitial"));
    ASSERT_TRUE(pic.ok) << pic.error;
    EXPECT_GT(pic.image.height, pic.image.width);
  }
  EXPECT_TRUE(get(server_->base_url() + "/check.txt").ok);
}

TEST_F(FeedServerTest, NoPathLeavesTheServedFolder) {
  std::ofstream(dir_ / "secret.txt") << "secret";
  fs::create_directories(root_ / "links");
  // The request path to this link has no forbidden segment, so resolve() sees the escape only
  // after following the link, when the real path lacks the root component.
  fs::create_symlink(dir_ / "secret.txt", root_ / "links" / "secret.txt");
  fs::create_directory_symlink(dir_, root_ / "links" / "up");

  httplib::Client client("127.0.0.1", server_->port());
  struct Case {
    std::string path;
    int status;
  } cases[] = {
      {"/../secret.txt", 403},     {"/content/../../secret.txt", 403},
      {"/%2e%2e/secret.txt", 403}, {"/content/%2E%2E/%2E%2E/secret.txt", 403},
      {"/./check.txt", 403},       {"/..%5csecret.txt", 403},
      {"/links/secret.txt", 403},  {"/links/up/secret.txt", 403},
      {"//etc/passwd", 404},       {"/content", 404},
      {"/nothing.xml", 404},       {"/check.txt", 200},
  };
  // The %2e and %5c rows show that the check meets decoded text: "/..%5csecret.txt" arrives as one
  // segment holding a backslash. "//etc/passwd" is 404 and not 403 because the empty segment is
  // dropped and etc/passwd is looked up inside the root.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
  }
}

TEST_F(FeedServerTest, AFaultyPathFailsAtTheStepThatMeetsTheFault) {
  // With download the fetch itself is not ok; with reading the bytes arrive but the XML or PNG
  // parser rejects them.
  enum class FailsAt { download, reading, nothing };
  const std::string wall = std::string(feed_path) + "offerwall.xml";
  const std::string icon = std::string(feed_path) + "icons/" + sample_feed().apps[0].icon + ".png";
  struct Case {
    std::string name, path;
    Fault fault;
    FailsAt fails_at;
    double timeout = 5;
  } cases[] = {
      {"404", wall, {.status = 404}, FailsAt::download},
      {"slower than the timeout", wall, {.delay_seconds = 3}, FailsAt::download, 0.3},
      {"slow but in time", wall, {.delay_seconds = 0.1}, FailsAt::nothing},
      {"over the size cap", icon, {.oversize_bytes = 9 << 20}, FailsAt::download},
      {"truncated feed", wall, {.truncate_to = 200}, FailsAt::reading},
      {"not XML", wall, {.body = "<html><body>Service Unavailable</body>"}, FailsAt::reading},
      {"truncated picture", icon, {.truncate_to = 300}, FailsAt::reading},
      {"not a picture", icon, {.body = "GIF89a"}, FailsAt::reading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one server, so an earlier row's fault on another path must go. A handler still
    // delayed after its client timed out keeps its own copy of the fault and doesn't hold the lock
    // while waiting.
    server_->clear_faults();
    server_->set_fault(c.path, c.fault);
    DownloadResult r =
        get(DownloadRequest{.url = server_->base_url() + c.path, .timeout = c.timeout});
    EXPECT_EQ(r.ok, c.fails_at != FailsAt::download) << r.error;
    if (!r.ok) continue;
    bool readable = c.path == wall ? parse_xml(r.body).ok : decode_png(r.body).ok;
    EXPECT_EQ(readable, c.fails_at == FailsAt::nothing);
  }
}

TEST(FeedServerStart, AMissingFolderIsReportedNotServed) {
  std::string error;
  // start() gives up while resolving the folder, before it binds a port or starts a thread.
  EXPECT_FALSE(FeedServer::start({.root = "/nonexistent/feed-root"}, &error));
  EXPECT_NE(error.find("no folder"), std::string::npos);
}

}  // namespace
}  // namespace feed
