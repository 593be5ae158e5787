#include "engine/testing/harness.h"

#include <cstdlib>
#include <string>

#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"

namespace eng {

namespace {
std::filesystem::path make_temp_dir() {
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
      own_dir_ = true;
    }
  }
  RuntimeConfig config;
  config.seed = options.seed;
  config.headless = true;
  config.data_dir = data_dir_;
  config.scripted_host = true;
  config.fixed_frame = options.frame;
  install_modules(*world_, config);
}

Harness::~Harness() {
  world_.reset();  // closes the store before its folder goes
  if (own_dir_ && !data_dir_.empty()) {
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
  double until = world_->time().real_time + seconds - frame_ * 0.5;
  while (world_->time().real_time < until) frame();
}

bool Harness::run_until(const std::function<bool()>& done, double limit_seconds) {
  double until = world_->time().real_time + limit_seconds;
  while (world_->time().real_time < until) {
    frame();
    if (done()) return true;
  }
  return false;
}

}  // namespace eng
