// The four power-ups: when they may be used, what they do, their counters
// and refills.
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/animator.h"
#include "engine/ui/graphics.h"
#include "games/slap/match_fixture.h"

namespace slap::test {
namespace {

// One row is one press on a fresh match: `before` sets the scene, the button is pressed, the loop
// makes the same three checks for each row, and `then` looks at what followed. A refused press
// must leave the counter ready and the button usable at full colour, so a row with `accepted`
// false shows that a rule turned the press down, not a button already switched off.
struct Case {
  const char* name;
  int user;  // the player whose button is pressed
  int type;
  std::function<void(Match&)> before;
  bool accepted;
  std::function<void(Match&)> then;  // what the power-up did
};

// Fills the place of a step a row does not need: the loop calls `before` and `then` without asking
// whether they are set, and an empty std::function throws when called.
void nothing(Match&) {}

// Player 1 strikes; the slap's outcome is settled a second later.
void strike(Match& m) {
  m.tap(1);
  m.run(1);
}

TEST(SlapPowerUps, EachIsTakenOnlyWhenAllowedAndDoesWhatItSays) {
  const Case cases[] = {
      {"double slap by the attacker scores two", 1, DoubleSlapType, nothing, true,
       [](Match& m) {
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 2);
         EXPECT_FALSE(m.p1().nextHitDoubleSlap);
       }},
      {"a dodged double slap is lost", 1, DoubleSlapType, nothing, true,
       [](Match& m) {
         // Player 2 pulls back right after the strike starts, so the slap misses; the armed flag
         // is spent although no point comes of it.
         m.tap(1);
         m.tap(2);
         m.run(0.5);
         EXPECT_FALSE(m.p1().nextHitDoubleSlap);
         m.run(2);
         EXPECT_EQ(m.p1().playerScore, 0);
       }},
      {"a double slap on a shield gives nothing and is lost", 1, DoubleSlapType,
       [](Match& m) { m.use(2, ShieldType); }, true,
       [](Match& m) {
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 0);
         EXPECT_FALSE(m.p1().nextHitDoubleSlap);
         EXPECT_FALSE(m.p2().shieldActive);
       }},
      {"a score of 9 and a double slap end the match at 11", 1, DoubleSlapType,
       [](Match& m) { m.p1().playerScore = 9; }, true,
       [](Match& m) {
         // 9 + 2 = 11 jumps over 10, the score that ends the match in the result-screen row below,
         // so the match must end on reaching 10 or more, not on 10 exactly.
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 11);
         EXPECT_TRUE(m.gm().finished());
       }},
      {"the defender's double slap button is out of sight", 2, DoubleSlapType, nothing, false,
       nothing},
      {"no double slap during a side change", 2, DoubleSlapType,
       [](Match& m) {
         // The press comes 0.8 s into the change, while other tests wait 1.2 s before they use the
         // new roles.
         m.gm().ChangeSides();
         m.run(0.8);  // player 2's attack buttons are showing by now
       },
       false, nothing},
      {"a trap chains the defender until it is slapped", 1, TrapType, nothing, true,
       [](Match& m) {
         EXPECT_TRUE(m.p2().trapped);
         EXPECT_EQ(m.gm().chain_animator()->current_state(), "Player2Chained");
         // A chained hand ignores its own tap, so madeMove stays false; the strike that follows
         // lands for one point and takes the chain off.
         m.tap(2);
         EXPECT_FALSE(m.p2().madeMove);
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 1);
         EXPECT_FALSE(m.p2().trapped);
       }},
      {"a trap is refused while the defender is chained already", 1, TrapType,
       [](Match& m) {
         // Three pull-backs with no slap to dodge chain the defender without the Trap power-up. A
         // failed ASSERT in this lambda leaves only the lambda, so the loop would still go on to
         // the press.
         for (int k = 0; k < 3; ++k) {
           m.tap(2);
           m.run(0.45);
         }
         ASSERT_TRUE(m.p2().trapped);
       },
       false, nothing},
      {"a trap laid during a pull-back keeps the hand chained", 1, TrapType,
       [](Match& m) {
         m.tap(2);
         m.run(0.1);
       },
       true,
       [](Match& m) {
         // The trap came 0.1 s into the pull-back, so the move ends with the trap already on; its
         // end must not give control back to a chained hand.
         m.run(0.5);  // the chicken is counted
         EXPECT_EQ(m.p2().chickenCounter, 1);
         EXPECT_TRUE(m.p2().trapped);
         EXPECT_FALSE(m.p2().canAttackOrDefend);
       }},
      {"no trap while paused", 1, TrapType, [](Match& m) { m.gm().PauseGame(); }, false, nothing},
      {"minus one point can go below zero", 2, MinusOnePointType, nothing, true,
       [](Match& m) {
         EXPECT_EQ(m.p1().playerScore, -1);
         EXPECT_EQ(m.h.text("Player1Score"), "-1");
       }},
      {"no minus one point on the result screen", 2, MinusOnePointType,
       [](Match& m) {
         // 9 + 1 = 10 finishes the match; finding 10 and not 9 afterwards shows that the press
         // took nothing away.
         m.p1().playerScore = 9;
         strike(m);
         ASSERT_TRUE(m.gm().finished());
       },
       false, [](Match& m) { EXPECT_EQ(m.p1().playerScore, 10); }},
      {"a shield absorbs the next slap", 2, ShieldType, nothing, true,
       [](Match& m) {
         EXPECT_TRUE(m.p2().shieldSceneObject->active_self());
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 0);
         EXPECT_FALSE(m.p2().shieldActive);
         EXPECT_TRUE(m.p1().isAttacking);  // a shielded slap still keeps the attack
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 1);
       }},
      {"a shield whose counter refills is out of sight but still up", 2, ShieldType,
       [](Match& m) { m.counter(2, ShieldType)->powerUpTime = 1; }, true,
       [](Match& m) {
         // The refill was cut to 1 s and player 2 is defending, so 1.2 s completes it. The picture
         // goes with the refill, while shieldActive lasts until a slap meets it.
         m.run(1.2);
         EXPECT_TRUE(m.counter(2, ShieldType)->powerUpReady);
         EXPECT_FALSE(m.p2().shieldSceneObject->active_self());
         EXPECT_TRUE(m.p2().shieldActive);
         strike(m);
         EXPECT_EQ(m.p1().playerScore, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m(false);
    c.before(m);
    m.use(c.user, c.type);
    PowerUpCounter* counter = m.counter(c.user, c.type);
    CorvantaButton* button = m.power_button(c.user, c.type);
    ASSERT_TRUE(counter && button);
    EXPECT_EQ(counter->powerUpReady, !c.accepted);
    EXPECT_EQ(button->interactable(), !c.accepted);
    EXPECT_FLOAT_EQ(button->node().get<eng::ImageView>()->color().a, c.accepted ? 0.6f : 1.0f);
    c.then(m);
  }
}

TEST(SlapPowerUps, ARefillCountsOnlyTheOwnersTimeInItsRoleWhileTheMatchRuns) {
  Match m(false);
  m.use(1, DoubleSlapType);
  PowerUpCounter& counter = *m.counter(1, DoubleSlapType);
  ASSERT_FALSE(counter.powerUpReady);
  // Timeouts hand the attack back and forth; a pause sits in the middle.
  double in_role = 0;
  bool paused_once = false;
  // The limit of 80 s of game time ends the loop if the refill never completes; an ASSERT below
  // then fails instead of the test hanging.
  while (!counter.powerUpReady && m.w().time().game_time < 80) {
    if (!paused_once && in_role > 3 && !m.gm().changing_sides()) {
      m.gm().PauseGame();
      // These 4 s stay out of in_role, so a refill that ran on during the pause would finish too
      // early for the sum checked below.
      m.run(4);
      m.gm().ContinueGame();
      paused_once = true;
    }
    // Read before the frame runs, because the frame may itself change the roles. The sum can be
    // off by a frame at such an edge, which the tolerance of 3/60 = 0.05 s allows for.
    const bool counting = m.gm().canPause && m.p1().isAttacking;
    m.h.frame();
    if (counting) in_role += m.w().time().delta;
  }
  ASSERT_TRUE(paused_once);
  ASSERT_TRUE(counter.powerUpReady);
  EXPECT_NEAR(in_role, counter.powerUpTime, 3.0 / 60);
  EXPECT_TRUE(m.power_button(1, DoubleSlapType)->interactable());
  EXPECT_FLOAT_EQ(m.power_button(1, DoubleSlapType)->node().get<eng::ImageView>()->color().a, 1);
}

TEST(SlapPowerUps, TheComputersPowerUpsAreDimmedAndUnusableForTheWholeMatch) {
  Match m(true);
  auto check = [&] {
    for (int type : {DoubleSlapType, TrapType, MinusOnePointType, ShieldType}) {
      SCOPED_TRACE(type);
      EXPECT_FALSE(m.power_button(2, type)->interactable());
      EXPECT_FLOAT_EQ(m.power_button(2, type)->node().get<eng::ImageView>()->color().a, 0.6f);
      EXPECT_TRUE(m.counter(2, type)->powerUpReady);
      // The counter is ready yet has no player, so readiness alone does not make a button usable.
      EXPECT_FALSE(m.counter(2, type)->player);
    }
  };
  check();
  // Player 2 defends first, so its role would allow a shield; after the side change the same holds
  // for the double slap. Neither refusal comes from the wrong role.
  m.use(2, ShieldType);
  EXPECT_FALSE(m.p2().shieldActive);
  m.gm().ChangeSides();
  m.run(1.2);
  m.use(2, DoubleSlapType);
  EXPECT_FALSE(m.p2().nextHitDoubleSlap);
  check();
}

}  // namespace
}  // namespace slap::test
