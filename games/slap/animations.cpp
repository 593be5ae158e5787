/*
 * Describes the duel's movements as functions of `t`, a state's progress from 0 to 1, instead of
 * stored keyframes. Most builders hand pose functions to `state`, which ties them to a resting
 * pose and lets `set_pose` write the result to the node; panels, role banners, pop-ups and results
 * bring their own apply functions because they also reach into children. Poses are computed afresh
 * from the rest and `t`, so nothing adds up from frame to frame. `back_to` supplies the
 * transitions that lead a finished state to its resting one; a state without such a transition has
 * to end in a pose that can stay on screen.
 */
#include "games/slap/animations.h"

#include <cmath>
#include <numbers>

#include "engine/core/node.h"
#include "engine/tween/ease.h"

namespace slap {

namespace {

using eng::AnimState;
using eng::AnimTransition;
using eng::Ease;
using eng::Node;
using eng::Vec2;

constexpr float pi = std::numbers::pi_v<float>;

// Lengths in seconds of game time.
constexpr float strike_length = 0.95f;   // the whole swing; it lands at 0.2 s
// The three strike times must stay in rising order, 0.2 < 0.45 < 0.95, since the attack pose picks
// its phase by comparing against them in turn.
constexpr float strike_reach_at = 0.2f;  // the hand is over the other one
constexpr float strike_hold_until = 0.45f;
constexpr float retreat_length = 0.2f;  // the pull-back window
constexpr float hit_length = 0.55f;     // from the slap back to rest
constexpr float trapped_length = 0.3f;
constexpr float idle_length = 1.6f;
constexpr float side_change_length = 1.1f;
constexpr float shake_length = 0.3f;
constexpr float panel_length = 0.6f;
constexpr float chicken_in = 0.35f, chicken_out = 0.25f;
constexpr float chain_length = 0.4f;
constexpr float shield_in = 0.3f, shield_pop = 0.4f;
constexpr float minus_length = 0.5f;
constexpr float roles_length = 0.6f;
constexpr float curtain_length = 0.8f;
constexpr float popup_open = 0.35f, popup_close = 0.3f;
constexpr float result_length = 0.6f;

// Distances in reference pixels.
constexpr float strike_reach = 330;
constexpr float retreat_distance = 200;

// A change relative to a node's `Rest`: the default value means exactly the resting pose.
struct Pose {
  Vec2 offset{0};
  float degrees = 0;
  Vec2 scale{1};
};

void set_pose(Node& n, const Rest& rest, const Pose& p) {
  n.set_local_position({rest.at.x + p.offset.x, rest.at.y + p.offset.y, 0});
  n.set_local_euler({0, 0, rest.degrees + p.degrees});
  n.set_local_scale({rest.scale * p.scale.x, rest.scale * p.scale.y, 1});
}

// Clamps `t` first, so callers may pass a `span` that runs below 0 or past 1. The result itself
// may still leave 0..1, as the back and elastic curves overshoot.
float e(Ease kind, float t) {
  return eng::ease(kind, t < 0 ? 0 : (t > 1 ? 1 : t));
}

// The share of the way from `a` to `b` (seconds) that `s` has gone.
float span(float s, float a, float b) {
  // An empty or reversed stretch counts as finished, which also avoids dividing by zero.
  return b > a ? (s - a) / (b - a) : 1;
}

// The pose function and the rest are kept by value in the closure, because the definition is used
// after the builder has returned.
AnimState state(std::string name, float length, std::function<Pose(float)> pose, Rest rest = {},
                bool loop = false) {
  return {
      .name = std::move(name),
      .length = length,
      .loop = loop,
      .apply = [pose = std::move(pose), rest](Node& n, float t) { set_pose(n, rest, pose(t)); }};
}

// A state with no pose of its own: it gives the node nothing to apply, so the look left by the
// state before can stay.
AnimState mark(std::string name, float length = 0) {
  return {.name = std::move(name), .length = length};
}

AnimTransition back_to(std::string from, std::string to) {
  return {.from = std::move(from), .to = std::move(to), .exit_time = 1.0f};
}

// A child that is not there is passed over, so a panel may lack one of its two faces.
void show_child(Node& n, const std::string& name, bool on) {
  if (Node* c = n.find(name)) c->set_active(on);
}

}  // namespace

// Retreat has no transition: it ends 200 pixels back and stays there until another state is
// played. `PlayerRetreatToIdle` starts from that same offset and turn, so the two join without a
// jump.
eng::Animator::Def hand_animator() {
  auto idle = [](float t) { return Pose{.offset = {0, 4 * std::sin(2 * pi * t)}}; };
  auto attack = [](float t) {
    float s = t * strike_length;
    float x;
    // Out, hold, back. At t = 0.5, s is 0.475, just past the hold: the span is 0.025 / 0.5 = 0.05,
    // the ease gives 0.005, and x is still about 328 of 330.
    if (s < strike_reach_at)
      x = strike_reach * e(Ease::out_cubic, span(s, 0, strike_reach_at));
    else if (s < strike_hold_until)
      x = strike_reach;
    else
      x = strike_reach * (1 - e(Ease::in_out_quad, span(s, strike_hold_until, strike_length)));
    // The tilt and swell peak at 0.225 s, close to the landing, and are back to zero at 0.45 s.
    // The `min` holds them there; without it the sine would turn negative and tilt the hand the
    // other way as it draws back.
    float lift = std::sin(pi * std::min(1.0f, s / strike_hold_until));
    return Pose{.offset = {x, 0}, .degrees = -6 * lift, .scale = Vec2(1 + 0.1f * lift)};
  };
  // The ease spends most of the distance early: half-way through, after 0.1 s, the hand is already
  // 175 of its 200 pixels away.
  auto retreat = [](float t) {
    return Pose{.offset = {-retreat_distance * e(Ease::out_cubic, t), 0}, .degrees = 4 * t};
  };
  auto retreat_to_idle = [](float t) {
    return Pose{.offset = {-retreat_distance * (1 - e(Ease::in_out_quad, t)), 0},
                .degrees = 4 * (1 - t)};
  };
  // Starts where the attack has the hand when it lands: full reach, and a tilt and swell within
  // about two percent of the attack's at 0.2 s. Switching states at that moment therefore shows no
  // jump. The back curve carries the hand slightly behind its rest before it settles.
  auto hit = [](float t) {
    float x = strike_reach * (1 - e(Ease::out_back, t));
    return Pose{.offset = {x, 0}, .degrees = -6 * (1 - t), .scale = Vec2(1 + 0.1f * (1 - t))};
  };
  // The sines start at 0 and the factor 1 - t ends at 0, so the shiver begins and finishes at
  // rest.
  auto trapped = [](float t) {
    return Pose{.offset = {10 * std::sin(2 * pi * 5 * t) * (1 - t), 0},
                .degrees = 3 * std::sin(2 * pi * 4 * t) * (1 - t)};
  };
  return {.states = {state("PlayerIdle", idle_length, idle, {}, true),
                     state("PlayerAttack", strike_length, attack),
                     state("PlayerRetreat", retreat_length, retreat),
                     state("PlayerRetreatToIdle", retreat_length, retreat_to_idle),
                     state("PlayerHit", hit_length, hit),
                     state("PlayerTrapped", trapped_length, trapped)},
          .transitions = {back_to("PlayerAttack", "PlayerIdle"), back_to("PlayerHit", "PlayerIdle"),
                          back_to("PlayerRetreatToIdle", "PlayerIdle"),
                          back_to("PlayerTrapped", "PlayerIdle")}};
}

eng::Animator::Def hands_holder_animator() {
  auto rest = [](float) { return Pose{}; };
  // Half-way the hands are 20 pixels lower and at 0.9 of their size; both ends are the resting
  // pose, so going back to "Idle" is not noticed.
  auto change = [](float t) {
    float k = std::sin(pi * t);
    return Pose{
        .offset = {0, -20 * k}, .degrees = 3 * std::sin(2 * pi * t), .scale = Vec2(1 - 0.1f * k)};
  };
  // The cosine makes the first frame start 7 pixels off in y, an instant jolt, while the fade
  // still brings both axes to rest at the end.
  auto shake = [](float t) {
    float fade = 1 - t;
    return Pose{
        .offset = {12 * std::sin(2 * pi * 6 * t) * fade, 7 * std::cos(2 * pi * 5 * t) * fade}};
  };
  return {
      .states = {state("Idle", 1, rest, {}, true), state("ChangeSides", side_change_length, change),
                 state("HandsShakeAnimation", shake_length, shake)},
      .transitions = {back_to("ChangeSides", "Idle"), back_to("HandsShakeAnimation", "Idle")}};
}

// The flip squashes the panel's height to nothing at t = 0.5 and opens it again. The children
// change places exactly there, 0.3 s in, when neither can be seen.
eng::Animator::Def panel_animator(Rest rest, std::string attack_child, std::string defence_child) {
  auto flip = [rest, attack_child, defence_child](bool to_defence) {
    return [=](Node& n, float t) {
      set_pose(n, rest, Pose{.scale = {1, std::abs(std::cos(pi * t))}});
      bool second_half = t >= 0.5f;
      // Both children are set on each call, so the right one shows even if the flip starts from an
      // unexpected state or a frame skips the middle.
      show_child(n, attack_child, to_defence ? !second_half : second_half);
      show_child(n, defence_child, to_defence ? second_half : !second_half);
    };
  };
  return {.states = {mark("Idle"),
                     {.name = "AttackToDefence", .length = panel_length, .apply = flip(true)},
                     {.name = "DefenceToAttack", .length = panel_length, .apply = flip(false)}}};
}

eng::Animator::Def chicken_animator() {
  auto hidden = [](float) { return Pose{.scale = Vec2(0)}; };
  auto pop_in = [](float t) {
    return Pose{.degrees = 20 * std::sin(2 * pi * t) * (1 - t),
                .scale = Vec2(e(Ease::out_back, t))};
  };
  auto reset = [](float t) {
    return Pose{.degrees = -30 * t, .scale = Vec2(1 - e(Ease::in_quad, t))};
  };
  // No transitions are needed: "IsChicken" ends at full size and stays, and "ChickenReset" ends at
  // scale 0, which looks the same as "Empty".
  return {.states = {state("Empty", 1, hidden, {}, true), state("IsChicken", chicken_in, pop_in),
                     state("ChickenReset", chicken_out, reset)}};
}

// One node serves both hands: the poses are shared and only the resting place differs. "Hidden"
// needs no place, since its scale is 0.
eng::Animator::Def chains_animator(Vec2 player1_at, Vec2 player2_at) {
  auto hidden = [](float) { return Pose{.scale = Vec2(0)}; };
  auto chained = [](float t) {
    return Pose{.degrees = -12 * (1 - t), .scale = Vec2(e(Ease::out_back, t))};
  };
  auto unchained = [](float t) {
    return Pose{.offset = {0, -60 * t}, .degrees = 25 * t, .scale = Vec2(1 - e(Ease::in_quad, t))};
  };
  return {.states = {state("Hidden", 1, hidden, {}, true),
                     state("Player1Chained", chain_length, chained, {.at = player1_at}),
                     state("Player2Chained", chain_length, chained, {.at = player2_at}),
                     state("Player1Unchained", chain_length, unchained, {.at = player1_at}),
                     state("Player2Unchained", chain_length, unchained, {.at = player2_at})}};
}

eng::Animator::Def shield_animator() {
  auto shown = [](float t) { return Pose{.scale = Vec2(1 + 0.03f * std::sin(2 * pi * t))}; };
  auto appear = [](float t) { return Pose{.scale = Vec2(e(Ease::out_back, t))}; };
  auto pop = [](float t) {
    // The bubble swells to 1.5 by t = 0.625 (1 / 1.6), holds until 0.75 and shrinks to nothing in
    // the last quarter. At t = 0.875 the shrink has gone 0.5 of its way, eased to 0.25, so the
    // scale is 1.5 * 0.75 = 1.125.
    float grow = 1 + 0.5f * e(Ease::out_quad, std::min(1.0f, t * 1.6f));
    return Pose{.scale = Vec2(t < 0.75f ? grow : grow * (1 - e(Ease::in_quad, (t - 0.75f) * 4)))};
  };
  // Appearing ends at scale 1, where the breathing of "ShieldShown" begins. The pop has no way
  // back, so a burst shield stays invisible until another state is played.
  return {.states = {state("ShieldShown", 1.2f, shown, {}, true),
                     state("ShieldAppear", shield_in, appear), state("ShieldPop", shield_pop, pop)},
          .transitions = {back_to("ShieldAppear", "ShieldShown")}};
}

eng::Animator::Def score_animator(Rest rest) {
  auto still = [](float) { return Pose{}; };
  auto minus = [](float t) {
    float k = std::sin(pi * t);
    return Pose{.degrees = 10 * std::sin(2 * pi * 3 * t) * (1 - t), .scale = Vec2(1 + 0.45f * k)};
  };
  return {.states = {state("Idle", 1, still, rest, true),
                     state("MinusPoint", minus_length, minus, rest)},
          .transitions = {back_to("MinusPoint", "Idle")}};
}

// Each move starts with the banners on the opposite sides, so it is meant for a real change of
// roles: played for the player who already attacks, it would first put the banners on the wrong
// sides.
eng::Animator::Def roles_animator(Vec2 player1_at, Vec2 player2_at) {
  auto place = [=](Node& n, bool player1_attacks, float t) {
    float k = e(Ease::in_out_cubic, t);
    Vec2 attack_from = player1_attacks ? player2_at : player1_at;
    Vec2 attack_to = player1_attacks ? player1_at : player2_at;
    // One banner rises by up to 40 pixels while the other sinks as much, so they pass 80 pixels
    // apart in the middle instead of through each other.
    float lift = 40 * std::sin(pi * t);
    if (Node* a = n.find("AttackRoleHolder")) {
      Vec2 p = attack_from + (attack_to - attack_from) * k;
      a->set_local_position({p.x, p.y + lift, 0});
    }
    if (Node* d = n.find("DodgeRoleHolder")) {
      Vec2 p = attack_to + (attack_from - attack_to) * k;
      d->set_local_position({p.x, p.y - lift, 0});
    }
  };
  // Holds the finished layout of player 1 attacking, by asking for the move at t = 1.
  return {.states = {{.name = "Start",
                      .length = 1,
                      .loop = true,
                      .apply = [=](Node& n, float) { place(n, true, 1); }},
                     {.name = "Player1Attack",
                      .length = roles_length,
                      .apply = [=](Node& n, float t) { place(n, true, t); }},
                     {.name = "Player2Attack",
                      .length = roles_length,
                      .apply = [=](Node& n, float t) { place(n, false, t); }}}};
}

// The rest is the open place, so an offset of -open_y brings the curtain to y = 0, over the
// screen. With an `open_y` of 1000, departing at t = 0.5 gives an offset of -875, hence y = 125.
// "LoadingArrive" has no transition, which keeps the curtain closed until "LoadingDepart" is
// played.
eng::Animator::Def curtain_animator(float open_y) {
  auto open = [](float) { return Pose{}; };
  auto arrive = [open_y](float t) { return Pose{.offset = {0, -open_y * e(Ease::out_bounce, t)}}; };
  auto depart = [open_y](float t) {
    return Pose{.offset = {0, -open_y * (1 - e(Ease::in_cubic, t))}};
  };
  Rest rest{.at = {0, open_y}};
  return {.states = {state("Open", 1, open, rest, true),
                     state("LoadingArrive", curtain_length, arrive, rest),
                     state("LoadingDepart", curtain_length, depart, rest)},
          .transitions = {back_to("LoadingDepart", "Open")}};
}

eng::Animator::Def popup_animator() {
  // The panel pops; the dimmed screen behind it stays put.
  auto on_panel = [](std::function<float(float)> scale) {
    return [scale = std::move(scale)](Node& n, float t) {
      Node* panel = n.find("Panel");
      // Without a child named "Panel" the node itself is scaled, and whatever else hangs under it
      // goes along.
      set_pose(panel ? *panel : n, {}, Pose{.scale = Vec2(scale(t))});
    };
  };
  return {.states = {{.name = "Closed", .length = 1, .loop = true, .apply = on_panel([](float) {
                                                                     return 0.0f;
                                                                   })},
                     {.name = "Open", .length = popup_open, .apply = on_panel([](float t) {
                                                              return e(Ease::out_back, t);
                                                            })},
                     {.name = "Close", .length = popup_close, .apply = on_panel([](float t) {
                                                                // The curve dips below 0 first, so the panel swells
                                                                // a little before it shrinks away.
                                                                return 1 - e(Ease::in_back, t);
                                                              })}},
          .transitions = {back_to("Close", "Closed")}};
}

eng::Animator::Def result_animator(Rest rest) {
  auto win = [rest](bool player1) {
    return [player1, rest](Node& n, float t) {
      // Both children are set, so the one left on by an earlier result is switched off.
      show_child(n, "Player1Wins", player1);
      show_child(n, "Player2Wins", !player1);
      // Starts at 0.6 of the resting size and springs up to all of it while the wobble dies out;
      // the last pose is the rest itself, which suits a state with no transition.
      set_pose(n, rest,
               Pose{.degrees = 8 * std::sin(2 * pi * 2 * t) * (1 - t),
                    .scale = Vec2(0.6f + 0.4f * e(Ease::out_elastic, t))});
    };
  };
  return {.states = {mark("Idle"),
                     {.name = "Player1Win", .length = result_length, .apply = win(true)},
                     {.name = "Player2Win", .length = result_length, .apply = win(false)}}};
}

}  // namespace slap
