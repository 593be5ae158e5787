/*
 * Runs a headless world for tests and steps it frame by frame. The constructor sets up the log and
 * data folder before it installs the modules, which take both as given. Taps, presses, drags and
 * keys turn a node path or key into input events and then run frames, so the game has met them
 * when the call returns; set_joystick only sets the axis, for the next frame to see.
 */
#include "engine/testing/harness.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/core/camera.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace eng {

namespace {
std::filesystem::path make_temp_dir() {
  // mkdtemp fills in the X's in place, so it needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "arcade7-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}
}  // namespace

Harness::Harness(Options options) : frame_(options.frame) {
  world_ = std::make_unique<World>(options.seed);
  world_->log().set_sink(nullptr);  // kept for assertions, not printed
  world_->log().set_debug(true);
  if (options.store_file) {
    data_dir_ = options.data_dir;
    if (data_dir_.empty()) {
      data_dir_ = make_temp_dir();
      // Only a folder made here is deleted by the destructor; one passed in by the test stays, so
      // a second harness can reopen it.
      own_dir_ = true;
    }
  }
  RuntimeConfig config;
  config.seed = options.seed;
  config.headless = true;
  config.data_dir = data_dir_;
  config.scripted_host = !options.desktop_host;
  config.host_overlay = options.desktop_host;
  config.settings = options.settings;
  config.fixed_frame = options.frame;
  install_modules(*world_, config);
}

Harness::~Harness() {
  world_.reset();  // closes the store before its folder goes
  if (own_dir_ && !data_dir_.empty()) {
    // With an error code a failed removal doesn't throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(data_dir_, ec);
  }
}

ScriptedHost& Harness::host() {
  return world_->get<ScriptedHost>();
}
Scenes& Harness::scenes() {
  return world_->get<Scenes>();
}
Store& Harness::store() {
  return eng::store(*world_);
}

void Harness::load(std::string_view scene) {
  scenes().load_now(scene);
}

void Harness::run_frames(int n) {
  for (int i = 0; i < n; ++i) frame();
}

void Harness::run_for(double seconds) {
  // Half a frame less absorbs rounding: 0.3 seconds at 0.1 per frame stops past 0.25, after three
  // frames, even if the sum falls just short of 0.3.
  double until = world_->time().real_time + seconds - frame_ * 0.5;
  while (world_->time().real_time < until) frame();
}

bool Harness::run_until(const std::function<bool()>& done, double limit_seconds) {
  double until = world_->time().real_time + limit_seconds;
  // The condition is asked after each frame, never before the first, and a limit of 0 returns
  // false without asking it.
  while (world_->time().real_time < until) {
    frame();
    if (done()) return true;
  }
  return false;
}

}  // namespace eng

namespace eng {

Input& Harness::input() {
  return world_->get<Input>();
}

std::string Harness::text(std::string_view path) {
  Node* n = find(path);
  Text* t = n ? n->get<Text>() : nullptr;
  return t ? t->text() : std::string();
}

std::optional<Vec2> Harness::screen_point(std::string_view path) {
  Node* n = find(path);
  if (!n) return std::nullopt;
  if (auto* rect = n->get<RectLayout>()) return rect->screen_point_from_centre();
  Camera* cam = Camera::main(*world_);
  if (!cam) return std::nullopt;
  Vec3 p = cam->world_to_screen(n->position());
  if (p.z <= 0) return std::nullopt;  // behind the camera
  return Vec2(p);
}

bool Harness::tap_at(Vec2 point) {
  input().press_pointer(point);
  // Press and release both come before the frame, so one frame sees the whole tap.
  input().release_pointer(point, 0);
  frame();
  return true;
}

bool Harness::tap(std::string_view path) {
  auto p = screen_point(path);
  return p && tap_at(*p);
}

bool Harness::press(std::string_view path) {
  auto p = screen_point(path);
  if (!p) return false;
  input().press_pointer(*p);
  frame();
  return true;
}

void Harness::release() {
  input().release_pointer(0);
  frame();
}

bool Harness::drag(std::string_view path, Vec2 delta, double seconds) {
  auto p = screen_point(path);
  if (!p) return false;
  input().press_pointer(*p);
  frame();
  // Half a second at 0.1 per frame gives 5 steps of a fifth of delta each. A duration of 0 still
  // makes one step, which covers all of it.
  int steps = std::max(1, static_cast<int>(seconds / frame_ + 0.5));
  for (int i = 1; i <= steps; ++i) {
    input().move_pointer(*p + delta * (float(i) / float(steps)));
    frame();
  }
  release();
  return true;
}

void Harness::set_joystick(Vec2 value) {
  input().set_axis(value);
}

void Harness::key(Key k) {
  input().key_down(k);
  input().key_up(k);
  frame();
}

}  // namespace eng
