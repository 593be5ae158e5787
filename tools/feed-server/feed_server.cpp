/*
 * Answers HTTP GETs from one folder, or with a planted fault, on threads of its own. start() binds
 * the port, starts the listening thread and waits until it runs; from then on handle() counts each
 * GET, applies the path's fault if it has one, and otherwise lets resolve() turn the path into a
 * file. The owner's calls and the handlers share the fault and hit tables under one mutex. stop()
 * wakes delayed handlers before joining the thread, since the join waits for them.
 */
#include "tools/feed-server/feed_server.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace feed {

namespace fs = std::filesystem;

namespace {

enum class Lookup { found, missing, refused };

// Maps a request path to a file under `root` (already canonical). Segments
// are checked before the file system is asked, and the result is checked
// again after links are followed, so no spelling of a path leaves the folder.
Lookup resolve(const fs::path& root, std::string_view path, fs::path& file) {
  if (!path.starts_with('/')) return Lookup::refused;
  fs::path p = root;
  size_t at = 1;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(at, end - at);
    at = end + 1;
    // Doubled and trailing slashes are skipped, so "//etc/passwd" becomes etc/passwd under root
    // and not an absolute path, which would replace root in the /= below.
    if (seg.empty()) continue;
    if (seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return Lookup::refused;
    p /= std::string(seg);
  }
  std::error_code ec;
  fs::path real = fs::weakly_canonical(p, ec);
  if (ec) return Lookup::missing;
  // Compares whole path components, not characters: with root /a/b, a real path /a/bc/x differs at
  // the second name and is refused, where a string prefix test would let it through.
  auto [r, f] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (r != root.end()) return Lookup::refused;
  if (!fs::is_regular_file(real, ec)) return Lookup::missing;
  file = real;
  return Lookup::found;
}

std::string content_type(const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext == ".xml") return "application/xml; charset=utf-8";
  if (ext == ".png") return "image/png";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

}  // namespace

struct FeedServer::Impl {
  FeedServerConfig config;
  fs::path root;
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;
  std::map<std::string, Fault, std::less<>> faults;
  std::map<std::string, int, std::less<>> hits;

  void handle(const httplib::Request& req, httplib::Response& res) {
    std::optional<Fault> fault;
    {
      std::unique_lock lock(mutex);
      ++hits[req.path];
      // The fault is copied, so clear_faults() or set_fault() during the wait below does not
      // change this answer.
      if (auto it = faults.find(req.path); it != faults.end()) fault = it->second;
      // wait_for gives up the lock while it sleeps, so other requests and hits() go on meanwhile;
      // stop() ends the wait early through stopping.
      if (fault && fault->delay_seconds > 0)
        stopping_cv.wait_for(lock, std::chrono::duration<double>(fault->delay_seconds),
                             [this] { return stopping; });
    }
    res.set_header("Cache-Control", "no-store");
    if (fault && fault->status) {
      res.status = fault->status;
      return;
    }
    if (fault && fault->body) {
      res.set_content(*fault->body, "application/octet-stream");
      return;
    }
    fs::path file;
    switch (resolve(root, req.path, file)) {
      case Lookup::refused:
        res.status = 403;
        return;
      case Lookup::missing:
        res.status = 404;
        return;
      case Lookup::found:
        break;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    if (fault && fault->oversize_bytes) bytes.assign(fault->oversize_bytes, 'x');
    // Runs after the padding, so with both set the filler is cut. The min keeps a limit above the
    // size from growing the answer with zero bytes: 300 on a 3-byte file leaves 3.
    if (fault && fault->truncate_to) bytes.resize(std::min(bytes.size(), *fault->truncate_to));
    res.set_content(std::move(bytes), content_type(file));
  }
};

FeedServer::FeedServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<FeedServer> FeedServer::start(FeedServerConfig config, std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<FeedServer> {
    if (error) *error = std::move(why);
    return nullptr;
  };
  std::error_code ec;
  // resolve() compares against this path component by component, so any links in it must be
  // followed here already.
  fs::path root = fs::canonical(config.root, ec);
  if (ec || !fs::is_directory(root)) return fail("no folder at " + config.root.string());

  auto impl = std::make_unique<Impl>();
  // The handlers keep this raw pointer. It stays valid because the Impl lives on the heap and only
  // its owner changes when it moves into the FeedServer.
  Impl* s = impl.get();
  s->config = std::move(config);
  s->root = root;
  s->server.Get(".*",
                [s](const httplib::Request& req, httplib::Response& res) { s->handle(req, res); });
  if (s->config.log)
    s->server.set_logger([s](const httplib::Request& req, const httplib::Response& res) {
      s->config.log(req.method + " " + req.path + " " + std::to_string(res.status));
    });
  // Binding happens before the thread starts, so a taken port is reported to the caller and port()
  // is known on return.
  if (s->config.port == 0)
    s->port = s->server.bind_to_any_port("127.0.0.1");
  else
    s->port = s->server.bind_to_port("127.0.0.1", s->config.port) ? s->config.port : -1;
  if (s->port <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(s->config.port));
  s->thread = std::thread([s] { s->server.listen_after_bind(); });
  // stop() does nothing to a server that is not yet listening, and a stop
  // that came too early would leave the thread's join waiting forever.
  for (int waited = 0; !s->server.is_running(); ++waited) {
    if (waited == 5000 || !s->server.is_valid()) {
      s->server.stop();
      s->thread.join();
      return fail("the server did not start listening");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unique_ptr<FeedServer>(new FeedServer(std::move(impl)));
}

FeedServer::~FeedServer() {
  stop();
}

int FeedServer::port() const {
  return impl_->port;
}

std::string FeedServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void FeedServer::set_fault(std::string path, Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults[std::move(path)] = std::move(fault);
}

void FeedServer::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

int FeedServer::hits(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->hits.find(path);
  return it == impl_->hits.end() ? 0 : it->second;
}

void FeedServer::stop() {
  if (!impl_->thread.joinable()) return;
  {
    // Set under the lock so a handler can't check the flag, miss the notify and then sleep out its
    // whole delay.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->stopping_cv.notify_all();
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace feed
