// The arcade7 command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  bool help = false;
  bool bench = false;
  /// Frame costs in the window: one frame a pass, no vsync, drawing included.
  bool bench_window = false;
  bool fullscreen = false;
  bool verbose = false;
  std::string scene;  ///< first scene; empty: the launcher
  long frames = -1;   ///< stop after this many frames; -1: run until quit
  uint64_t seed = 0;  ///< 0: taken from the clock at start
  bool seed_given = false;
  std::string data_dir;    ///< moves saved values and settings together
  std::string font;        ///< CJK font file; empty: the system's
  std::string screenshot;  ///< PNG written after the last frame
  std::string record;      ///< write the run as a script here
  std::string replay;      ///< play back a recording
  std::string script;      ///< play a hand-written script
  std::string dump_state;  ///< JSON of the end state written here
  /// "key=value" settings given on the command line; they win over the file.
  std::vector<std::pair<std::string, std::string>> settings;
};

/// Parses argv; on a bad flag returns nullopt and sets `error`.
std::optional<Options> parse_options(int argc, char** argv, std::string& error);

/// The --help text.
const char* usage();

}  // namespace app
