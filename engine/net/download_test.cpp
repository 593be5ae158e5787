/*
 * Runs the download system end to end, with real HTTP over loopback sockets to servers on their
 * own threads, while the test's thread steps World frames by hand. A fetch returns at once and its
 * callback comes during later frames, so a test starts a request, pumps frames until an Outcome
 * has counted a call, then checks the last result. Several tests step further frames afterwards to
 * catch a second or unwanted call. An Outcome must outlive the requests that report into it, which
 * is why it is declared before their handles.
 */
#include "engine/net/download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "engine/core/world.h"
#include "engine/net/png_fixture.h"

namespace eng {
namespace {

// A server on 127.0.0.1 with a free port, in this process, with one route
// per kind of answer the downloads must cope with.
class LoopbackServer {
 public:
  // Routes are registered and the port is bound before the listening thread starts, so port() and
  // url() are valid once the constructor returns.
  explicit LoopbackServer(std::string host = "127.0.0.1") : host_(std::move(host)) {
    server_.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("你好, arcade7", "text/plain; charset=utf-8");
    });
    server_.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(binary(), "application/octet-stream");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Waiting on the condition variable instead of sleeping lets the destructor end this handler
      // early; a plain sleep could hold up the join for the full 10 seconds.
      stop_cv_.wait_for(lock, std::chrono::seconds(10), [this] { return stopping_; });
      res.set_content("late", "text/plain");
    });
    server_.Get("/big", [](const httplib::Request& req, httplib::Response& res) {
      // The body is complete here, so its length is declared in the headers, and a client with a
      // cap can refuse it before reading: n=5000 against a cap of 1000.
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
    });
    // No declared length: only counting while reading can stop it.
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, 'y');
        // A failed write means the client hung up. Without that check the loop would end only at
        // endless_total, after 1024 chunks of 64 KB.
        if (endless_sent_ >= endless_total || !sink.write(chunk.data(), chunk.size())) {
          sink.done();
          return false;
        }
        endless_sent_ += chunk.size();
        return true;
      });
    });
    server_.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // /hop/N takes N + 1 redirects to reach the text: /hop/2 goes to /hop/1, /hop/0 and then
      // /text, which makes three.
      int n = std::stoi(req.matches[1]);
      res.set_redirect(n == 0 ? "/text" : "/hop/" + std::to_string(n - 1));
    });
    server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    server_.Get("/away", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(req.get_param_value("to"));
    });
    server_.Get("/picture", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::clear_png(4, 4), "image/png");
    });
    // 40 KB that a decoder without a cap on the inflated size takes for 40 MB.
    server_.Get("/bomb", [](const httplib::Request&, httplib::Response& res) {
      // A 16 x 16 RGBA header accounts for 16 * (1 + 4 * 16) = 1040 bytes of pixel data, while
      // this stream inflates to 41943040.
      res.set_content(test::png_inflating_to(16, 16, 40 << 20), "image/png");
    });
    port_ = server_.bind_to_any_port(host_);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening yet,
    // which would leave the join below waiting forever.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    {
      // The flag changes under the mutex so that a /slow handler cannot miss the wake-up between
      // testing the flag and going to sleep. Handlers are released before stop() and join(), and
      // the join comes before any member they use is destroyed.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://" + host_ + ":" + std::to_string(port_) + std::string(path);
  }
  static std::string binary() {
    std::string b;
    // Every byte value appears twice, zero included, so a body cut at a NUL or altered as text
    // would not compare equal.
    for (int i = 0; i < 512; ++i) b += static_cast<char>(i & 0xff);
    return b;
  }
  static constexpr size_t endless_total = 64u << 20;
  size_t endless_sent() const { return endless_sent_; }

 private:
  std::string host_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;
  // Atomic because the server's threads add to it while the test's thread reads it. It is never
  // reset, so it sums all /endless requests to this server.
  std::atomic<size_t> endless_sent_ = 0;
};

