// Scenes: named builders of node trees, loaded at once or in the background.
//
// A game registers each of its scenes as a function that creates the nodes
// (scenes are built in code; tuning numbers live beside the builder). A load
// replaces every root node that is not keep-alive. Loads requested during a
// frame happen at its end, so the frame that asked finishes on the old
// scene; loading a name nobody registered logs an error and changes nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/core/world.h"

namespace eng {

using SceneBuilder = std::function<void(World&)>;

/// A background load: built while the old scene keeps running, shown only
/// once activation is allowed.
class SceneLoad {
 public:
  const std::string& scene() const { return scene_; }
  /// 0 until the scene is built, 0.9 while it waits for activation, 1 when done.
  float progress() const { return progress_; }
  bool done() const { return done_; }
  /// While false the built scene is held back (inactive) after 0.9.
  bool allow_activation = true;

 private:
  friend class Scenes;
  std::string scene_;
  float progress_ = 0;
  bool done_ = false;
  bool built_ = false;
  Ref<Node> staging_;
};

class Scenes : public System {
 public:
  /// Installs the scene system into `w` (once) and returns it.
  static Scenes& install(World& w);

  void add(std::string name, SceneBuilder build);
  bool has(std::string_view name) const;
  std::vector<std::string> names() const;

  /// Loads `name` at the end of this frame (at once when called outside one,
  /// e.g. while setting up). False, and an error logged, for an unknown name.
  bool load(std::string_view name);
  /// Replaces the scene right now; for set-up code and tools.
  bool load_now(std::string_view name);
  /// Starts a background load; null for an unknown name. The handle lives
  /// until the load is done or another load replaces it.
  std::shared_ptr<SceneLoad> load_in_background(std::string_view name);

  /// Name of the scene last loaded ("" before any).
  const std::string& active() const { return active_; }
  /// Every scene loaded so far, in order (tests read where a button led).
  const std::vector<std::string>& history() const { return history_; }
  /// Called after each load with the new scene's name.
  void on_loaded(std::function<void(const std::string&)> fn) {
    listeners_.push_back(std::move(fn));
  }

  explicit Scenes(World& w) : world_(w) {}

 private:
  void replace_with(const std::string& name, Node* staged);
  void advance_background();
  void schedule();

  World& world_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::string active_;
  std::vector<std::string> history_;
  std::vector<std::function<void(const std::string&)>> listeners_;
  std::string pending_;
  std::shared_ptr<SceneLoad> background_;
  bool scheduled_ = false;
};

}  // namespace eng
