// System: an engine module that takes part in the frame (physics, input,
// tweens, the store, the renderer...). Installed into a World; called in the
// order of installation at fixed points of World::step.
#pragma once

namespace eng {

class World;
class Node;

class System {
 public:
  virtual ~System() = default;
  /// Start of a frame, before messages and on_start: input polling.
  virtual void on_frame_begin(World& w) {}
  /// After the components' on_physics_step: simulate, then report contacts.
  virtual void on_physics_step(World& w, float step) {}
  /// After the components' on_frame and the routines: tweens, animators.
  virtual void on_frame(World& w, float dt) {}
  /// After the components' on_after_frame: cameras, layout, drawing.
  virtual void on_after_frame(World& w) {}
  /// Last thing of a frame: the store commits here.
  virtual void on_frame_end(World& w) {}
  virtual void on_pause(World& w, bool paused) {}
  /// Before the nodes of the old scene are destroyed.
  virtual void on_scene_unload(World& w) {}
  /// After a new scene's nodes exist and are active.
  virtual void on_scene_loaded(World& w) {}
  /// Before the world shuts down (quit): flush what must not be lost.
  virtual void on_quit(World& w) {}
};

}  // namespace eng
