// Plays a Script into a running world: input at its frames, host answers,
// loads, and the expectations checked against what the player would see.
// Also the recorder that writes a run as a script (--record).
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/script.h"
#include "engine/store/store.h"

namespace eng {
class World;
class Input;
}  // namespace eng

namespace app {

/// A stored value's type as scripts name it: int, float or text.
const char* stored_type(const eng::Value& v);
/// A stored value as scripts write it (floats: the shortest text that reads
/// back as the same float).
std::string stored_text(const eng::Value& v);

class ScriptRunner {
 public:
  ScriptRunner(eng::World& w, Script script, std::string name);

  /// Stored values of the script, written before the first frame.
  void preset_store();
  /// Feeds what is due in frame `frame` (0 is the first); false on a failure.
  bool before_frame(long frame);
  /// Checks the expectations timed at frame `frame`, after it ran.
  bool after_frame(long frame);
  /// Checks the expectations that have no time.
  bool finish();

  /// The last frame any timed event names (-1: none).
  long last_frame() const { return last_frame_; }
  /// "NAME:LINE: what went wrong".
  const std::string& error() const { return error_; }
  int checked() const { return checked_; }
  int events() const { return static_cast<int>(script_.events.size()); }

  // For the commands as they run (script_commands.cpp).
  eng::World& world() { return w_; }
  eng::Input& input();
  /// Sets the error of `e`'s line; returns false.
  bool fail(const ScriptEvent& e, const std::string& what);
  /// The screen point of the node at `path`: a UI node's centre, or a world
  /// node's position through the main camera.
  bool point_of(const ScriptEvent& e, const std::string& path, float& x, float& y);

 private:
  bool run(const ScriptEvent& e, long frame, CommandStep& step);

  eng::World& w_;
  Script script_;
  std::string name_;
  std::string error_;
  long last_frame_ = -1;
  int checked_ = 0;
  struct Running {
    const ScriptEvent* event;
    CommandStep step;
  };
  std::vector<Running> spans_;  // spans between their first frame and the one after their last
  // The timed lines in the order of their frames (file order within one),
  // each list read once from its front: a frame costs what is due in it.
  std::vector<const ScriptEvent*> acts_, checks_;
  size_t next_act_ = 0, next_check_ = 0;
};

/// Writes everything the player does from now on as a script: the header
/// (seed, step, settings, the stored values at the start), each input event
/// with its frame, host answers as comments, and at the end the scene and
/// stored values reached, as expectations a replay must meet.
class Recorder {
 public:
  /// `settings`: every setting in force, written so a replay runs with them;
  /// `name` names the file in messages.
  Recorder(eng::World& w, FILE* out, std::string name, uint64_t seed, double step,
           const std::map<std::string, std::string>& settings);
  ~Recorder();
  /// Writes the end and flushes the file (the caller closes it).
  void finish();
  /// False once a write failed (a full disk): the recording is incomplete.
  /// The failure is logged when first seen and nothing more is written.
  bool ok() const { return error_.empty(); }
  /// Why the first write failed.
  const std::string& error() const { return error_; }

 private:
  void line(const ScriptEvent& e);
  void put(const std::string& text);

  eng::World& w_;
  FILE* out_;
  std::string name_;
  std::string error_;
  bool finished_ = false;
};

}  // namespace app