// A port on 127.0.0.1 that nothing listens on: bound once, then closed.
int closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0, left by the zeroed address, asks the kernel to pick a free port; getsockname then
  // reads back which one it chose.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Runs frames as the program does (with a short wait for the network between
// them, since test frames are faster than real time) until `done` holds.
bool pump_until(World& w, const std::function<bool()>& done, double limit_seconds = 10) {
  auto start = std::chrono::steady_clock::now();
  auto& d = w.get<Downloads>();
  while (!done()) {
    // The limit turns a callback that never comes into a failed assertion instead of a hang. The
    // condition is tested first, so one that already holds costs no frame.
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(limit_seconds))
      return false;
    d.wait_for_activity(0.01);
    w.step(1.0f / 60.0f);
  }
  return true;
}

struct Outcome {
  int calls = 0;
  DownloadResult last;
  DownloadDone record() {
    // The callback captures this, so the Outcome must stay at the same address while a request can
    // still report.
    return [this](const DownloadResult& r) {
      ++calls;
      last = r;
    };
  }
};

class DownloadsTest : public ::testing::Test {
 protected:
  // The reference is bound from w, so w has to be declared before downloads.
  DownloadsTest() : downloads(Downloads::install(w)) { w.log().silence(); }
  // The world goes first, so its idle connections close before the server stops.
  LoopbackServer server;
  World w;
  Downloads& downloads;
};

TEST_F(DownloadsTest, TextAndBytesArriveWholeOnTheMainLoopAfterRedirects) {
  struct Case {
    std::string path, body;
  } cases[] = {
      {"/text", "你好, arcade7"},
      {"/bytes", LoopbackServer::binary()},
      {"/hop/2", "你好, arcade7"},  // three redirects: the most allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome o;
    DownloadHandle h = downloads.fetch({.url = server.url(c.path)}, o.record());
    EXPECT_EQ(o.calls, 0) << "never called back from inside fetch";
    ASSERT_TRUE(pump_until(w, [&] { return o.calls > 0; }));
    EXPECT_TRUE(o.last.ok) << o.last.error;
    EXPECT_EQ(o.last.status, 200);
    EXPECT_EQ(o.last.body, c.body);
    EXPECT_FALSE(h.pending());
    // One more frame after the result shows that a finished request does not report again.
    w.step(1.0f / 60.0f);
    EXPECT_EQ(o.calls, 1);
  }
}

