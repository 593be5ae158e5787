/*
 * Decides whether a link may be opened and then acts on the decision. check_url sorts a link into
 * store page, web or refused without side effects; UrlOpener::open records that verdict, then logs
 * the refusal, calls the store handler or starts a program. Started processes are remembered by
 * pid and collected at the start of later frames, so opening a link never waits for the program to
 * end.
 */
#include "engine/net/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/world.h"
#include "engine/net/url.h"

extern char** environ;

namespace eng {

namespace {

constexpr std::string_view store_prefix = "market://details?";
constexpr size_t max_link = 2048;

// Percent signs are not in the set, so an app id never holds escapes that would need decoding.
bool store_query_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '=' || c == '&' || c == '-';
}

// Printable ASCII minus what RFC 3986 never allows unescaped; browsers repair
// such characters in ways a check on the parts cannot foresee.
bool web_char(unsigned char c) {
  return c > 0x20 && c < 0x7f && std::string_view("\"<>\\^`{|}").find(c) == std::string_view::npos;
}

UrlCheck refuse(std::string reason) {
  return {.kind = UrlKind::refused, .reason = std::move(reason)};
}

}  // namespace

UrlCheck check_url(std::string_view url, const UrlPolicy& policy) {
  if (url.empty()) return refuse("empty link");
  if (url.size() > max_link) return refuse("link too long");

  if (url.starts_with(store_prefix)) {
    std::string_view query = url.substr(store_prefix.size());
    if (!std::all_of(query.begin(), query.end(), store_query_char))
      return refuse("store link query holds characters outside [A-Za-z0-9._=&-]");
    std::string_view rest = query;
    // The first id with a value wins: "a=1&id=x" skips "a=1" and yields "x", while "id=&id=y"
    // passes over the empty id and yields "y".
    while (!rest.empty()) {
      size_t amp = rest.find('&');
      std::string_view param = rest.substr(0, amp);
      if (param.starts_with("id=") && param.size() > 3)
        return {.kind = UrlKind::store_page, .app_id = std::string(param.substr(3))};
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return refuse("store link without an app id");
  }

  if (!std::all_of(url.begin(), url.end(), [](char c) { return web_char(c); }))
    return refuse("link holds characters a URL does not allow");
  auto parts = parse_url(url);
  if (!parts) return refuse("not a URL");
  if (parts->scheme != "https") return refuse("scheme '" + parts->scheme + "' is not opened");
  // Text before an @ can look like a host name while the real host follows it, so any user part is
  // refused.
  if (!parts->has_authority || !parts->userinfo.empty())
    return refuse("https link without a plain host");
  // -1 stands for a link that names no port.
  if (parts->port != -1 && parts->port != 443) return refuse("https link on another port");
  if (std::find(policy.web_hosts.begin(), policy.web_hosts.end(), parts->host) ==
      policy.web_hosts.end())
    return refuse("host '" + parts->host + "' is not a store host");
  return {.kind = UrlKind::web};
}

UrlOpener::UrlOpener(World& w, UrlOpenerConfig config) : world_(w), config_(std::move(config)) {}

UrlOpener::~UrlOpener() {
  // WNOHANG keeps shutdown from blocking on a browser that is still open.
  for (pid_t pid : children_) waitpid(pid, nullptr, WNOHANG);
}

UrlOpener& UrlOpener::install(World& w, UrlOpenerConfig config) {
  // When an opener is already installed, the config passed in is ignored.
  if (auto* o = w.find_system<UrlOpener>()) return *o;
  return w.install(std::make_unique<UrlOpener>(w, std::move(config)));
}

bool UrlOpener::open(std::string_view url) {
  UrlCheck c = check_url(url, config_.policy);
  opened_.push_back({std::string(url), c.kind});
  switch (c.kind) {
    case UrlKind::refused:
      world_.log().warn("link refused: {}: {}", url, c.reason);
      return false;
    case UrlKind::store_page:
      if (store_page_)
        store_page_(c.app_id, url);
      else
        world_.log().info("store page: {}", c.app_id);
      return true;
    case UrlKind::web:
      if (config_.spawn)
        start_program(std::string(url));
      else
        world_.log().info("web link (not started): {}", url);
      return true;
  }
  return false;
}

void UrlOpener::start_program(const std::string& url) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The program reads from /dev/null, so it cannot take input from the game's terminal.
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own session: a Ctrl-C meant for the game does not reach the browser.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  std::string program = config_.program;
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so err is what gets reported and errno is not
  // consulted.
  int err = posix_spawnp(&pid, program.c_str(), &files, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (err != 0) {
    world_.log().error("cannot start {} for {}: {}", program, url, std::strerror(err));
    return;
  }
  // Only reached after a successful start, so the list holds no pid from a failed one.
  children_.push_back(pid);
}

void UrlOpener::on_frame_begin(World&) {
  // waitpid gives 0 while the child runs, which keeps it listed. Its pid means it has ended and -1
  // that it cannot be waited for; both drop the entry. Asking by pid leaves other child processes
  // of the game alone.
  std::erase_if(children_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace eng
