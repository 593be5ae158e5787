// Downloads: HTTP and HTTPS requests by URL that never block a frame.
//
// Transfers run inside libcurl's multi interface and are advanced once per
// frame from on_frame_begin; there are no threads. A finished transfer is
// reported by calling its callback there, on the main loop, never from
// inside fetch(). A callback may start new downloads.
//
// Limits, so a slow or hostile server costs little: a timeout per request
// (real seconds, connecting and redirects included), a cap on the response
// body (larger is a failure, and reading stops as soon as it passes), at
// most 3 redirects, each to http or https only, and never from a public
// address to one that is not (loopback, private, link-local...: see
// is_public_address), which the socket's address decides, whatever name led
// there. A request to a non-public address (a loopback test server) may be
// redirected within such addresses. Certificates are checked. A response
// whose status is not 2xx is a failure. Every failure is logged.
//
// A picture request (DownloadRequest::picture) is decoded as a PNG on a
// worker thread before it is reported, so a large or hostile picture never
// holds up a frame; a body that is no picture within the limits fails it.
//
// Time is real time in every mode: a headless run whose frames go faster
// than the clock still gives a server its seconds. now() is that clock, for
// callers that keep network deadlines of their own.
//
// A request is cancelled, and its callback never runs, when its handle is
// dropped or its owner is destroyed, whichever form started it.
//
//   handle_ = w.get<Downloads>().fetch({.url = feed_url}, [this](const DownloadResult& r) {
//     if (r.ok) read_feed(r.body);
//   });
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/sprite.h"
#include "engine/core/system.h"
#include "engine/net/png.h"
#include "engine/net/url.h"

namespace eng {

struct DownloadRequest {
  std::string url;     ///< http:// or https://, already percent-encoded (encode_uri)
  double timeout = 5;  ///< real seconds for the whole transfer
  size_t max_bytes = 8 * 1024 * 1024;
  /// Set: the body is a PNG, decoded within these limits before the result
  /// is reported (into DownloadResult::picture).
  std::optional<PngLimits> picture;
};

struct DownloadResult {
  bool ok = false;  ///< a 2xx answer within the limits (and a picture, if asked)
  int status = 0;   ///< HTTP status of the last answer; 0 when none came
  /// The bytes as received (text or binary) when ok; empty when not, and for
  /// a picture request, whose bytes went to the decoder.
  std::string body;
  Image picture;      ///< the decoded picture of a picture request that is ok
  std::string error;  ///< why it failed ("offline", "HTTP 404", "timed out"...)
  std::string url;    ///< as requested
};

using DownloadDone = std::function<void(const DownloadResult&)>;

namespace detail {
struct DownloadTicket;
}

/// Keeps one request alive: dropping or cancelling it cancels the request.
class [[nodiscard]] DownloadHandle {
 public:
  DownloadHandle() = default;
  DownloadHandle(DownloadHandle&&) noexcept = default;
  DownloadHandle& operator=(DownloadHandle&& other) noexcept;
  ~DownloadHandle() { cancel(); }

  /// True until the callback has run or the request was cancelled.
  bool pending() const;
  /// The callback will not run. Safe to call at any time, also after the
  /// Downloads system is gone.
  void cancel();

 private:
  friend class Downloads;
  explicit DownloadHandle(std::shared_ptr<detail::DownloadTicket> t) : ticket_(std::move(t)) {}
  std::shared_ptr<detail::DownloadTicket> ticket_;
};

struct DownloadsConfig {
  /// Fail every request (on the next frame) with "offline": no server set.
  bool offline = false;
  std::string user_agent = "arcade7/1.0 (desktop)";
  /// Which addresses count as public for the redirect rule (tests let a
  /// loopback address stand in for a public host).
  std::function<bool(std::string_view ip)> is_public = is_public_address;
  /// Real seconds from any fixed start; a steady clock unless given.
  std::function<double()> clock;
};

class Downloads : public System {
 public:
  explicit Downloads(DownloadsConfig config = {});
  ~Downloads() override;
  /// Installs a Downloads into `w` (or returns the one installed).
  static Downloads& install(World& w, DownloadsConfig config = {});

  /// Starts a request that lives as long as the returned handle.
  DownloadHandle fetch(DownloadRequest request, DownloadDone done);
  /// Starts a request that lives as long as `owner` (a node or component);
  /// one marked for destruction, itself or through a parent, counts as gone.
  void fetch_for(Ref<Object> owner, DownloadRequest request, DownloadDone done);

  /// From now on every request fails with "offline"; those in flight too.
  void set_offline(bool offline);
  bool offline() const { return config_.offline; }
  /// Requests started and not yet reported or cancelled.
  size_t pending() const;
  /// Real seconds (see DownloadsConfig::clock).
  double now() const;

  /// Blocks up to `max_seconds` until a transfer or a picture decode has
  /// something to report. For tools and tests that pump frames; never call
  /// it from inside a frame.
  void wait_for_activity(double max_seconds);

  /// Advances every transfer and reports those that finished.
  void on_frame_begin(World& w) override;
  void on_quit(World& w) override;

 private:
  struct Impl;
  DownloadsConfig config_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
