#include "engine/runtime/runtime.h"

#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "engine/store/store_system.h"

namespace eng {

namespace {
std::filesystem::path xdg(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v) return std::filesystem::path(v) / "arcade7";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / fallback / "arcade7";
}
}  // namespace

std::filesystem::path default_data_dir() {
  return xdg("XDG_DATA_HOME", ".local/share");
}
std::filesystem::path default_config_dir() {
  return xdg("XDG_CONFIG_HOME", ".config");
}

void install_modules(World& w, const RuntimeConfig& config) {
  w.random().reseed(config.seed);
  // Frame order follows installation order: the host's late answers come in
  // at the start of a frame, the store commits last.
  if (config.scripted_host)
    ScriptedHost::install(w);
  else
    DesktopHost::install(w, DesktopHostConfig::from(config.settings));
  Scenes::install(w);
  Tweens::install(w);
  // Headless runs never open a sound device; the null backend records instead.
  w.install(std::make_unique<Audio>(w.log(), Audio::Def{.use_mixer = !config.headless}));
  StoreSystem::install(
      w, config.data_dir.empty() ? std::filesystem::path() : config.data_dir / store_file_name);
}

}  // namespace eng
