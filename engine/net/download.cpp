#include "engine/net/download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/net/url.h"

namespace eng {

namespace detail {
struct DownloadTicket {
  bool cancelled = false;
  bool done = false;
};
}  // namespace detail

DownloadHandle& DownloadHandle::operator=(DownloadHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    ticket_ = std::move(other.ticket_);
  }
  return *this;
}

bool DownloadHandle::pending() const {
  return ticket_ && !ticket_->cancelled && !ticket_->done;
}

void DownloadHandle::cancel() {
  if (ticket_) ticket_->cancelled = true;
  ticket_.reset();
}

namespace {

constexpr int max_redirects = 3;

// A picture handed to the worker thread; `out` belongs to the worker until
// `ready` is set.
struct DecodeJob {
  std::string bytes;
  PngLimits limits;
  PngDecode out;
  std::atomic<bool> ready = false;
};

struct Transfer {
  std::shared_ptr<detail::DownloadTicket> ticket = std::make_shared<detail::DownloadTicket>();
  bool owned = false;
  Ref<Object> owner;
  DownloadDone done;
  DownloadRequest request;
  const DownloadsConfig* config = nullptr;
  CURL* easy = nullptr;
  std::string body;
  bool over_cap = false;
  char error_text[CURL_ERROR_SIZE] = {};
  double deadline = 0;  // on the Downloads clock
  int hops = 0;         // redirects followed so far
  // The address the request itself reached was public: then so must be
  // every address a redirect leads to.
  bool origin_public = true;
  std::string refused_address;  // a redirect's address the rule turned down
  std::shared_ptr<DecodeJob> job;
  DownloadResult result;  // filled when the transfer ends

  bool wanted() const { return !ticket->cancelled && (!owned || !owner_gone()); }

  // The same words whichever clock ran out: curl's within a hop, or ours
  // between redirects.
  std::string timed_out() const { return fmt::format("timed out after {} s", request.timeout); }

