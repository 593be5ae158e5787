/*
 * Swaps node trees by name, either at once, at the end of the frame or after a build in the
 * background. Requests made during a frame are only noted down; schedule queues one end-of-frame
 * callback that serves a plain load first and otherwise moves the background load one stage on.
 * Every path ends in replace_with, which clears the old scene before the new one wakes and then
 * tells the systems and listeners.
 */
#include "engine/scene/scene.h"

namespace eng {

Scenes& Scenes::install(World& w) {
  if (auto* s = w.find_system<Scenes>()) return *s;
  return w.install(std::make_unique<Scenes>(w));
}

void Scenes::add(std::string name, SceneBuilder build) {
  // Adding a name again replaces its builder, which counts from the next build on.
  builders_[std::move(name)] = std::move(build);
}

bool Scenes::has(std::string_view name) const {
  return builders_.find(name) != builders_.end();
}

std::vector<std::string> Scenes::names() const {
  std::vector<std::string> out;
  for (auto& [name, _] : builders_) out.push_back(name);
  return out;
}

bool Scenes::load(std::string_view name) {
  if (!has(name)) {
    world_.log().error("scene '{}' is not registered; staying on '{}'", std::string(name), active_);
    return false;
  }
  if (!world_.in_step()) return load_now(name);
  // A later request in the same frame overwrites this one, so only the last scene asked for is
  // loaded.
  pending_ = std::string(name);
  schedule();
  return true;
}

bool Scenes::load_now(std::string_view name) {
  if (!has(name)) {
    world_.log().error("scene '{}' is not registered; staying on '{}'", std::string(name), active_);
    return false;
  }
  replace_with(std::string(name), nullptr);
  return true;
}

std::shared_ptr<SceneLoad> Scenes::load_in_background(std::string_view name) {
  if (!has(name)) {
    world_.log().error("scene '{}' is not registered; staying on '{}'", std::string(name), active_);
    return nullptr;
  }
  // The replaced load's half is thrown away; its old handle stays valid but never becomes done.
  if (background_ && background_->staging_) background_->staging_->destroy();
  background_ = std::make_shared<SceneLoad>();
  background_->scene_ = std::string(name);
  schedule();
  return background_;
}

void Scenes::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  world_.at_frame_end([this] {
    // Reset before the work, because advance_background and the scene being loaded may schedule
    // again.
    scheduled_ = false;
    if (!pending_.empty()) {
      std::string name = std::move(pending_);
      pending_.clear();
      // A plain load wins over a background load still in flight.
      if (background_ && background_->staging_) background_->staging_->destroy();
      background_.reset();
      replace_with(name, nullptr);
      return;
    }
    advance_background();
  });
}

void Scenes::advance_background() {
  if (!background_) return;
  SceneLoad& load = *background_;
  if (!load.built_) {
    // Build under an inactive holder: nothing of the new scene runs (no
    // on_create, no frames) until it is activated.
    Node& holder = world_.create("(loading " + load.scene_ + ")");
    holder.set_active(false);
    world_.keep_alive(holder);
    world_.set_staging(&holder);
    builders_.find(load.scene_)->second(world_);
    world_.set_staging(nullptr);
    load.staging_ = &holder;
    load.built_ = true;
    load.progress_ = 0.9f;
    schedule();  // look at allow_activation again at the end of each frame
    return;
  }
  if (!load.allow_activation) {
    schedule();
    return;
  }
  Node* staged = load.staging_.get();
  // Keeps the load alive while replace_with uses its name. background_ is emptied first, so a
  // listener can start a new background load without losing it here.
  auto keep = background_;
  background_.reset();
  replace_with(load.scene_, staged);
  keep->progress_ = 1;
  keep->done_ = true;
}

void Scenes::replace_with(const std::string& name, Node* staged) {
  world_.for_each_system([&](System& s) { s.on_scene_unload(world_); });
  // The old scene goes before the new one wakes, so a
  // keep-alive single-instance check in the new scene sees the survivors.
  Ref<Node> staged_ref(staged);
  world_.clear_scene();
  // Set before the new nodes wake, so their on_create already reads the new name.
  active_ = name;
  history_.push_back(name);
  // Moving a child to the top level takes it out from under the inactive holder, which lets it
  // wake. Each move shortens the list, so child(0) is the next one in order.
  if (Node* holder = staged_ref.get()) {
    while (holder->child_count() > 0) holder->child(0)->set_parent(nullptr, false);
    holder->destroy();
    world_.flush_destroyed();
  } else {
    builders_.find(name)->second(world_);
  }
  world_.for_each_system([&](System& s) { s.on_scene_loaded(world_); });
  for (auto& fn : listeners_) fn(name);
}

}  // namespace eng
