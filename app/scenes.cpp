// The catalogue of scenes: each game adds its own.
#include "app/run.h"
#include "app/test_card.h"
#include "engine/scene/scene.h"
#ifdef ARCADE7_WITH_HUB
#include "games/hub/scenes.h"
#endif
#ifdef ARCADE7_WITH_SLAP
#include "games/slap/scenes.h"
#endif
#ifdef ARCADE7_WITH_TOY
#include "games/toy/scenes.h"
#endif

namespace app {

void register_scenes(eng::Scenes& scenes) {
  register_test_card(scenes);
#ifdef ARCADE7_WITH_HUB
  // The launcher is the hub's: it asks the host for the layout and opens it.
  static_assert(std::string_view(first_scene) == "Launcher");
  hub::register_scenes(scenes);
#else
  // A build without the hub folder: an empty launcher with the camera the
  // bridge would sit on.
  scenes.add(first_scene, [](eng::World& w) { w.create("Main Camera").set_tag("MainCamera"); });
#endif
#ifdef ARCADE7_WITH_SLAP
  slap::register_scenes(scenes);
#endif
#ifdef ARCADE7_WITH_TOY
  toy::register_scenes(scenes);
#endif
}

}  // namespace app
