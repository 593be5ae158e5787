// soak: plays the program headless for a long fixed run, round after round:
// the hub, the slap duel (computer against computer, restarted after every
// match) and toy levels (bots play, the menu starts the next level). It
// prints the peak memory at the start, after the first round and at the
// end: what one round needs is taken by the first round, so any growth after
// it is memory kept per match, level or scene load.
//
//   soak [--rounds N] [--frames N]    frames per part per round
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/node.h"
#include "engine/scene/scene.h"
#include "engine/testing/harness.h"
#include "engine/testing/measure.h"
#include "games/hub/scene_names.h"
#include "games/hub/scenes.h"
#include "games/slap/gameplay_manager.h"
#include "games/slap/global_variables.h"
#include "games/slap/player_ai.h"
#include "games/slap/player_controls.h"
#include "games/slap/scenes.h"
#include "games/toy/mn_global.h"
#include "games/toy/scenes.h"

namespace {

// Peak and current resident memory of this process, in MB.
struct Memory {
  double peak = 0, resident = 0;
};

Memory memory() {
  return {eng::process_memory_mb("VmHWM"), eng::process_memory_mb("VmRSS")};
}

struct Soak {
  eng::Harness h;
  long frames = 0;

  Soak() {
    h.world().log().silence();
    hub::register_game(h.world());
    slap::register_game(h.world());
    toy::register_game(h.world());
  }
  void frame() {
    h.frame();
    ++frames;
  }

  void hub(int n) {
    h.load(hub::scene::GameStart1);
    for (int i = 0; i < n; ++i) frame();
  }

  // Matches of the computer against itself; each one that ends is restarted
  // the way its result screen's button does.
  int slap(int n) {
    eng::World& w = h.world();
    slap::build_shared_objects(w);
    slap::GlobalVariables::aiMatch(w) = true;
    h.load("Level");
    int matches = 0;
    slap::GameplayManager* playing = nullptr;
    for (int i = 0; i < n; ++i) {
      frame();
      slap::GameplayManager* gm = slap::GameplayManager::gameplayManager(w);
      if (!gm || !gm->player1) continue;
      if (gm != playing) {  // a new match: the computer plays player 1 too
        playing = gm;
        gm->player1->node().add<slap::PlayerAI>().Attack();
      }
      if (gm->finished() && !gm->leaving()) {
        ++matches;
        gm->RestartGame();
      }
    }
    return matches;
  }

  // Levels the bots play out; the player's toy stands. Each result leads
  // back to the menu, whose start button opens the next level.
  int toy(int n) {
    eng::World& w = h.world();
    h.load(hub::scene::MNMainMenu);
    int levels = 0;
    bool in_level = false;
    for (int i = 0; i < n; ++i) {
      frame();
      toy::MNGlobal* g = toy::MNGlobal::find(w);
      if (!g) continue;
      const std::string& scene = h.scenes().active();
      if (scene == hub::scene::MNMainMenu) {
        in_level = false;
        g->startgame();
      } else if (scene == toy::MNSampleScene && !toy::MNGlobal::statics(w).gameStart && in_level) {
        ++levels;
        in_level = false;
        g->TapToContinueF();
      } else if (scene == toy::MNSampleScene && toy::MNGlobal::statics(w).gameStart) {
        in_level = true;
      }
    }
    return levels;
  }
};

bool number_flag(int& i, int argc, char** argv, const char* name, long& out) {
  if (std::strcmp(argv[i], name) != 0) return false;
  char* end = nullptr;
  out = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
  if (i + 1 >= argc || *end || out <= 0) {
    std::fprintf(stderr, "soak: %s takes a whole number above 0\n", name);
    std::exit(2);
  }
  ++i;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long rounds = 8, frames = 30000;
  for (int i = 1; i < argc; ++i)
    if (!number_flag(i, argc, argv, "--rounds", rounds) &&
        !number_flag(i, argc, argv, "--frames", frames)) {
      std::fprintf(stderr, "usage: soak [--rounds N] [--frames N]\n");
      return 2;
    }
  Soak soak;
  Memory start = memory(), first;
  int matches = 0, levels = 0;
  for (long round = 0; round < rounds; ++round) {
    soak.hub(static_cast<int>(frames));
    matches += soak.slap(static_cast<int>(frames));
    levels += soak.toy(static_cast<int>(frames));
    if (round == 0) first = memory();
  }
  Memory last = memory();
  std::printf("soak: %ld rounds of the hub, the slap duel and toy levels, %ld frames each\n",
              rounds, frames);
  std::printf("soak: %ld frames, %d slap matches, %d toy levels\n", soak.frames, matches, levels);
  std::printf("peak memory at the start:   %.1f MB (resident %.1f MB)\n", start.peak,
              start.resident);
  std::printf("peak memory after round 1: %.1f MB (resident %.1f MB)\n", first.peak,
              first.resident);
  std::printf("peak memory at the end:    %.1f MB (resident %.1f MB)\n", last.peak, last.resident);
  return 0;
}
