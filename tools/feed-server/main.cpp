// feed-server: serves a folder laid out as the cross-promotion feed on
// 127.0.0.1, with a sample feed of our own written on request.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/feed-server/feed_server.h"
#include "tools/feed-server/sample_feed.h"

namespace {

// The folder and port defaults in this text repeat the initial values of root and port in main;
// change them together.
constexpr const char* usage =
    R"(Usage: feed-server [--root DIR] [--port N] [--sample] [--sample-only]

Serves the files under DIR on http://127.0.0.1:N until interrupted (Ctrl-C).

  --root DIR     folder to serve (default: feed-root in the current folder)
  --port N       port to listen on (default 8787; 0 picks a free one)
  --sample       write the sample feed into DIR first (also done when DIR
                 does not exist yet)
  --sample-only  write the sample feed into DIR and exit
  --help         this text

Point arcade7 at it with
  arcade7 --set feed.base_url=http://127.0.0.1:N --set feed.check_url=http://127.0.0.1:N/check.txt
)";

// Exit code 2 marks a wrong command line; failures to write the feed or start the server exit with
// 1.
int bad_usage(const std::string& why) {
  std::cerr << "feed-server: " << why << "\n\n" << usage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path root = "feed-root";
  int port = 8787;
  bool sample = false, sample_only = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the option's value so the loop does not read it as an option; an option that
    // comes last yields null.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (a == "--help" || a == "-h") {
      std::cout << usage;
      return 0;
    } else if (a == "--root") {
      const char* v = value();
      if (!v) return bad_usage("--root takes a folder");
      root = v;
    } else if (a == "--port") {
      const char* v = value();
      char* end = nullptr;
      long n = v ? std::strtol(v, &end, 10) : -1;
      // The test of v comes first because end stays null without a value. Trailing text such as
      // the x of "80x" is rejected, and the range is checked on the long, before the cast could
      // cut it down.
      if (!v || *end || n < 0 || n > 65535) return bad_usage("--port takes a number 0..65535");
      port = static_cast<int>(n);
    } else if (a == "--sample") {
      sample = true;
    } else if (a == "--sample-only") {
      sample = sample_only = true;
    } else {
      return bad_usage("unknown argument '" + a + "'");
    }
  }

  // An existing folder is left as it is unless a sample was asked for; then files of the same
  // names are overwritten.
  if (sample || !std::filesystem::exists(root)) {
    std::string error;
    if (!feed::write_sample_feed(root, &error)) {
      std::cerr << "feed-server: " << error << "\n";
      return 1;
    }
    std::cout << "wrote the sample feed into " << root.string() << "\n";
  }
  if (sample_only) return 0;

  // The server's threads inherit this mask, so only sigwait below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Must precede start(), which creates the threads. A signal that comes before sigwait stays
  // pending and is picked up there.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::string error;
  auto server = feed::FeedServer::start({.root = root,
                                         .port = port,
                                         .log =
                                             [](std::string_view line) {
                                               // A string_view need not end in a zero byte, hence
                                               // the explicit length.
                                               std::printf("%.*s\n", int(line.size()), line.data());
                                               std::fflush(stdout);
                                             }},
                                        &error);
  if (!server) {
    std::cerr << "feed-server: " << error << "\n";
    return 1;
  }
  std::cout << "serving " << std::filesystem::absolute(root).string() << " at "
            << server->base_url() << "\n"
            << "  --set feed.base_url=" << server->base_url()
            << " --set feed.check_url=" << server->base_url() << "/check.txt\n"
            << std::flush;
  int sig = 0;
  // sigwait returns here as an ordinary call, so stop() may lock and join, which a signal handler
  // must not do.
  sigwait(&stop_signals, &sig);
  server->stop();
  return 0;
}
