// Opening links with the system, for links that come from downloads.
//
// A downloaded link is untrusted, so only two kinds are ever opened:
//   - store pages "market://details?QUERY", where QUERY holds only
//     [A-Za-z0-9._=&-] and has an "id=" parameter with a value; they go to
//     the store-page handler (on the desktop the host shows the app id);
//   - https:// links to an allow-listed store host (default port, no user
//     part), started with `xdg-open` through an argument vector, never a
//     shell.
// Everything else (http:, javascript:, file:, intent:, other hosts) is
// refused and logged. Every link asked for is recorded for state dumps.
#pragma once

#include <sys/types.h>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system.h"

namespace eng {

class World;

enum class UrlKind { refused, store_page, web };

struct UrlPolicy {
  /// Hosts an https:// link may name, lower-case, matched exactly.
  std::vector<std::string> web_hosts = {"play.google.com"};
};

struct UrlCheck {
  UrlKind kind = UrlKind::refused;
  std::string app_id;  ///< the "id=" value of a store page
  std::string reason;  ///< why it was refused; empty otherwise
};

/// What open() would do with `url`, without doing it.
UrlCheck check_url(std::string_view url, const UrlPolicy& policy = {});

struct UrlOpenerConfig {
  UrlPolicy policy;
  /// Off: web links are recorded but no process is started (tests, headless).
  bool spawn = true;
  /// The program given each web link as its one argument.
  std::string program = "xdg-open";
};

struct OpenedUrl {
  std::string url;
  UrlKind kind = UrlKind::refused;
};

class UrlOpener : public System {
 public:
  using StorePageFn = std::function<void(std::string_view app_id, std::string_view url)>;

  UrlOpener(World& w, UrlOpenerConfig config = {});
  ~UrlOpener() override;
  /// Installs a UrlOpener into `w` (or returns the one installed).
  static UrlOpener& install(World& w, UrlOpenerConfig config = {});

  /// Where store pages go (the desktop host's toast); without one they are logged.
  void set_store_page_handler(StorePageFn fn) { store_page_ = std::move(fn); }
  /// Opens `url` when the policy allows it; false (and logged) when refused.
  bool open(std::string_view url);
  /// Every link asked for, in order, with what was done with it.
  const std::vector<OpenedUrl>& opened() const { return opened_; }
  const UrlOpenerConfig& config() const { return config_; }

  /// Collects the exit status of started programs, so none is left a zombie.
  void on_frame_begin(World& w) override;

 private:
  void start_program(const std::string& url);
  World& world_;
  UrlOpenerConfig config_;
  StorePageFn store_page_;
  std::vector<OpenedUrl> opened_;
  std::vector<pid_t> children_;
};

}  // namespace eng
