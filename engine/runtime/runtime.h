// Runtime: puts the engine's modules together into one running app, the
// same way for the arcade7 program and for the headless test harness, so
// the two can never drift apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/world.h"
#include "engine/host/settings.h"
#include "engine/render/renderer.h"

namespace eng {

class Scenes;

struct RuntimeConfig {
  uint64_t seed = 1;
  /// No window, no GL, no audio device.
  bool headless = true;
  /// Where prefs.sqlite lives; empty: values kept in memory only.
  std::filesystem::path data_dir;
  Settings settings;
  /// The scripted host of tests instead of the desktop host.
  bool scripted_host = false;
  /// The desktop host draws its adverts and dialogs and waits for the
  /// player (the window); off, it answers them by itself (headless).
  bool host_overlay = false;
  /// Frame length the fixed-step runs use (seconds).
  float fixed_frame = 1.0f / 60.0f;
  /// The CJK font text is measured and drawn with; empty: the system's.
  std::string font_path;
};

/// The name of the saved values' file inside the data folder.
inline constexpr const char* store_file_name = "prefs.sqlite";

/// Installs every engine module into `w`, in frame order. `renderer` is the
/// window's; null installs the headless one (no GL, same text metrics).
void install_modules(World& w, const RuntimeConfig& config,
                     std::unique_ptr<Renderer> renderer = nullptr);

/// Where a program's saved values live by default: $XDG_DATA_HOME/`program`
/// or ~/.local/share/`program`.
std::filesystem::path default_data_dir(std::string_view program);
/// Where a program's settings.json lives by default: $XDG_CONFIG_HOME/`program`
/// or ~/.config/`program`.
std::filesystem::path default_config_dir(std::string_view program);

}  // namespace eng