  // An owner marked for destruction counts as gone: it is freed only at the
  // end of the phase, and its callback must not run in between.
  bool owner_gone() const {
    Object* o = owner.get();
    if (!o) return true;
    const Node* n = nullptr;
    if (auto* c = dynamic_cast<Component*>(o)) {
      if (c->destroying()) return true;
      n = &c->node();
    } else {
      n = dynamic_cast<Node*>(o);
    }
    for (; n; n = n->parent())
      if (n->destroying()) return true;
    return false;
  }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  if (n > t->request.max_bytes - t->body.size()) {
    // Returning less than given makes curl stop the transfer at once.
    t->over_cap = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

std::string address_text(const sockaddr* a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  else if (a->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  return text;
}

// Every connection goes through here, so the redirect rule judges the
// address itself: a public name that resolves to a private address is
// caught as surely as a literal one.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* a) {
  auto* t = static_cast<Transfer*>(user);
  if (t->hops > 0 && t->origin_public) {
    std::string ip = address_text(&a->addr);
    if (!t->config->is_public(ip)) {
      t->refused_address = ip;
      return CURL_SOCKET_BAD;
    }
  }
  return socket(a->family, a->socktype, a->protocol);
}

// Points the transfer at `url` with `seconds` left of its time.
void aim(Transfer& t, const std::string& url, double seconds) {
  long ms = std::max(1L, static_cast<long>(seconds * 1000.0 + 0.5));
  curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(t.easy, CURLOPT_CONNECTTIMEOUT_MS, ms);
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One thread that decodes pictures in the order asked.
class DecodeWorker {
 public:
  ~DecodeWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void add(std::shared_ptr<DecodeJob> job) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    queue_.push_back(std::move(job));
    work_.notify_one();
  }
  /// Waits up to `seconds` until `any_ready` holds; checked under the lock
  /// the worker sets `ready` under, so no finish is missed.
  template <class Pred>
  bool wait(double seconds, Pred any_ready) {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, std::chrono::duration<double>(seconds), any_ready);
  }

 private:
  void run() {
    for (;;) {
      std::shared_ptr<DecodeJob> job;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job->out = decode_png(job->bytes, job->limits);
      job->bytes = {};
      {
        std::lock_guard lock(mutex_);
        job->ready.store(true, std::memory_order_release);
      }
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, finished_;
  std::deque<std::shared_ptr<DecodeJob>> queue_;
  bool stop_ = false;
  std::thread thread_;
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct Downloads::Impl {
  CURLM* multi = nullptr;
  std::vector<std::unique_ptr<Transfer>> running;
  // Settled before they reached the network; reported on the next frame.
  std::vector<std::unique_ptr<Transfer>> settled;
  // Arrived pictures being decoded by the worker.
  std::vector<std::unique_ptr<Transfer>> decoding;
  DecodeWorker worker;

  // Re-aims a transfer that got a redirect at its target; empty when it goes
  // on, else why not.
  std::string follow(Transfer& t, const std::string& target, double now) {
    if (t.hops == max_redirects)
      return fmt::format("more than {} redirects (the last to {})", max_redirects, target);
    auto parts = parse_url(target);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty())
      return fmt::format("redirect to {} refused: only http and https are followed", target);
    double left = t.deadline - now;
    if (left <= 0) return t.timed_out();
    ++t.hops;
    curl_multi_remove_handle(multi, t.easy);
    aim(t, target, left);
    t.body.clear();
    t.over_cap = false;
    t.error_text[0] = '\0';
    if (curl_multi_add_handle(multi, t.easy) != CURLM_OK) return "could not follow the redirect";
    return {};
  }

  bool any_decoded() const {
    return std::any_of(decoding.begin(), decoding.end(),
                       [](const auto& t) { return t->job->ready.load(std::memory_order_acquire); });
  }

  void drop(Transfer& t) {
    if (!t.easy) return;
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    t.easy = nullptr;
  }
  void drop_all() {
    for (auto& t : running) drop(*t);
    running.clear();
    settled.clear();
    decoding.clear();
  }
  void settle_early(std::unique_ptr<Transfer> t, std::string error) {
    t->result.url = t->request.url;
    t->result.error = std::move(error);
    settled.push_back(std::move(t));
  }
};

Downloads::Downloads(DownloadsConfig config) : config_(std::move(config)), impl_(new Impl) {
  init_curl_once();
  impl_->multi = curl_multi_init();
}

Downloads::~Downloads() {
  impl_->drop_all();
  curl_multi_cleanup(impl_->multi);
}

Downloads& Downloads::install(World& w, DownloadsConfig config) {
  if (auto* d = w.find_system<Downloads>()) return *d;
  return w.install(std::make_unique<Downloads>(std::move(config)));
}

DownloadHandle Downloads::fetch(DownloadRequest request, DownloadDone done) {
  auto t = std::make_unique<Transfer>();
  DownloadHandle handle(t->ticket);
  t->request = std::move(request);
  t->done = std::move(done);
  assert(t->request.timeout > 0 && "a download needs a timeout above 0 seconds");

  if (config_.offline) {
    impl_->settle_early(std::move(t), "offline");
    return handle;
  }
  auto parts = parse_url(t->request.url);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) {
    impl_->settle_early(std::move(t), "not an http or https address");
    return handle;
  }

  CURL* e = curl_easy_init();
  if (!e) {
    impl_->settle_early(std::move(t), "out of transfer handles");
    return handle;
  }
  t->easy = e;
  t->config = &config_;
  t->deadline = now() + t->request.timeout;
  aim(*t, t->request.url, t->request.timeout);
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, t.get());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one hop at a time, so each is judged.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, config_.user_agent.c_str());
  // A declared length over the cap fails before any body is read.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->request.max_bytes));
  // Loopback never goes through a proxy from the environment.
  curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    t->easy = nullptr;
    impl_->settle_early(std::move(t), "could not start the transfer");
    return handle;
  }
  impl_->running.push_back(std::move(t));
  return handle;
}

void Downloads::fetch_for(Ref<Object> owner, DownloadRequest request, DownloadDone done) {
  assert(owner && "fetch_for needs a live owner; use fetch() and keep the handle instead");
  DownloadHandle handle = fetch(std::move(request), std::move(done));
  // The transfer just made is the last one of either list.
  auto& list = impl_->running.empty() || impl_->running.back()->ticket != handle.ticket_
                   ? impl_->settled
                   : impl_->running;
  list.back()->owned = true;
  list.back()->owner = owner;
  // The owner's lifetime replaces the handle's: forget the handle, do not cancel.
  handle.ticket_.reset();
}

void Downloads::set_offline(bool offline) {
  config_.offline = offline;
  if (!offline) return;
  for (auto& t : impl_->running) {
    impl_->drop(*t);
    impl_->settle_early(std::move(t), "offline");
  }
  impl_->running.clear();
}

