#include "app/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "app/script_runner.h"
#include "app/state_dump.h"
#include "engine/core/draw_hold.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/gl_renderer.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/testing/digest.h"
#include "engine/testing/measure.h"

namespace app {

namespace {

struct FrameCosts {
  std::vector<double> ms;
  void print(FILE* out) {
    if (ms.empty()) return;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::fprintf(out, "frames %zu  median %.4f ms  p99 %.4f ms  max %.4f ms\n", ms.size(),
                 eng::percentile(sorted, 50), eng::percentile(sorted, 99), sorted.back());
  }
};

// What both loops do around each frame: scripts, recording, the verbose
// digest, the frame limit.
struct Session {
  eng::World& w;
  const Options& o;
  long frames_limit = -1;
  std::unique_ptr<ScriptRunner> runner;
  std::unique_ptr<Recorder> recorder;
  bool failed = false;
  long done = 0;  // frames run

  bool more() const { return !failed && (frames_limit < 0 || done < frames_limit); }
  bool before() {
    if (runner && !runner->before_frame(done)) failed = true;
    return !failed;
  }
  void after() {
    if (runner && !failed && !runner->after_frame(done)) failed = true;
    ++done;
    if (o.verbose && done % 60 == 0)
      std::fprintf(stderr, "frame %ld hash %016llx\n", done,
                   static_cast<unsigned long long>(eng::world_digest(w)));
  }
};

int run_headless(Session& s, float frame) {
  FrameCosts costs;
  while (s.more() && s.before()) {
    auto start = std::chrono::steady_clock::now();
    s.w.step(frame);
    if (s.o.bench) {
      auto end = std::chrono::steady_clock::now();
      costs.ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    s.after();
    if (s.w.quit_requested()) break;
  }
  if (s.o.bench) costs.print(stdout);
  return 0;
}

bool save_screenshot(eng::World& w, const std::string& path) {
  std::string error;
  if (!eng::write_png(w.get<eng::Renderer>().read_pixels(), path, error)) {
    std::fprintf(stderr, "arcade7: screenshot %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The window: the world always steps by the same fixed frame, as many times
// as real time asks for, so a run plays the same whatever the display's rate.
int run_window(Session& s, eng::Window& window, float frame) {
  eng::World& w = s.w;
  FrameCosts costs;
  auto& input = w.get<eng::Input>();
  auto& renderer = w.get<eng::Renderer>();
  // A replay or a script drives the game alone: the player's input is not fed.
  bool player_input = !s.runner;
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  double owed = frame;  // the first frame runs at once
  int close_requests = 0;
  while (!w.quit_requested()) {
    window.poll([&](const SDL_Event& e) {
      if (player_input) input.feed(e);
    });
    if (window.close_requested()) {
      // The close button is the device's back key: the bridge's exit routing
      // answers it (the exit dialog on a hub). Asked again, the app closes.
      if (++close_requests >= 2 || !player_input) break;
      input.key_down(eng::Key::escape);
      input.key_up(eng::Key::escape);
      window.clear_close_request();
    }
    // In the background (minimised) the game does not run, as on a phone:
    // the world hears that it is paused (the store flushes) and no frame
    // is owed for the time away.
    if (window.minimized() != w.paused()) w.set_paused(window.minimized());
    if (w.paused()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      last = clock::now();
      continue;
    }
    auto now = clock::now();
    owed += std::chrono::duration<double>(now - last).count();
    last = now;
    if (owed > 4 * frame) owed = 4 * frame;  // after a stall, catch up only a little
    // Measuring: one frame every pass, as fast as the machine draws them.
    if (s.o.bench_window) owed = frame;
    const auto pass_start = now;
    bool stepped = false;
    while (owed >= frame && !w.quit_requested() && s.more() && s.before()) {
      w.screen() = window.screen();
      w.step(frame);
      input.sync_text_input();
      owed -= frame;
      stepped = true;
      s.after();
    }
    // A held picture (a hit-stop) keeps the last frame on screen; so does a
    // pass that ran no frame, rather than showing a stale buffer.
    const bool draw = stepped && !eng::picture_held(w);
    if (draw) renderer.render(w);
    if (!s.more()) {
      bool ok = s.failed || s.o.screenshot.empty() || save_screenshot(w, s.o.screenshot);
      if (s.o.bench_window) {
        costs.print(stdout);
        const eng::RenderStats& drawn = renderer.stats();
        std::printf(
            "last frame: %d shapes (%d as quads), %d triangles, %d shadows, %d sprites, %d draw "
            "calls\n",
            drawn.shapes, drawn.impostors, drawn.triangles, drawn.shadows, drawn.sprites,
            drawn.draw_calls);
        std::printf("peak memory %.1f MB\n", eng::process_memory_mb());
      }
      return ok ? 0 : 1;
    }
    if (draw)
      window.swap();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (s.o.bench_window && stepped)
      costs.ms.push_back(
          std::chrono::duration<double, std::milli>(clock::now() - pass_start).count());
  }
  return 0;
}

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "arcade7-run-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

std::optional<Script> read_script(const std::string& path, std::string& error) {
  // A folder opens and reads as nothing: an empty script would pass.
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = path + " is a folder, not a script";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  auto script = parse_script(text.str(), why);
  if (!script) error = path + ":" + why;
  return script;
}

// Writes `text` to `path`; the reason when it fails (a full disk shows
// only when the file is closed, so that is checked too).
std::optional<std::string> write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::strerror(errno);
  bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int error = errno;
  bool closed = std::fclose(f) == 0;
  if (!closed) error = errno;
  if (written && closed) return std::nullopt;
  return std::strerror(error);
}

}  // namespace

int run(const Options& o) {
  std::optional<Script> script;
  std::string script_path = !o.replay.empty() ? o.replay : o.script;
  if (!script_path.empty()) {
    std::string error;
    script = read_script(script_path, error);
    if (!script) {
      std::fprintf(stderr, "arcade7: %s\n", error.c_str());
      return 2;
    }
  }

  // A script or replay runs on saved values of its own, in a fresh folder,
  // and with the settings it names: never the player's.
  std::filesystem::path temp_dir;
  std::filesystem::path data_dir, config_dir;
  if (!o.data_dir.empty()) {
    data_dir = config_dir = o.data_dir;
  } else if (script) {
    temp_dir = make_temp_dir();
    data_dir = config_dir = temp_dir;
  } else {
    data_dir = eng::default_data_dir(program_folder);
    config_dir = eng::default_config_dir(program_folder);
  }
  struct Cleanup {
    std::filesystem::path dir;
    ~Cleanup() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  } cleanup{temp_dir};

  uint64_t seed =
      o.seed_given ? o.seed
      : script && script->seed
          ? *script->seed
          : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());

  // The window goes before the world so that it outlives everything the
  // world owns (the renderer draws into it).
  std::unique_ptr<eng::Window> window;
  std::unique_ptr<eng::Renderer> renderer;
  if (!o.headless) {
    std::string error;
    window = eng::Window::open({.fullscreen = o.fullscreen, .vsync = !o.bench_window}, error);
    if (!window) {
      std::fprintf(stderr, "arcade7: cannot open the window: %s\n", error.c_str());
      return 1;
    }
    eng::GlRenderer::Def def;
    if (!o.font.empty()) def.font_path = o.font;
    auto gl = eng::GlRenderer::create(*window, def, error);
    if (!gl) {
      std::fprintf(stderr, "arcade7: %s\n", error.c_str());
      return 1;
    }
    renderer = std::move(gl);
  }

  eng::World w(seed);
  w.log().set_debug(o.verbose);
  if (window) w.screen() = window->screen();

  eng::RuntimeConfig config;
  config.seed = seed;
  config.headless = o.headless;
  config.data_dir = data_dir;
  if (script) {
    config.fixed_frame = static_cast<float>(script->step);
    for (auto& [k, v] : script->settings) config.settings.set(k, v);
  } else {
    config.settings = eng::Settings::load(config_dir / "settings.json", w.log());
  }
  for (auto& [k, v] : o.settings) config.settings.set(k, v);
  config.font_path = o.font;
  // Adverts and dialogs wait for the player in the window, and in any run
  // that replays a player's taps on them.
  config.host_overlay = !o.headless || script;
  if (o.headless && !o.font.empty() && !std::filesystem::exists(o.font)) {
    std::fprintf(stderr, "arcade7: font file %s does not exist\n", o.font.c_str());
    return 1;
  }
  eng::install_modules(w, config, std::move(renderer));
  if (const std::string& why = eng::store(w).refusal(); !why.empty()) {
    std::fprintf(stderr, "arcade7: %s; close it first\n", why.c_str());
    return 1;
  }
  install_program(w);

  Session session{w, o};
  session.frames_limit = o.frames;
  if ((o.bench || o.bench_window) && session.frames_limit < 0) session.frames_limit = 600;
  if (script) {
    session.runner = std::make_unique<ScriptRunner>(w, *script, script_path);
    session.runner->preset_store();
    if (session.frames_limit < 0)
      session.frames_limit = std::max(1L, session.runner->last_frame() + 1);
  }

  auto& scenes = w.get<eng::Scenes>();
  register_games(w);
  std::string start = o.scene.empty() ? first_scene : o.scene;
  if (!scenes.has(start)) {
    std::string known;
    for (auto& n : scenes.names()) known += (known.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "arcade7: unknown scene '%s' (scenes: %s)\n", start.c_str(),
                 known.c_str());
    return 2;
  }
  scenes.load_now(start);

  FILE* record_file = nullptr;
  if (!o.record.empty()) {
    record_file = std::fopen(o.record.c_str(), "w");
    if (!record_file) {
      std::fprintf(stderr, "arcade7: cannot write the recording %s: %s\n", o.record.c_str(),
                   std::strerror(errno));
      return 1;
    }
    session.recorder = std::make_unique<Recorder>(w, record_file, o.record, seed,
                                                  config.fixed_frame, config.settings.values());
  }

  int code = 0;
  if (o.headless) {
    if (!o.screenshot.empty()) {
      std::fprintf(stderr, "arcade7: --screenshot needs the window (drop --headless)\n");
      code = 2;
    } else {
      code = run_headless(session, config.fixed_frame);
    }
  } else {
    code = run_window(session, *window, config.fixed_frame);
  }

  if (session.runner) {
    if (!session.failed && !session.runner->finish()) session.failed = true;
    if (session.failed) {
      std::fprintf(stderr, "arcade7: %s\n", session.runner->error().c_str());
      code = 1;
    } else {
      std::printf("script %s: %d events, %d expectations met, %ld frames\n", script_path.c_str(),
                  session.runner->events(), session.runner->checked(), session.done);
    }
  }
  if (session.recorder) {
    session.recorder->finish();
    std::string why = session.recorder->error();
    if (std::fclose(record_file) != 0 && why.empty()) why = std::strerror(errno);
    if (!why.empty()) {
      std::fprintf(stderr, "arcade7: cannot write the recording %s: %s\n", o.record.c_str(),
                   why.c_str());
      code = code ? code : 1;
    }
  }
  if (!o.dump_state.empty()) {
    if (auto why = write_file(o.dump_state, dump_state(w))) {
      std::fprintf(stderr, "arcade7: cannot write %s: %s\n", o.dump_state.c_str(), why->c_str());
      code = code ? code : 1;
    }
  }
  w.shutdown();
  return code;
}

}  // namespace app
