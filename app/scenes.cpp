// The catalogue of scenes: each game adds its own.
#include "app/run.h"
#include "engine/scene/scene.h"

namespace app {

void register_scenes(eng::Scenes& scenes) {
  // The launcher is an empty scene with the camera the bridge will sit on,
  // until the hub's own launcher takes its place.
  scenes.add(first_scene, [](eng::World& w) { w.create("Main Camera").set_tag("MainCamera"); });
}

}  // namespace app
