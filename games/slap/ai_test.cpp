// The computer opponent: its waits as attacker, its pull-backs as defender,
// and that it acts only through the moves a player's taps make.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/graphics.h"
#include "games/slap/match_fixture.h"

namespace slap::test {
namespace {

TEST(SlapComputer, ItsAttackWaitIsDrawnFromItsDifficultyAndTheTimeLeft) {
  struct Case {
    int difficulty;
    float bar;  // the timer bar's fill when the decision starts
    float lo, hi;
  };
  const Case cases[] = {{0, 1, 1, 2},       {1, 1, 1, 3},    {2, 1, 1, 4},       {0, 0.3f, 0, 1.5f},
                        {1, 0.5f, 0, 2.5f}, {2, 0.6f, 0, 3}, {2, 0.02f, 0, 0.1f}};
  Match m(true);
  PlayerAI& brain = *m.p2().node().get<PlayerAI>();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "difficulty " << c.difficulty << " bar " << c.bar);
    brain.difficulty = c.difficulty;
    float least = c.hi, most = c.lo;
    for (int k = 0; k < 60; ++k) {
      m.p2().timerProgressBar->set_fill_amount(c.bar);
      brain.Attack();
      least = std::min(least, brain.drawn_wait());
      most = std::max(most, brain.drawn_wait());
    }
    EXPECT_GE(least, c.lo);
    EXPECT_LE(most, c.hi);
    EXPECT_GT(most - least, (c.hi - c.lo) * 0.5f);  // spread over the range, not one value
  }
}

TEST(SlapComputer, ItPullsBackByChanceAndLetsAStrikeThroughAfterItsLongestRun) {
  struct Case {
    int difficulty;
    int longest_run;
    double chance;
  };
  const Case cases[] = {{0, 2, 1.0 / 3}, {1, 3, 1.0 / 3}, {2, 4, 3.0 / 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    Match m(true, 7);
    PlayerAI& brain = *m.p2().node().get<PlayerAI>();
    brain.difficulty = c.difficulty;
    brain.escapes = 0;
    m.p2().canAttackOrDefend = false;  // counted even when the hand may not move
    int run = 0, longest = 0, pulls = 0, chances = 0;
    for (int k = 0; k < 4000; ++k) {
      const int before = brain.escapes;
      const bool forced = before > c.longest_run - 1;
      brain.Retreat();
      const bool pulled = brain.escapes == before + 1;
      if (!forced) {
        ++chances;
        pulls += pulled;
      } else {
        EXPECT_EQ(brain.escapes, 0);
      }
      run = pulled ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, c.longest_run);
    EXPECT_NEAR(double(pulls) / chances, c.chance, 0.04);
    EXPECT_FALSE(m.p2().madeMove);
  }
}

TEST(SlapComputer, ItsPullBackComesInsideTheWindowAndDodges) {
  Match m(true, 3);
  PlayerAI& brain = *m.p2().node().get<PlayerAI>();
  brain.difficulty = 2;
  int dodged = 0, landed = 0;
  for (int k = 0; k < 20 && !m.gm().finished(); ++k) {
    if (!m.p1().isAttacking || !m.p1().canAttackOrDefend) {
      m.run(0.1);
      continue;
    }
    const int score = m.p1().playerScore;
    const int escapes = brain.escapes;
    m.tap(1);
    const bool pulled_back = brain.escapes == escapes + 1;
    m.run(1.0);
    if (pulled_back) {
      EXPECT_EQ(m.p1().playerScore, score);
      EXPECT_TRUE(m.gm().changing_sides());
      ++dodged;
      // Back to player 1: the computer's turn runs out with no strike.
      m.h.run_until([&] { return m.p2().isAttacking && m.p2().canAttackOrDefend; }, 5);
      brain.stop_routine("Attack");
      m.h.run_until([&] { return m.p1().isAttacking && m.p1().canAttackOrDefend; }, 10);
    } else {
      EXPECT_EQ(m.p1().playerScore, score + 1);
      ++landed;
    }
  }
  EXPECT_GT(dodged, 0);
  EXPECT_GT(landed, 0);
}

TEST(SlapComputer, AfterThePlayersChickenItsPendingAttackIsReplaced) {
  Match m(true);
  m.gm().ChangeSides();
  m.run(1.15);
  ASSERT_TRUE(m.p2().isAttacking);
  PlayerAI& brain = *m.p2().node().get<PlayerAI>();
  const float first = brain.drawn_wait();  // at least 1 s: the bar was full
  ASSERT_GE(first, 1);
  m.tap(1);  // a pull-back with no strike coming: a chicken
  m.run(0.45);
  EXPECT_EQ(m.p1().chickenCounter, 1);
  EXPECT_FALSE(m.p2().madeMove);
  EXPECT_TRUE(brain.routine_running("Attack"));
  EXPECT_NE(brain.drawn_wait(), first);
  // The new decision strikes, and the slap lands on the hand that stands.
  ASSERT_TRUE(m.h.run_until([&] { return m.p2().playerScore == 1; }, 6));
}

TEST(SlapComputer, AfterItsOwnSlapItsNextWaitComesFromTheTimeThatWasLeft) {
  Match m(true);
  m.gm().ChangeSides();
  m.run(1.15);
  PlayerControls& ai_hand = m.p2();
  ASSERT_TRUE(ai_hand.isAttacking);
  PlayerAI& brain = *ai_hand.node().get<PlayerAI>();
  ai_hand.timerRemainigTime = 0.8;  // its turn nearly over
  ai_hand.timerStartTime = m.w().time().game_time;
  m.h.frame();  // the bar shows it
  brain.Attack();
  ASSERT_TRUE(m.h.run_until([&] { return ai_hand.madeMove; }, 1));
  const double left_at_strike =
      ai_hand.timerStartTime + ai_hand.timerRemainigTime - m.w().time().game_time;
  ASSERT_TRUE(m.h.run_until([&] { return ai_hand.playerScore == 1; }, 1));
  m.run(0.8);  // the slap's sequence ends and the next decision is drawn
  EXPECT_LE(brain.drawn_wait(), left_at_strike + 1.0 / 30);
  EXPECT_DOUBLE_EQ(ai_hand.timerRemainigTime, 5);
}

}  // namespace
}  // namespace slap::test
