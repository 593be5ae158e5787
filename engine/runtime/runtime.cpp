#include "engine/runtime/runtime.h"

#include <cstdlib>

#include "engine/audio/audio.h"
#include "engine/host/desktop_host.h"
#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/nav/navigation.h"
#include "engine/net/download.h"
#include "engine/net/open_url.h"
#include "engine/physics2d/physics2d.h"
#include "engine/physics3d/physics3d.h"
#include "engine/render/canvas.h"
#include "engine/render/renderer.h"
#include "engine/render/text.h"
#include "engine/runtime/desktop_overlay.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {
std::filesystem::path xdg(const char* var, const char* fallback, std::string_view program) {
  if (const char* v = std::getenv(var); v && *v) return std::filesystem::path(v) / program;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / fallback / program;
}
}  // namespace

std::filesystem::path default_data_dir(std::string_view program) {
  return xdg("XDG_DATA_HOME", ".local/share", program);
}
std::filesystem::path default_config_dir(std::string_view program) {
  return xdg("XDG_CONFIG_HOME", ".config", program);
}

void install_modules(World& w, const RuntimeConfig& config, std::unique_ptr<Renderer> renderer) {
  w.random().reseed(config.seed);
  if (!renderer)
    renderer = std::make_unique<NullRenderer>(config.font_path.empty() ? default_font_path
                                                                       : config.font_path);
  auto metrics = renderer->text_metrics();
  // Frame order follows installation order: input is applied first, the
  // host's late answers come in at the start of a frame, the UI draws into
  // the canvas after the games have moved, the store commits last.
  w.install(std::make_unique<Input>(w));
  DesktopHost* desktop = nullptr;
  if (config.scripted_host)
    ScriptedHost::install(w);
  else
    desktop = &DesktopHost::install(w, DesktopHostConfig::from(config.settings));
  Scenes::install(w);
  // The settings stay readable by every game as world state.
  w.state<Settings>() = config.settings;
  Downloads::install(w, DownloadsConfig{});
  // Allow-listed web pages open in the browser (not headless); what a store
  // page becomes is the program's to say (set_store_page_handler).
  UrlOpener::install(w, UrlOpenerConfig{.spawn = !config.headless});
  Tweens::install(w);
  Physics2D::install(w);
  Physics3D::install(w);
  Navigation::install(w);
  // Headless runs never open a sound device; the null backend records instead.
  w.install(std::make_unique<Audio>(w.log(), Audio::Def{.use_mixer = !config.headless}));
  w.install(std::make_unique<Canvas2D>(metrics));
  w.install(std::make_unique<UiSystem>());
  if (desktop && config.host_overlay) DesktopOverlay::install(w, *desktop);
  w.install_as<Renderer>(std::move(renderer));
  StoreSystem::install(
      w, config.data_dir.empty() ? std::filesystem::path() : config.data_dir / store_file_name);
}

}  // namespace eng
