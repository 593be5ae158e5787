// What the network layer costs a frame: polling with nothing and with slow
// transfers in flight (against a loopback feed server), and the reading of a
// feed and of an icon that follows each download.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/world.h"
#include "engine/net/download.h"
#include "engine/net/png.h"
#include "engine/net/url.h"
#include "engine/net/xml.h"
#include "tools/feed-server/feed_server.h"
#include "tools/feed-server/sample_feed.h"

namespace {

using namespace eng;

void BM_PollIdle(benchmark::State& state) {
  // No download is ever started here, so this is the base cost a frame pays for having the module
  // installed.
  World w;
  Downloads& d = Downloads::install(w);
  for (auto _ : state) d.on_frame_begin(w);
}
BENCHMARK(BM_PollIdle);

// The frame's share while `n` transfers wait on a server that answers late.
void BM_PollWithSlowTransfers(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id keeps benchmarks running at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("net_bench-" + std::to_string(getpid()));
  feed::write_sample_feed(root);
  auto server = feed::FeedServer::start({.root = root});
  const std::string path = std::string(feed::feed_path) + "offerwall.xml";
  // The answer comes after 30 s and the transfers allow 60 s, so they are meant to stay pending
  // while the polls are timed.
  server->set_fault(path, {.delay_seconds = 30});
  World w;
  w.log().silence();
  Downloads& d = Downloads::install(w);
  std::vector<DownloadHandle> handles;
  for (int i = 0; i < state.range(0); ++i)
    handles.push_back(d.fetch({.url = server->base_url() + path, .timeout = 60}, nullptr));
  // Untimed, so that setting up the connections does not count towards the measured frames.
  for (int i = 0; i < 50; ++i) d.on_frame_begin(w);  // connected and waiting
  for (auto _ : state) d.on_frame_begin(w);
  // Order matters: the handles are dropped and the module polled once more while the server is
  // still up, then the server stops, and its folder is deleted last.
  handles.clear();
  d.on_frame_begin(w);
  server.reset();
  fs::remove_all(root);
}
BENCHMARK(BM_PollWithSlowTransfers)->Arg(2)->Arg(8);

// The root and element names must match the "/xml/app" path that BM_ReadOfferWall selects, or it
// would time an empty loop.
std::string offer_wall(int apps) {
  std::string x = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<xml>\n";
  for (int i = 0; i < apps; ++i)
    x += "<app><name>星河跳跳" + std::to_string(i) +
         "</name><link>market://details?id=com.arcade7.demo.app" + std::to_string(i) +
         "</link><icon>icon_" + std::to_string(i) + "</icon></app>\n";
  return x + "</xml>\n";
}

void BM_ReadOfferWall(benchmark::State& state) {
  std::string text = offer_wall(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    XmlParse p = parse_xml(text);
    // The selected elements are pointers, so the parse result has to stay alive for the whole
    // loop.
    for (const XmlElement* app : p.document.select("/xml/app")) {
      std::string name = app->child_text("name");
      benchmark::DoNotOptimize(name);
    }
  }
  // Lets the report show bytes per second, which makes the 20 and 200 app feeds comparable.
  state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ReadOfferWall)->Arg(20)->Arg(200);

void BM_DecodeIcon(benchmark::State& state) {
  // Drawn once outside the loop, so drawing and encoding the picture are not timed.
  std::string png = feed::draw_picture_png(0, false);
  for (auto _ : state) {
    PngDecode d = decode_png(png);
    benchmark::DoNotOptimize(d.image.rgba.data());
  }
}
BENCHMARK(BM_DecodeIcon);

void BM_EncodePictureAddress(benchmark::State& state) {
  // Built before the loop, so that making the string is not part of the cost.
  std::string url =
      "http://127.0.0.1:8787/content/CrossPromotionKestrel/Android/interstitial/Portrait/"
      "xinghe_start.png";
  for (auto _ : state) benchmark::DoNotOptimize(encode_uri(url));
}
BENCHMARK(BM_EncodePictureAddress);

}  // namespace