size_t Downloads::pending() const {
  size_t n = 0;
  for (auto* list : {&impl_->running, &impl_->settled, &impl_->decoding})
    for (auto& t : *list) n += t->wanted();
  return n;
}

double Downloads::now() const {
  if (config_.clock) return config_.clock();
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Downloads::wait_for_activity(double max_seconds) {
  if (!impl_->settled.empty()) return;
  if (!impl_->decoding.empty()) {
    double wait = impl_->running.empty() ? max_seconds : std::min(max_seconds, 0.005);
    if (impl_->worker.wait(wait, [this] { return impl_->any_decoded(); }) || impl_->running.empty())
      return;
  }
  curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(max_seconds * 1000.0), nullptr);
}

void Downloads::on_frame_begin(World& w) {
  // Forget what no one waits for any more, so its connection closes now.
  std::erase_if(impl_->running, [&](std::unique_ptr<Transfer>& t) {
    if (t->wanted()) return false;
    impl_->drop(*t);
    return true;
  });
  // A picture no one waits for is left to its worker, which drops it.
  std::erase_if(impl_->decoding, [](std::unique_ptr<Transfer>& t) { return !t->wanted(); });

  std::vector<std::unique_ptr<Transfer>> finished = std::move(impl_->settled);
  impl_->settled.clear();

  if (!impl_->running.empty()) {
    int still_running = 0;
    curl_multi_perform(impl_->multi, &still_running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(impl_->multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
      long status = 0;
      curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
      CURLcode code = m->data.result;
      if (t->hops == 0) {
        // Unknown counts as public: the stricter side.
        const char* ip = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIMARY_IP, &ip);
        t->origin_public = !ip || !*ip || config_.is_public(ip);
      }
      DownloadResult& r = t->result;
      r.url = t->request.url;
      r.status = static_cast<int>(status);
      std::string not_followed;
      if (code == CURLE_OK && is_redirect(status)) {
        const char* target = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_REDIRECT_URL, &target);
        if (target) {
          not_followed = impl_->follow(*t, target, now());
          if (not_followed.empty()) continue;  // on to the next hop
        }
      }
      if (!not_followed.empty())
        r.error = std::move(not_followed);
      else if (!t->refused_address.empty())
        r.error = fmt::format("redirect refused: {} is not a public address", t->refused_address);
      else if (t->over_cap || code == CURLE_FILESIZE_EXCEEDED)
        r.error = fmt::format("response over the {}-byte cap", t->request.max_bytes);
      else if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = t->timed_out();
      else if (code != CURLE_OK)
        r.error = t->error_text[0] ? t->error_text : curl_easy_strerror(code);
      else if (status < 200 || status > 299)
        r.error = fmt::format("HTTP {}", status);
      else
        r.ok = true;
      impl_->drop(*t);
      auto it = std::find_if(impl_->running.begin(), impl_->running.end(),
                             [t](auto& p) { return p.get() == t; });
      std::unique_ptr<Transfer> done = std::move(*it);
      impl_->running.erase(it);
      if (r.ok && t->request.picture) {
        t->job = std::make_shared<DecodeJob>();
        t->job->bytes = std::move(t->body);
        t->job->limits = *t->request.picture;
        impl_->worker.add(t->job);
        impl_->decoding.push_back(std::move(done));
        continue;
      }
      if (r.ok) r.body = std::move(t->body);
      finished.push_back(std::move(done));
    }
  }

  std::erase_if(impl_->decoding, [&](std::unique_ptr<Transfer>& t) {
    if (!t->job->ready.load(std::memory_order_acquire)) return false;
    PngDecode& d = t->job->out;
    if (d.ok)
      t->result.picture = std::move(d.image);
    else
      t->result = {.status = t->result.status,
                   .error = "not a usable picture: " + d.error,
                   .url = t->result.url};
    finished.push_back(std::move(t));
    return true;
  });

  // Callbacks run last: they may start or cancel downloads.
  for (auto& t : finished) {
    if (!t->wanted()) continue;
    t->ticket->done = true;
    if (!t->result.ok) w.log().warn("download failed: {}: {}", t->result.url, t->result.error);
    if (t->done) t->done(t->result);
  }
}

void Downloads::on_quit(World&) {
  impl_->drop_all();
}

}  // namespace eng
