/*
 * Holds the help text and turns argv into an Options value, reading from left to right. A flag
 * that takes a value pulls in the next argument, which moves the loop on by one. The first bad
 * argument ends the parse with nullopt and a message in error. Flags that exclude each other are
 * compared after the loop, so their order does not matter. Files and scene names are not looked up
 * here.
 */
#include "app/options.h"

#include <charconv>
#include <cstring>

namespace app {

const char* usage() {
  return R"(arcade7: seven small arcade games behind one hub.

usage: arcade7 [flags]

  --headless          run without a window (no display, GPU or sound needed)
  --scene NAME        start on scene NAME instead of the launcher
  --frames N          stop after N frames
  --seed S            seed of the random generator (default: from the clock)
  --data-dir DIR      keep saved values (prefs.sqlite) and settings.json in DIR
  --set KEY=VALUE     override one setting, e.g. --set host.ui_type=2
  --bench             run headless at a fixed step and print the frame cost
  --bench-window      the same in the window (vsync off, drawing included),
                      also printing the peak memory of the process
  --screenshot FILE   save a PNG of the window after the last frame
  --record FILE       write the run (seed, settings, saved values, every input) to FILE
  --replay FILE       play a recording back, headless or in the window
  --script FILE       play a hand-written script of taps, keys and expectations
  --dump-state FILE   write the end state (scene, saved values, host calls, nodes) as JSON
  --font FILE         CJK font to draw text with
  --fullscreen        open the window full screen
  --verbose           print debug lines of the log
  --help              this text

Saved values live in $XDG_DATA_HOME/arcade7 (~/.local/share/arcade7),
settings in $XDG_CONFIG_HOME/arcade7/settings.json (~/.config/arcade7).
)";
}

namespace {
// Accepts text only if all of it is the number: "10x" stops at the x and fails, as do a leading
// space or plus and a value too large for T. A minus is read only for signed types, so -3 fails
// for the seed but parses for the frame count.
template <class T>
bool to_number(const char* text, T& out) {
  const char* end = text + std::strlen(text);
  auto [p, err] = std::from_chars(text, end, out);
  return err == std::errc() && p == end;
}
}  // namespace

std::optional<Options> parse_options(int argc, char** argv, std::string& error) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    // Takes the next argument whatever it looks like, even if it starts with a dash. On nullptr
    // the error is already set and the caller only has to return.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        error = flag + " needs a value";
        return nullptr;
      }
      const char* v = argv[++i];
      // An empty value would quietly mean "not given": the player's own
      // data folder for --data-dir, no script at all for --script.
      if (!*v) {
        error = flag + " needs " +
                (flag == "--data-dir"                     ? "a folder"
                 : flag == "--scene"                      ? "a scene name"
                 : flag == "--frames" || flag == "--seed" ? "a whole number"
                 : flag == "--set"                        ? "KEY=VALUE"
                                                          : "a file") +
                ", not an empty text";
        return nullptr;
      }
      return v;
    };
    if (flag == "--headless") {
      o.headless = true;
    } else if (flag == "--help" || flag == "-h") {
      // Parsing goes on, so a bad flag after --help is still an error.
      o.help = true;
    } else if (flag == "--bench") {
      o.bench = true;
      o.headless = true;
    } else if (flag == "--bench-window") {
      o.bench_window = true;
    } else if (flag == "--fullscreen") {
      o.fullscreen = true;
    } else if (flag == "--verbose") {
      o.verbose = true;
    } else if (flag == "--scene") {
      const char* v = value();
      if (!v) return std::nullopt;
      o.scene = v;
    } else if (flag == "--frames") {
      const char* v = value();
      if (!v) return std::nullopt;
      // The default of -1 means no limit, so a negative count from the user is refused; 0 is
      // accepted.
      if (!to_number(v, o.frames) || o.frames < 0) {
        error = "--frames takes a whole number of frames, not '" + std::string(v) + "'";
        return std::nullopt;
      }
    } else if (flag == "--seed") {
      const char* v = value();
      if (!v) return std::nullopt;
      if (!to_number(v, o.seed)) {
        error = "--seed takes a whole number, not '" + std::string(v) + "'";
        return std::nullopt;
      }
      // Tells --seed 0 apart from no seed, since the field is 0 in both cases.
      o.seed_given = true;
    } else if (flag == "--data-dir") {
      const char* v = value();
      if (!v) return std::nullopt;
      o.data_dir = v;
    } else if (flag == "--font") {
      const char* v = value();
      if (!v) return std::nullopt;
      o.font = v;
    } else if (flag == "--screenshot") {
      const char* v = value();
      if (!v) return std::nullopt;
      o.screenshot = v;
    } else if (flag == "--record" || flag == "--replay" || flag == "--script" ||
               flag == "--dump-state") {
      // The four flags differ only in the field they fill, which the conditional below picks.
      const char* v = value();
      if (!v) return std::nullopt;
      (flag == "--record"   ? o.record
       : flag == "--replay" ? o.replay
       : flag == "--script" ? o.script
                            : o.dump_state) = v;
    } else if (flag == "--set") {
      const char* v = value();
      if (!v) return std::nullopt;
      std::string kv = v;
      size_t eq = kv.find('=');
      // The key must not be empty, but the value may be.
      if (eq == std::string::npos || eq == 0) {
        error = "--set takes KEY=VALUE, not '" + kv + "'";
        return std::nullopt;
      }
      // Split at the first equals sign: a=b=c gives key a and value b=c. Pairs add up in the order
      // given, while other repeated flags keep their last value.
      o.settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      error = "unknown flag '" + flag + "' (see --help)";
      return std::nullopt;
    }
  }
  // An empty string means not given, which works because value() refuses empty arguments.
  if (!o.replay.empty() && !o.script.empty()) {
    error = "--replay and --script cannot be used together";
    return std::nullopt;
  }
  if (!o.record.empty() && !o.replay.empty()) {
    error = "--record cannot be used with --replay";
    return std::nullopt;
  }
  return o;
}

}  // namespace app
