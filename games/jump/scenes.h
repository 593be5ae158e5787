// The jump duel's scenes, built in code: the title "JYMainMenu", the mode
// menus "1PlayerModeMenu" and "2PlayerModeMenu", and seven stage scenes in
// three sets (the meadow "S2-1", "S2-2"; the snowfield "S3-1" to "S3-3";
// the dunes "S1-1", "S1-2"), each a side-on 2D stage with two jointed
// fighters, the score stars, the coin count and the end-of-match screen.
// Every tuning number lives in scenes.cpp.
//
// A stage installs 2D physics into a world that lacks it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class World;
}

namespace jump {

/// What a stage holds besides its layout. The scenes use the defaults;
/// tests and benchmarks change them.
struct StageSetup {
  /// An AI drives player one as well, as it drives player two against the
  /// AI (matches of AI against AI).
  bool ai_player_one = false;
};

/// A solid piece of ground on a stage besides its floor.
struct StagePiece {
  eng::Vec2 at, size;
  float angle = 0;
};
struct StageLayout {
  const char* name;
  int set;  ///< index into stage_looks(): "CurrentScene" − 1
  std::vector<StagePiece> pieces;
};
/// Every stage, set by set: the one list that says which stages a set holds.
const std::vector<StageLayout>& stage_layouts();

/// Every stage scene's name, set by set.
std::vector<std::string> stage_names();

/// Adds the menus and the stages to the world's scenes.
void register_game(eng::World& w);

void build_main_menu(eng::World& w);
/// `mode` 1: the player against the AI; 2: two players.
void build_mode_menu(eng::World& w, int mode);
/// `name` is one of stage_names(); an unknown name builds nothing (logged).
void build_stage(eng::World& w, std::string_view name, const StageSetup& setup = {});

}  // namespace jump
