// The slap duel's scenes, built in code. "Level" is the match; it builds the
// duel's keep-alive objects (GlobalVariables, SoundManager) when none live
// yet, so the match can be started on its own with `arcade7 --scene Level`.
#pragma once

namespace eng {
class Scenes;
class World;
}  // namespace eng

namespace slap {

/// Adds every slap-duel scene to the world's scenes and the duel's video
/// rewards to the bridge.
void register_game(eng::World& w);
/// Adds the scenes before the match: the intro, the splash, the main menu
/// and the hand selection (register_game calls it).
void register_menu_scenes(eng::Scenes& scenes);

/// Builds "GlobalVariables" and "SoundManager"; each removes itself again
/// when the duel's one already lives. Every scene the duel can start in calls it.
void build_shared_objects(eng::World& w);

/// Builds the scene "Level" into `w`.
void build_level(eng::World& w);

}  // namespace slap
