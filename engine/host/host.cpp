#include "engine/host/host.h"

#include "engine/core/world.h"

namespace eng {

void Host::call(std::string_view method, std::vector<std::string> args) {
  calls_.push_back({std::string(method), std::move(args), world_.time().frame});
  world_.log().debug("host call {}", std::string(method));
  handle(calls_.back());
}

int Host::count(std::string_view method) const {
  int n = 0;
  for (auto& c : calls_) n += c.method == method;
  return n;
}

std::vector<std::string> Host::last_args(std::string_view method) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
    if (it->method == method) return it->args;
  return {};
}

void Host::answer(std::string_view method, std::string text) {
  world_.send(std::string(answer_target), std::string(method), std::move(text));
}

Host& host(World& w) {
  return w.get<Host>();
}

ScriptedHost& ScriptedHost::install(World& w) {
  if (auto* h = w.find_system<ScriptedHost>()) return *h;
  return w.install_as<Host>(std::make_unique<ScriptedHost>(w));
}

void ScriptedHost::on_call(std::string method, std::vector<Answer> answers) {
  for (auto& r : script_)
    if (r.method == method) {
      r.answers = std::move(answers);
      return;
    }
  script_.push_back({std::move(method), std::move(answers)});
}

void ScriptedHost::handle(const HostCall& c) {
  for (auto& r : script_) {
    if (r.method != c.method) continue;
    for (auto& a : r.answers) {
      if (a.delay <= 0)
        answer(a.method, a.text);
      else
        pending_.push_back({world_.time().real_time + a.delay, a});
    }
    return;
  }
}

void ScriptedHost::on_frame_begin(World& w) {
  // In call order, so answers with equal delays arrive as they were asked.
  for (size_t i = 0; i < pending_.size();) {
    if (pending_[i].due <= w.time().real_time) {
      answer(pending_[i].answer.method, pending_[i].answer.text);
      pending_.erase(pending_.begin() + i);
    } else {
      ++i;
    }
  }
}

}  // namespace eng
