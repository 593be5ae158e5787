// Host: the app around the games, which shows adverts, dialogs and toasts and
// answers questions (which hub layout, are videos on offer...). The game asks
// by method name with text arguments; answers come back later as messages by
// name (World::send) to the node that carries the bridge, "Main Camera".
//
// Every call is recorded with its frame, so tests and state dumps can show
// what the game asked for. Implementations: ScriptedHost (tests) and
// DesktopHost (the desktop program; desktop_host.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system.h"

namespace eng {

class World;

struct HostCall {
  std::string method;
  std::vector<std::string> args;
  uint64_t frame = 0;
};

class Host : public System {
 public:
  /// The node that receives every answer.
  static constexpr std::string_view answer_target = "Main Camera";

  explicit Host(World& w) : world_(w) {}

  /// Asks the host; whatever it answers arrives as a message later.
  void call(std::string_view method, std::vector<std::string> args = {});
  void call(std::string_view method, int arg) { call(method, {std::to_string(arg)}); }

  const std::vector<HostCall>& calls() const { return calls_; }
  /// How many times `method` was called so far.
  int count(std::string_view method) const;
  /// The arguments of the last call of `method` (empty when never called).
  std::vector<std::string> last_args(std::string_view method) const;

 protected:
  /// What this host does with a call (already recorded).
  virtual void handle(const HostCall& c) = 0;
  /// Sends an answer to the bridge, delivered on the next frame.
  void answer(std::string_view method, std::string text);
  World& world_;

 private:
  std::vector<HostCall> calls_;
};

/// The host a world has installed (asserts when none is).
Host& host(World& w);

/// A host for tests: records calls and answers from a script.
class ScriptedHost : public Host {
 public:
  struct Answer {
    std::string method;  ///< the answer's name, e.g. "GetVideoCallback"
    std::string text;    ///< its one argument, garbage included
    double delay = 0;    ///< real seconds after the call (0: next frame)
  };
  explicit ScriptedHost(World& w) : Host(w) {}
  static ScriptedHost& install(World& w);

  /// Each later call of `method` is answered with `answers` (none: never).
  void on_call(std::string method, std::vector<Answer> answers);
  /// Answers as if the host spoke on its own (late, twice, unasked...).
  void answer_now(std::string_view method, std::string text) { answer(method, std::move(text)); }
  /// Drops every rule: calls go unanswered.
  void clear_script() { script_.clear(); }

  void on_frame_begin(World& w) override;

 protected:
  void handle(const HostCall& c) override;

 private:
  struct Rule {
    std::string method;
    std::vector<Answer> answers;
  };
  struct Pending {
    double due;
    Answer answer;
  };
  std::vector<Rule> script_;
  std::vector<Pending> pending_;
};

}  // namespace eng
