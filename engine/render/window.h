// Window: the SDL2 window with its OpenGL 3.3 core context. The app's main
// loop owns it and pumps its events; the input module is fed the raw
// SDL_Event stream through poll(), so SDL stays out of every public header.
//
//   std::string error;
//   auto window = eng::Window::open({.fullscreen = flags.fullscreen}, error);
//   if (!window) { fmt::print(stderr, "{}\n", error); return 1; }
//   auto renderer = eng::GlRenderer::create(*window, {.font_path = flags.font}, error);
//   ... make the World after the window (it is destroyed first), then per frame:
//   window->poll([&](const SDL_Event& e) { input.feed(e); });
//   if (window->close_requested()) break;
//   world.screen() = window->screen();
//   world.step(dt); renderer.render(world);
//   if (screenshot due) write_png(renderer.read_pixels(), path, error);
//   window->swap();
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/camera.h"

union SDL_Event;

namespace eng {

class Window {
 public:
  struct Def {
    std::string title = "arcade7";
    int width = 1280;  ///< window size in screen points (drawable may be larger: high DPI)
    int height = 720;
    bool fullscreen = false;  ///< desktop-sized borderless fullscreen
    bool resizable = true;
    bool vsync = true;
    bool hidden = false;  ///< never mapped (tests that only read pixels back)
    /// Samples per pixel of multisampled edges; 0 or 1 for none. A driver
    /// that refuses them gets a window without (see samples(), note()).
    int samples = 4;
    /// The same under a software rasteriser (Mesa's llvmpipe), which pays
    /// for every sample on the CPU: 4 of them double the frame at 1280x720.
    /// The environment variable ARCADE7_SAMPLES=N overrides both.
    int software_samples = 0;
  };

  /// Opens the window and makes its GL context current; null with `error` set on failure.
  static std::unique_ptr<Window> open(const Def& def, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Hands every pending event to `on_event` (may be empty) and notes a close request.
  void poll(const std::function<void(const SDL_Event&)>& on_event);
  /// The user closed the window (or SDL_QUIT arrived).
  bool close_requested() const { return close_requested_; }
  /// Forgets a close request the app has answered otherwise (an exit dialog).
  void clear_close_request() { close_requested_ = false; }
  /// Minimised or hidden: the app is in the background (the program pauses).
  bool minimized() const { return minimized_; }
  /// The drawable size in pixels, as World::screen() should hold it.
  Screen screen() const;
  /// Drawable pixels per window point (above 1 on high-DPI displays); SDL
  /// reports pointer positions in points.
  float pixel_density() const;
  /// Shows the frame drawn since the last swap.
  void swap();
  /// On by default; false swaps at once (benchmarks).
  void set_vsync(bool on);
  /// Samples per pixel the window was given (1: not multisampled).
  int samples() const { return samples_; }
  /// What the window could not have as asked (the renderer logs it), or empty.
  const std::string& note() const { return note_; }

 private:
  Window() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool close_requested_ = false;
  bool minimized_ = false;
  int samples_ = 1;
  std::string note_;
};

}  // namespace eng
