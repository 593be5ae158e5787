// Scripts: a run of arcade7 described as plain text, one event per line.
// Hand-written test scripts (--script) and recordings (--record/--replay)
// share this one language, so a recording can be read, trimmed and edited.
//
//   # comment                         blank lines and comments are skipped
//   seed 42                           header lines: before the first timed line
//   step 0.0166666667
//   setting host.ui_type 2
//   set Coin int 99                   a stored value preset for the run
//   at 3.5s tap Canvas/Game1Button    press and release a node's centre
//   at 4s press PATH | release PATH
//   from 12s to 14s drag PATH 200 0   press at the centre, move, release
//   at 10s key space                  a key pressed and released
//   from 12s to 14s joystick 0.5 -1   the stick held for the span (with
//                                     'at': held until the next joystick);
//                                     a joystick line that starts where a
//                                     span ends takes the stick over, one
//                                     that starts inside it is an error
//   at 20s host GetVideoCallback true an answer of the host, by name
//   at 1s load MNSampleScene
//   at 25s expect scene MNSampleScene
//   expect stored Coin 100            no time: checked at the end
//   expect text Canvas/CoinText "100"
//   expect active Canvas/Lock false
//   expect host show_Inter_Video_Ad 7 called at least once with that argument
//                                     (no argument: called at least once)
//   at frame 12 pointer press 0 640 360    raw input, as recordings write it
//   at frame 13 pointer move 0 650 360 | pointer release 0
//   at frame 20 key down space | key up space | pad down a | pad up a
//   at frame 30 axis 0.5 -1 | text 你好 | wheel 0 1 | mouse-left
//
// A word with spaces is "double quoted" (escapes \" \\ \n \r \t); a '#'
// outside quotes starts a comment. Where a name of two words and a name of
// one could both be meant ("key down" or the key "down"), the one that takes
// the words that follow wins.
//
// Times are seconds of unscaled run time from the start (frame × step), so
// they keep running when a game stops its time scale; "frame N" names a
// frame. An event at time t happens before the first frame that ends at or
// after t.
//
// Every command is one entry of script_commands(): its name, when it may
// happen, the words it takes, and how it runs. The parser, the runner and
// the recorder all read that table, so a new command is one new entry.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/input/input.h"

