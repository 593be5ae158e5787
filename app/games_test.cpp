// The program's list of games is made by the build from the game folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "app/games.h"
#include "app/run.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"

namespace app {
namespace {

// The folders under games/ whose CMakeLists.txt declares a game.
std::set<std::string> game_folders() {
  std::set<std::string> out;
  for (auto& e :
       std::filesystem::directory_iterator(std::filesystem::path(ARCADE7_SOURCE_DIR) / "games")) {
    // An entry without a CMakeLists.txt reads as empty text and is left out.
    std::ifstream in(e.path() / "CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    if (text.str().find("arcade7_game(") != std::string::npos)
      out.insert(e.path().filename().string());
  }
  return out;
}

TEST(Games, TheListHoldsEveryGameFolderOnceWithTheHubFirst) {
  std::set<std::string> listed;
  // insert reports false for a name already in the set, so a game listed twice fails here.
  for (const Game& g : games()) EXPECT_TRUE(listed.insert(g.folder).second) << g.folder;
  // Sets compare without order; the place of the hub is checked separately below.
  EXPECT_EQ(listed, game_folders());
  ASSERT_FALSE(games().empty());
  EXPECT_STREQ(games().front().folder, "hub");
  EXPECT_FALSE(listed.contains("effects")) << "shared folders are not games";
}

TEST(Games, EachGameAddsItsScenesAndTheProgramStartsOnTheHubsLauncher) {
  eng::Harness h;
  auto& scenes = h.scenes();
  for (const Game& g : games()) {
    // All games share one world here, so only the growth in the count shows what this game added.
    const size_t before = scenes.names().size();
    g.register_game(h.world());
    EXPECT_GT(scenes.names().size(), before) << g.folder << " adds no scene";
  }
  // A fresh world, as the first one already holds the scenes of every game.
  eng::Harness program;
  register_games(program.world());
  ASSERT_TRUE(program.scenes().has(first_scene));
  program.load(first_scene);
  // Simulated seconds, enough for the launcher to hand over to the hub scene.
  program.run_for(3.5);
  EXPECT_EQ(program.scenes().active(), "GameStart1");
}

}  // namespace
}  // namespace app
