// The program's catalogue: the test card and every game of the build.
#include <string>

#include "app/games.h"
#include "app/run.h"
#include "app/test_card.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/net/open_url.h"
#include "engine/scene/scene.h"

namespace app {

void install_program(eng::World& w) {
  if (auto* opener = w.find_system<eng::UrlOpener>())
    opener->set_store_page_handler([&w](std::string_view app_id, std::string_view) {
      if (auto* h = w.find_system<eng::Host>())
        h->call("showToast", {"应用商店：" + std::string(app_id)});
    });
}

void register_games(eng::World& w) {
  auto& scenes = w.get<eng::Scenes>();
  register_test_card(scenes);
  for (const Game& g : games()) g.register_game(w);
  // A build without the hub: an empty launcher with the camera a bridge
  // would sit on, so the program still starts.
  if (!scenes.has(first_scene))
    scenes.add(first_scene, [](eng::World& w) { w.create("Main Camera").set_tag("MainCamera"); });
}

}  // namespace app