namespace app {

class ScriptRunner;
struct Script;
struct ScriptEvent;

/// How a command reads one of its words.
enum class ArgKind : uint8_t {
  word,    ///< a name or a text ("quoted" when it holds spaces)
  number,  ///< a finite number
  stick,   ///< a number from -1 to 1
  whole,   ///< a 32-bit integer
  count,   ///< a whole number from 0 (64 bits)
  truth,   ///< true or false
  choice,  ///< one of the words of the label, "int|float|text"
  key,     ///< a key name, as eng::key_from_name reads it
  button,  ///< a gamepad button name
};

struct ArgSpec {
  ArgKind kind;
  /// The word in usage lines ("PATH", "X", "int|float|text").
  const char* label;
  /// What messages call it ("the type"); null: the label.
  const char* what = nullptr;
  /// May be left out (only the last words of a command).
  bool optional = false;
};

/// When a command may happen.
enum class Timing : uint8_t {
  header,      ///< no time, before the first timed line
  at,          ///< "at TIME"
  span,        ///< "from TIME to TIME"
  at_or_span,  ///< either
  check,       ///< "at TIME", checked after that frame; without a time, at the end
};

/// Where a running command is: the frame it is run for and what a span
/// keeps from one of its frames to the next.
struct CommandStep {
  long frame = 0;
  float x = 0, y = 0;
};

struct ScriptCommand {
  /// One or two words: "tap", "pointer press", "expect stored".
  std::string_view name;
  Timing timing;
  std::vector<ArgSpec> args;
  /// A raw input event: the words fill it in order (whole: pointer, key or
  /// button: code, numbers: x then y, word: text); it is fed as it stands
  /// and recordings write each fed event of this kind with this command.
  std::optional<eng::InputEvent::Kind> input = {};
  /// Lines that hold the same thing (the stick): a span that starts where
  /// another ends takes it over, and one that starts inside another is an
  /// error. Null: spans run side by side.
  const char* holds = nullptr;
  /// Checks the words beyond their kinds; returns what is wrong, or "".
  std::string (*validate)(const ScriptEvent&) = nullptr;
  /// Header lines: what the line sets in the script.
  void (*apply)(Script&, const ScriptEvent&) = nullptr;
  /// Timed lines: runs the command in a frame (spans: every frame from
  /// their first to the one after their last); false when it failed, with
  /// the runner's error set.
  bool (*run)(ScriptRunner&, const ScriptEvent&, CommandStep&) = nullptr;
};

/// No event may happen at or after this frame (about 190 days at 60 frames
/// a second): the frame count of a run always fits its integers.
inline constexpr long max_script_frames = 1'000'000'000;

/// Every command of the language, in the order the list above gives them.
std::span<const ScriptCommand> script_commands();
/// The command named `name` (asserts that there is one).
const ScriptCommand& script_command(std::string_view name);

using ScriptValue = std::variant<std::string, double, int64_t, uint64_t, bool>;

struct ScriptEvent {
  const ScriptCommand* command = nullptr;
  int line = 0;
  /// Frame at which it happens (a span's first frame); -1: no time.
  long frame = -1;
  long end_frame = -1;  ///< last frame of a span; -1: none
  /// A span whose holding the next line takes over where it ends: it does
  /// not let go after its last frame.
  bool handed_over = false;
  std::vector<ScriptValue> args;  ///< the words, as their kinds read them

  const std::string& word(size_t i) const { return std::get<std::string>(args[i]); }
  double number(size_t i) const { return std::get<double>(args[i]); }
  int64_t whole(size_t i) const { return std::get<int64_t>(args[i]); }
  uint64_t count(size_t i) const { return std::get<uint64_t>(args[i]); }
  bool truth(size_t i) const { return std::get<bool>(args[i]); }
  bool has(size_t i) const { return i < args.size(); }
};

struct StoredPreset {
  std::string key;
  std::string type;  ///< int, float or text
  std::string value;
};

struct Script {
  std::optional<uint64_t> seed;
  double step = 1.0 / 60.0;
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<StoredPreset> presets;
  std::vector<ScriptEvent> events;  ///< timed lines and checks, in file order
};

/// Parses a script; on a malformed line returns nullopt and sets `error` to
/// "LINE: what is wrong".
std::optional<Script> parse_script(std::string_view text, std::string& error);

/// A line of `command` with the words `args` (of the kinds it takes).
ScriptEvent script_event(std::string_view command, std::vector<ScriptValue> args, long frame = -1);
/// The raw input command that writes `e`, as a line timed at `frame`;
/// nullopt for input no command writes.
std::optional<ScriptEvent> script_event(const eng::InputEvent& e, long frame);
/// The input event a raw input line feeds.
eng::InputEvent input_event(const ScriptEvent& e);
/// The line as the parser reads it back (frames as "frame N"; no newline).
std::string write_event(const ScriptEvent& e);

/// Splits a line into words; "double quoted" words keep their spaces and
/// take the escapes \" \\ \n \r and \t.
std::optional<std::vector<std::string>> split_words(std::string_view line);

/// A word as a script would need it written (quoted when it has spaces).
std::string quote_word(std::string_view word);

/// Reads the whole of `s` as a finite number; false when it is not one.
bool to_float(const std::string& s, double& out);
/// Reads the whole of `s` as an integer of type T; false when it is not one
/// or does not fit.
template <class T>
bool to_whole(const std::string& s, T& out) {
  auto [p, err] = std::from_chars(s.data(), s.data() + s.size(), out);
  return err == std::errc() && p == s.data() + s.size();
}

}  // namespace app
