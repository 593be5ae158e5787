// FeedServer: a small HTTP server that serves one folder on 127.0.0.1, for
// developing and testing the cross-promotion feed without the internet.
//
// Only GET (and HEAD) of regular files under the folder are answered. A path
// with "." or ".." segments, or one that leads outside the folder through a
// link, is refused (403); anything missing is 404. Tests start it in-process
// with port 0 (a free port) and may give single paths a fault to answer with.
//
//   auto server = feed::FeedServer::start({.root = dir});
//   std::string url = server->base_url() + "/content/CrossPromotionKestrel/Android/offerwall.xml";
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace feed {

/// How one path misbehaves. Steps apply in this order: wait, then answer
/// with `status`, else with `body`, else with the file cut or padded.
struct Fault {
  double delay_seconds = 0;           ///< wait before answering (ends early when the server stops)
  int status = 0;                     ///< answer with this status and an empty body (e.g. 404)
  std::optional<std::string> body;    ///< answer 200 with this body instead of the file
  std::optional<size_t> truncate_to;  ///< only the file's first bytes, as a whole answer
  size_t oversize_bytes = 0;          ///< this many filler bytes instead of the file
};

struct FeedServerConfig {
  std::filesystem::path root;
  int port = 0;  ///< 0: any free port
  /// Called with one line per request ("GET /path 200"), on a server thread.
  std::function<void(std::string_view)> log;
};

class FeedServer {
 public:
  /// Starts serving on 127.0.0.1 and returns once connections are accepted.
  /// Null, with `error` set, when the folder is missing or the port is taken.
  static std::unique_ptr<FeedServer> start(FeedServerConfig config, std::string* error = nullptr);
  /// Stops.
  ~FeedServer();

  int port() const;
  /// "http://127.0.0.1:PORT", the value for the setting feed.base_url.
  std::string base_url() const;

  /// From now on `path` (as requested, e.g. "/content/.../offerwall.xml") answers per `fault`.
  void set_fault(std::string path, Fault fault);
  void clear_faults();
  /// Requests seen for `path` so far, whatever their answer.
  int hits(std::string_view path) const;

  /// Stops serving; waiting faults end at once. Idempotent.
  void stop();

 private:
  struct Impl;
  explicit FeedServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace feed
