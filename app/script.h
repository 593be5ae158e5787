// Scripts: a run of arcade7 described as plain text, one event per line.
// Hand-written test scripts (--script) and recordings (--record/--replay)
// share this one language, so a recording can be read, trimmed and edited.
//
//   # comment                         blank lines and comments are skipped
//   seed 42                           header lines: before the first frame
//   step 0.0166666667
//   setting host.ui_type 2
//   set Coin int 99                   a stored value preset for the run
//   at 3.5s tap Canvas/Game1Button    press and release a node's centre
//   at 4s press PATH | release PATH
//   from 12s to 14s drag PATH 200 0   press at the centre, move, release
//   at 10s key Space                  a key pressed and released
//   from 12s to 14s joystick 0.5 -1   the stick held for the span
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
// Times are seconds of unscaled run time from the start (frame × step), so
// they keep running when a game stops its time scale; "frame N" names a
// frame. An event at time t happens before the first frame that ends at or
// after t.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct ScriptEvent {
  enum class Kind {
    tap,
    press,
    release,
    drag,
    key,
    joystick,
    host,
    load,
    expect_scene,
    expect_stored,
    expect_text,
    expect_active,
    expect_host,
    pointer_press,
    pointer_move,
    pointer_release,
    key_down,
    key_up,
    pad_down,
    pad_up,
    axis,
    text,
    wheel,
    mouse_left,
  };
  Kind kind;
  int line = 0;
  /// Frame at which it happens (the span's first frame); -1: at the end.
  long frame = -1;
  long end_frame = -1;  ///< last frame of a span (drag, joystick)
  std::string path;     ///< node path, key or button name, host method, scene
  std::string text;     ///< expected or typed text, host answer, stored value
  float x = 0, y = 0;   ///< drag delta, stick, pointer position, wheel
  int pointer = 0;
  bool flag = false;  ///< expect active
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
  std::vector<ScriptEvent> events;  ///< in file order
};

/// Parses a script; on a malformed line returns nullopt and sets `error` to
/// "LINE: what is wrong".
std::optional<Script> parse_script(std::string_view text, std::string& error);

/// Splits a line into words; "double quoted" words keep their spaces and
/// take \" and \\ escapes.
std::optional<std::vector<std::string>> split_words(std::string_view line);

/// A word as a script would need it written (quoted when it has spaces).
std::string quote_word(std::string_view word);

}  // namespace app
