// Punch: what makes a hit and a win feel like one — a screen shake, a short
// hit-stop, a score that pops out and coins that fly into their counter.
// All of it is drawing only: it moves no game node, reads no game clock
// (real time only) and draws no number from the world's random generator,
// so a match plays out exactly as it would without it. What it makes are
// decor nodes (see eng::Node::set_decor).
#pragma once

#include <string>

#include "engine/core/math.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace effects {

/// Shakes what is drawn — the screen overlay and the main camera's picture —
/// by up to `pixels` at first, dying away over `seconds` of real time.
/// A stronger shake started during a weaker one takes over.
void shake(eng::World& w, float pixels = 12, float seconds = 0.25f);

/// Holds the picture for `seconds` of real time while the game runs on.
void hit_stop(eng::World& w, float seconds = 0.07f);

/// A text that pops out `at` reference pixels from the centre of `parent`
/// (a UI node), rises and fades within a second, then goes.
void score_pop(eng::Node& parent, eng::Vec2 at, std::string text, eng::Color color,
               float size = 64);

/// `count` coins that fly from `from` (reference pixels from the centre of
/// `canvas`) into the UI node `counter`, one after another, each with the
/// coin sound as it lands.
void coin_fly(eng::Node& canvas, eng::Vec2 from, eng::Node& counter, int count = 8);

/// Where the UI node `n` sits, as reference pixels from the centre of
/// `canvas` (for pops and coins); (0, 0) when either is not laid out.
eng::Vec2 offset_in(eng::Node& canvas, eng::Node& n);

}  // namespace effects
