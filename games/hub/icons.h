// The hub's drawn pictures: a round badge for each game, the padlock of a
// locked game and the soft shadow under a tile, built of the UI kit's
// rounded rects, circles and triangles in the bold style of the games'
// own screens. Each is a subtree of decor nodes: drawn only, passed by the
// world digest, taking no pointer.
#pragma once

#include <string>

#include "engine/core/math.h"

namespace eng {
class Node;
}

namespace hub {

/// Games with a badge: the hub's buttons in order (1 jump duel, 2 slap
/// duel, 3 tail arena, 4 knockout arena, 5 toy arena, 6 snowball arena)
/// and 7, the throw arena.
inline constexpr int badge_games = 7;

/// The badge of game `game` (1..badge_games), `size` reference pixels
/// across, centred `at` in `parent`. A game without a badge draws none.
void game_badge(eng::Node& parent, int game, eng::Vec2 at, float size);

/// A padlock badge, as game_badge.
void lock_badge(eng::Node& parent, eng::Vec2 at, float size);

/// A soft shadow under a `size` rect centred `at` in `parent`: rounded
/// rects a little lower and wider each, fading out.
void soft_shadow(eng::Node& parent, const std::string& name, eng::Vec2 at, eng::Vec2 size);

}  // namespace hub
