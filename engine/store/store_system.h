// StoreSystem: puts a Store into the frame. It commits once at the end of
// every frame and at once when the app pauses, a scene loads or the app
// quits, so a killed process loses at most one frame of changes.
#pragma once

#include <filesystem>

#include "engine/core/system.h"
#include "engine/store/store.h"

namespace eng {

class World;

class StoreSystem : public System {
 public:
  explicit StoreSystem(Store store) : store_(std::move(store)) {}
  /// Opens `file` (or a memory store when `file` is empty) and installs it.
  static Store& install(World& w, const std::filesystem::path& file);

  Store& store() { return store_; }

  void on_frame_end(World&) override { store_.end_frame(); }
  void on_pause(World&, bool paused) override {
    if (paused) store_.flush();
  }
  void on_scene_unload(World&) override { store_.flush(); }
  void on_quit(World&) override { store_.flush(); }

 private:
  Store store_;
};

/// The store of a world that has one installed.
Store& store(World& w);

}  // namespace eng