TEST_F(DownloadsTest, EveryFailureIsReportedOnceWithoutABodyAndLogged) {
  const size_t small_cap = 1000;
  struct Case {
    std::string name;
    std::string url;
    // A piece of the expected message. "onnect" and "edirect" leave out the first letter so that
    // either case matches.
    std::string error;
    // Zero leaves the status unchecked. The cap cases expect 200 because the headers had arrived
    // before the body was turned down.
    int status = 0;
    double timeout = 5;
    size_t max_bytes = DownloadRequest{}.max_bytes;
  } cases[] = {
      {"unreachable", "http://127.0.0.1:" + std::to_string(closed_port()) + "/text", "onnect"},
      {"404", server.url("/missing"), "HTTP 404", 404},
      {"slower than the timeout", server.url("/slow"), "timed out", 0, 0.3},
      {"declared length over the cap", server.url("/big?n=5000"), "cap", 200, 5, small_cap},
      {"endless body over the cap", server.url("/endless"), "cap", 200, 5, small_cap},
      {"too many redirects", server.url("/hop/5"), "edirect"},
      {"redirect to a file", server.url("/to-file"), "file"},
      {"not http", "ftp://127.0.0.1/feed.xml", "not an http"},
      {"not a URL", "feed.xml", "not an http"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case so that the warning looked for below can only come from this request.
    w.log().clear();
    Outcome o;
    DownloadHandle h =
        downloads.fetch({.url = c.url, .timeout = c.timeout, .max_bytes = c.max_bytes}, o.record());
    ASSERT_TRUE(pump_until(w, [&] { return o.calls > 0; }));
    w.step(1.0f / 60.0f);
    EXPECT_EQ(o.calls, 1);
    EXPECT_FALSE(o.last.ok);
    EXPECT_TRUE(o.last.body.empty());
    EXPECT_FALSE(o.last.error.empty());
    EXPECT_NE(o.last.error.find(c.error), std::string::npos) << o.last.error;
    if (c.status) {
      EXPECT_EQ(o.last.status, c.status);
    }
    EXPECT_TRUE(w.log().contains("download failed: " + c.url, LogLevel::warn));
  }
}

TEST_F(DownloadsTest, ABodyOverTheCapStopsBeingReadAtOnce) {
  Outcome o;
  DownloadHandle h =
      downloads.fetch({.url = server.url("/endless"), .max_bytes = 1000}, o.record());
  ASSERT_TRUE(pump_until(w, [&] { return o.calls > 0; }));
  EXPECT_FALSE(o.last.ok);
  // What the socket buffers take before the client hangs up, not the 64 MB.
  EXPECT_LT(server.endless_sent(), LoopbackServer::endless_total / 4);
}

// Covers three ways to give up a request: the handle leaves its scope, the owner node goes away
// with its parent, and cancel() is called.
TEST_F(DownloadsTest, ADroppedHandleOrADestroyedOwnerGetsNoCallback) {
  Outcome dropped, owned, cancelled, control;
  { DownloadHandle h = downloads.fetch({.url = server.url("/text")}, dropped.record()); }
  Node& parent = w.create("Canvas");
  Node& owner = parent.add_child("CrossPromotion");
  downloads.fetch_for(&owner, {.url = server.url("/text")}, owned.record());
  DownloadHandle c = downloads.fetch({.url = server.url("/text")}, cancelled.record());
  c.cancel();
  parent.destroy();
  w.step(1.0f / 60.0f);
  EXPECT_EQ(downloads.pending(), 0u);

  // The control request uses the same route and starts last. Waiting for it gives the abandoned
  // answers time to arrive; without it, zero calls might only mean that nothing had come back yet.
  DownloadHandle h = downloads.fetch({.url = server.url("/text")}, control.record());
  ASSERT_TRUE(pump_until(w, [&] { return control.calls > 0; }));
  for (int i = 0; i < 10; ++i) w.step(1.0f / 60.0f);
  EXPECT_EQ(dropped.calls + owned.calls + cancelled.calls, 0);
}

TEST_F(DownloadsTest, AnOwnedRequestReportsWhileItsOwnerLives) {
  Outcome o;
  Node& owner = w.create("CrossPromotion");
  // No handle is kept here, so this also shows that an owned request does not depend on one.
  downloads.fetch_for(&owner, {.url = server.url("/text")}, o.record());
  ASSERT_TRUE(pump_until(w, [&] { return o.calls > 0; }));
  EXPECT_TRUE(o.last.ok);
}

TEST_F(DownloadsTest, OfflineFailsNewAndRunningRequestsOnTheNextFrame) {
  Outcome running, fresh;
  // /slow holds its answer for up to 10 seconds, so a result within the next frames must come from
  // going offline and not from the server.
  DownloadHandle a = downloads.fetch({.url = server.url("/slow")}, running.record());
  w.step(1.0f / 60.0f);
  downloads.set_offline(true);
  DownloadHandle b = downloads.fetch({.url = server.url("/text")}, fresh.record());
  // Neither set_offline nor a fetch made while offline may call back from inside itself; both
  // failures wait for the next step.
  EXPECT_EQ(running.calls + fresh.calls, 0);
  w.step(1.0f / 60.0f);
  for (Outcome* o : {&running, &fresh}) {
    EXPECT_EQ(o->calls, 1);
    EXPECT_EQ(o->last.error, "offline");
  }
}

// A second loopback address plays a public host: the rule then sees a
// request that starts on the internet and is sent back to this machine.
TEST(DownloadRedirects, AFeedOnAPublicHostIsNeverSentToAPrivateOne) {
  LoopbackServer local;                   // 127.0.0.1: this machine
  LoopbackServer outside("127.0.0.2");    // stands for a host on the internet
  LoopbackServer elsewhere("127.0.0.2");  // another one
  World w;
  w.log().silence();
  Downloads& downloads =
      Downloads::install(w, {.is_public = [](std::string_view ip) { return ip == "127.0.0.2"; }});
  auto away = [](const LoopbackServer& from, const std::string& to) {
    // The target is encoded because it travels as a query value; /away gets it back decoded.
    return from.url("/away?to=" + percent_encode(to));
  };
  // The /away answer counts as a redirect too. Going on to /hop/1 makes three in all, which is
  // allowed, and /hop/2 makes four, which is not. The loopback case also shows that a request
  // which starts on a private host may stay on one.
  struct Case {
    const char* name;
    std::string url;
    const char* error;  // null: arrives
  } cases[] = {
      {"public to loopback", away(outside, local.url("/text")), "127.0.0.1 is not a public"},
      {"public to a private address", away(outside, "http://10.11.12.13/feed.xml"),
       "10.11.12.13 is not a public"},
      {"public to the cloud's secrets", away(outside, "http://169.254.169.254/latest/"),
       "169.254.169.254 is not a public"},
      {"public to a name of this machine",
       away(outside, "http://localhost:" + std::to_string(local.port()) + "/text"), "not a public"},
      {"public to public", away(outside, elsewhere.url("/text")), nullptr},
      {"loopback within loopback", away(local, local.url("/hop/1")), nullptr},
      {"four redirects", away(outside, elsewhere.url("/hop/2")), "more than 3 redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o;
    DownloadHandle h = downloads.fetch({.url = c.url}, o.record());
    ASSERT_TRUE(pump_until(w, [&] { return o.calls > 0; }));
    if (!c.error) {
      EXPECT_TRUE(o.last.ok) << o.last.error;
      EXPECT_EQ(o.last.body, "你好, arcade7");
    } else {
      EXPECT_FALSE(o.last.ok);
      EXPECT_TRUE(o.last.body.empty());
      EXPECT_NE(o.last.error.find(c.error), std::string::npos) << o.last.error;
    }
  }
}

TEST_F(DownloadsTest, APictureArrivesDecodedOnALaterFrameAndABombFailsIt) {
  Outcome picture, bomb, dropped;
  DownloadHandle a =
      downloads.fetch({.url = server.url("/picture"), .picture = PngLimits{}}, picture.record());
  // The bomb is small as a file and declares only 16 x 16 pixels, so it passes the byte and
  // dimension limits and fails on its inflated size.
  DownloadHandle b =
      downloads.fetch({.url = server.url("/bomb"), .picture = PngLimits{}}, bomb.record());
  {
    DownloadHandle gone =
        downloads.fetch({.url = server.url("/picture"), .picture = PngLimits{}}, dropped.record());
  }
  ASSERT_TRUE(pump_until(w, [&] { return picture.calls > 0 && bomb.calls > 0; }));
  EXPECT_TRUE(picture.last.ok) << picture.last.error;
  EXPECT_EQ(picture.last.picture.width, 4);
  // Four bytes for each of 4 x 4 pixels, all zero: 64 bytes of clear black.
  EXPECT_EQ(picture.last.picture.rgba, std::vector<uint8_t>(4 * 4 * 4, 0));
  EXPECT_FALSE(bomb.last.ok);
  EXPECT_NE(bomb.last.error.find("inflates past"), std::string::npos) << bomb.last.error;
  EXPECT_TRUE(bomb.last.picture.rgba.empty());
  // Further frames give the dropped picture time to download and decode, so a stray callback would
  // show up.
  for (int i = 0; i < 10; ++i) w.step(1.0f / 60.0f);
  EXPECT_EQ(dropped.calls, 0);
  EXPECT_EQ(downloads.pending(), 0u);
}

}  // namespace
}  // namespace eng
