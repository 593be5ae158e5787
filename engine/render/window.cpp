#include "engine/render/window.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace eng {

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ~Impl() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
};

namespace {

// The window and its context with `samples` per pixel (none below 2); the
// visual is chosen when the window is made, so a refused one means both
// are made again.
bool make(Window::Def def, int samples, SDL_Window*& window, SDL_GLContext& context,
          std::string& error) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= def.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // Full screen opens at the display's own size: a drawable made at the
  // window size and stretched later is not resized on every X server.
  int width = def.width, height = def.height;
  SDL_DisplayMode mode;
  if (def.fullscreen && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
  window = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            width, height, flags);
  if (!window) {
    error = std::string("could not open the window: ") + SDL_GetError();
    return false;
  }
  context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    window = nullptr;
    return false;
  }
  return true;
}

// Software rasterisers shade and store every sample on the CPU.
bool software_gl() {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!name) return false;
  std::string_view r(name);
  for (std::string_view soft : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
    if (r.find(soft) != std::string_view::npos) return true;
  return false;
}

// ARCADE7_SAMPLES=N asks for N samples whatever the driver: to look at or
// measure multisampling anywhere. Anything but a number from 0 to 16 is
// ignored.
std::optional<int> samples_asked_by_environment() {
  const char* text = std::getenv("ARCADE7_SAMPLES");
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 0 || n > 16) return std::nullopt;
  return int(n);
}

}  // namespace

std::unique_ptr<Window> Window::open(const Def& def, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display for the window: ") + SDL_GetError() +
            " (use --headless to run without one)";
    return nullptr;
  }
  const std::optional<int> forced = samples_asked_by_environment();
  auto impl = std::make_unique<Impl>();
  std::string refused;
  // With `samples` if the driver gives them, else without.
  auto make_any = [&](int samples) {
    refused.clear();
    if (samples > 1 && make(def, samples, impl->window, impl->context, refused)) return true;
    return make(def, 0, impl->window, impl->context, error);
  };
  int asked = forced.value_or(def.samples);
  if (!make_any(asked)) return nullptr;
  SDL_GL_MakeCurrent(impl->window, impl->context);
  if (!forced && def.software_samples != def.samples && software_gl()) {
    SDL_GL_DeleteContext(impl->context);
    SDL_DestroyWindow(impl->window);
    impl->context = nullptr;
    impl->window = nullptr;
    asked = def.software_samples;
    if (!make_any(asked)) return nullptr;
    SDL_GL_MakeCurrent(impl->window, impl->context);
  }
  auto w = std::unique_ptr<Window>(new Window());
  if (!refused.empty())
    w->note_ = "window: no " + std::to_string(asked) + "x multisampling (" + refused +
               "); edges are drawn without";
  w->impl_ = std::move(impl);
  int buffers = 0, samples = 0;
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers);
  SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
  w->samples_ = buffers > 0 ? std::max(samples, 1) : 1;
  w->set_vsync(def.vsync);
  return w;
}

Window::~Window() = default;

void Window::poll(const std::function<void(const SDL_Event&)>& on_event) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) close_requested_ = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
        e.window.windowID == SDL_GetWindowID(impl_->window))
      close_requested_ = true;
    if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(impl_->window)) {
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED || e.window.event == SDL_WINDOWEVENT_HIDDEN)
        minimized_ = true;
      if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        minimized_ = false;
    }
    if (on_event) on_event(e);
  }
}

Screen Window::screen() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(impl_->window, &w, &h);
  return {.width = w, .height = h};
}

float Window::pixel_density() const {
  int points = 0, pixels = 0, h = 0;
  SDL_GetWindowSize(impl_->window, &points, &h);
  SDL_GL_GetDrawableSize(impl_->window, &pixels, &h);
  return points > 0 ? float(pixels) / float(points) : 1.0f;
}

void Window::swap() {
  SDL_GL_SwapWindow(impl_->window);
}

void Window::set_vsync(bool on) {
  // Adaptive sync first: a late frame tears instead of waiting a whole period.
  if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(on ? 1 : 0);
}

}  // namespace eng
