#include "engine/net/download.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cassert>
#include <mutex>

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

struct Transfer {
  std::shared_ptr<detail::DownloadTicket> ticket = std::make_shared<detail::DownloadTicket>();
  bool owned = false;
  Ref<Object> owner;
  DownloadDone done;
  DownloadRequest request;
  CURL* easy = nullptr;
  std::string body;
  bool over_cap = false;
  char error_text[CURL_ERROR_SIZE] = {};
  DownloadResult result;  // filled when the transfer ends

  bool wanted() const { return !ticket->cancelled && (!owned || !owner_gone()); }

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
  auto ms = [](double s) { return static_cast<long>(s * 1000.0 + 0.5); };
  curl_easy_setopt(e, CURLOPT_URL, t->request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, std::max(1L, ms(t->request.timeout)));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, ms(t->request.timeout)));
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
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
  for (auto& t : impl_->running) n += t->wanted();
  for (auto& t : impl_->settled) n += t->wanted();
  return n;
}

void Downloads::wait_for_activity(double max_seconds) {
  if (!impl_->settled.empty()) return;
  curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(max_seconds * 1000.0), nullptr);
}

void Downloads::on_frame_begin(World& w) {
  // Forget what no one waits for any more, so its connection closes now.
  std::erase_if(impl_->running, [&](std::unique_ptr<Transfer>& t) {
    if (t->wanted()) return false;
    impl_->drop(*t);
    return true;
  });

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
      DownloadResult& r = t->result;
      r.url = t->request.url;
      r.status = static_cast<int>(status);
      if (t->over_cap || code == CURLE_FILESIZE_EXCEEDED)
        r.error = fmt::format("response over the {}-byte cap", t->request.max_bytes);
      else if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = fmt::format("timed out after {} s", t->request.timeout);
      else if (code != CURLE_OK)
        r.error = t->error_text[0] ? t->error_text : curl_easy_strerror(code);
      else if (status < 200 || status > 299)
        r.error = fmt::format("HTTP {}", status);
      else
        r.ok = true;
      if (r.ok) r.body = std::move(t->body);
      impl_->drop(*t);
      auto it = std::find_if(impl_->running.begin(), impl_->running.end(),
                             [t](auto& p) { return p.get() == t; });
      finished.push_back(std::move(*it));
      impl_->running.erase(it);
    }
  }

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
