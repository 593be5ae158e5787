// The match flow of the slap duel: turns, strikes, side changes, pause and
// continue, the end of the match and the ways out of "Level".
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "engine/anim/animator.h"
#include "engine/store/store.h"
#include "engine/testing/digest.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/slap/match_fixture.h"

namespace slap::test {
namespace {

// Returns a reference, so the text for a null animator is static and outlives the call. A missing
// animator then shows as a readable mismatch instead of a crash.
const std::string& state_of(eng::Animator* a) {
  static const std::string none = "(no animator)";
  return a ? a->current_state() : none;
}

// Plays six seeded matches with a computer on both sides. The scores are read only after three
// further seconds, so a match that went on after its end would be caught by the checks below.
TEST(SlapMatch, ComputerAgainstComputerPlaysAWholeMatchToAWinnerAndPaysAsStored) {
  for (uint64_t seed : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(seed);
    Match m(/*ai_match=*/true, seed);
    m.computer_for_player1();
    ASSERT_TRUE(m.h.run_until([&] { return m.gm().finished(); }, 900));
    m.run(3);  // the match never starts again by itself

    const int s1 = m.p1().playerScore, s2 = m.p2().playerScore;
    const bool player1_won = s1 >= 10;
    // Exactly one side may have ten or more. The limit below lets the deciding strike overshoot to
    // 11, but not to 12.
    EXPECT_NE(player1_won, s2 >= 10) << s1 << " : " << s2;
    EXPECT_LE(std::max(s1, s2), 11);
    eng::Node* result = m.h.find("GameFinishedPopUpOnePlayer/AnimationHolder");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(state_of(result->get<eng::Animator>()), player1_won ? "Player1Win" : "Player2Win");
    EXPECT_EQ(m.h.store().get_int(hub::keys::Coin, 0), player1_won ? 100 : 0);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(m.h.store().get_int(hub::keys::MMP, -1), 0);
    EXPECT_EQ(m.ads(), 1);
    EXPECT_EQ(m.h.text("Player1Score"), std::to_string(s1));
    m.gm().PauseGame();
    EXPECT_FALSE(m.gm().paused());
    // The golden run: a change that makes the same seeded match play out
    // differently shows here. Pin the new value only for a change meant to.
    if (seed == 1) {
      EXPECT_EQ(eng::world_digest_hex(m.w()), "0ed1a969a37c4df8");
    }
  }
}

TEST(SlapMatch, AnIdleAttackerHandsOverAfterFiveSecondsOfGameTimeAndNotWhileTimeStands) {
  Match m(false);
  EXPECT_TRUE(m.p1().isAttacking);
  m.run(4.9);
  EXPECT_FALSE(m.gm().changing_sides());
  // With the time scale at 0 these ten seconds add nothing to the attack timer. It stands at 4.9 s
  // before and after, and the 0.15 s that follow bring it to 5.05 s, past the limit of five.
  m.w().time().scale = 0;
  m.run(10);
  EXPECT_FALSE(m.gm().changing_sides());
  m.w().time().scale = 1;
  m.run(0.15);
  EXPECT_TRUE(m.gm().changing_sides());
  m.run(1.15);
  EXPECT_TRUE(m.p2().isAttacking);
  EXPECT_FALSE(m.gm().changing_sides());
}

// Two seconds of the five are used before the pause. After continue, 0.7 s pass before the timer
// resumes and 2.8 s of the remaining 3 s are spent, leaving 0.2 s; the last 0.4 s cross the limit.
// A timer that ran on through the ten paused seconds, or one refilled to five, would fail one of
// the two checks.
TEST(SlapMatch, APauseHoldsTheAttackTimerAndContinueGivesBackWhatWasLeft) {
  Match m(false);
  m.run(2);
  m.gm().PauseGame();
  ASSERT_TRUE(m.gm().paused());
  m.run(10);
  m.gm().ContinueGame();
  m.run(0.7 + 2.8);  // hands act again after 0.7 s; 3 s of attack time were left
  EXPECT_FALSE(m.gm().changing_sides());
  m.run(0.4);
  EXPECT_TRUE(m.gm().changing_sides());
}

TEST(SlapMatch, ALandedSlapKeepsTheAttackAndAMissHandsItOver) {
  struct Case {
    const char* name;
    std::optional<double> pull_back_after;  // seconds after the strike began
    bool lands;
  };
  const Case cases[] = {{"no pull-back", std::nullopt, true},
                        {"pull-back inside the window", 0.1, false},
                        {"pull-back before the strike", -0.1, false},
                        {"pull-back too late", 0.3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m(false);
    // A negative time means the defender moves first: -0.1 taps player 2 and lets 0.1 s pass
    // before the strike.
    if (c.pull_back_after && *c.pull_back_after < 0) {
      m.tap(2);
      m.run(-*c.pull_back_after);
    }
    // The attacker's touch goes through the screen, as a player's would.
    m.h.tap_at({320, 400});
    ASSERT_TRUE(m.p1().madeMove);
    const double struck = m.w().time().game_time;
    // Waits until `t` seconds after the strike rather than for `t` more seconds, so the checks
    // below fall at the same moment in each case, whenever the pull-back came. The small tolerance
    // absorbs rounding in the summed frame times.
    auto until = [&](double t) {
      m.h.run_until([&] { return m.w().time().game_time >= struck + t - 1e-6; }, 5);
    };
    if (c.pull_back_after && *c.pull_back_after >= 0) {
      until(*c.pull_back_after);
      m.tap(2);
    }
    // At 0.9 s neither outcome has changed sides yet. By 1.05 s a miss must have begun the change,
    // and the further 1.2 s let it finish before the roles are compared.
    until(0.9);
    EXPECT_FALSE(m.gm().changing_sides());
    m.run(0.15);
    EXPECT_EQ(m.gm().changing_sides(), !c.lands);
    m.run(1.2);
    EXPECT_EQ(m.p1().playerScore, c.lands ? 1 : 0);
    EXPECT_EQ(m.p1().isAttacking, c.lands);
    if (c.lands) {
      // Ready again with a full timer, and the score on screen.
      EXPECT_TRUE(m.p1().canAttackOrDefend);
      EXPECT_DOUBLE_EQ(m.p1().timerRemainigTime, 5);
      EXPECT_EQ(m.h.text("Player1Score"), "1");
    }
  }
}

TEST(SlapMatch, ThreePullBacksWithoutAStrikeChainTheDefenderUntilItIsSlapped) {
  Match m(false);
  // Each round leaves 0.45 s for the pull-back to end and be counted. Three rounds take 1.35 s, so
  // the attacker's bar must have dropped below 1 − 1.3 / 5 = 0.74 afterwards.
  for (int k = 1; k <= 3; ++k) {
    m.tap(2);
    m.run(0.45);
    EXPECT_EQ(m.p2().chickenCounter, k);
  }
  EXPECT_TRUE(m.p2().trapped);
  EXPECT_FALSE(m.p2().canAttackOrDefend);
  EXPECT_EQ(state_of(m.gm().chain_animator()), "Player2Chained");
  // The attacker's time ran on through the chickens.
  EXPECT_LT(m.p1().timerProgressBar->fill_amount(), 1 - 1.3f / 5);

  // A chained defender's tap starts no move and only plays the trapped animation. The attacker's
  // slap that follows scores, removes the chain and sets the counter back to 0.
  m.tap(2);
  EXPECT_FALSE(m.p2().madeMove);
  EXPECT_EQ(state_of(m.p2().playerControlesAnimator.get()), "PlayerTrapped");
  m.tap(1);
  m.run(1);
  EXPECT_EQ(m.p1().playerScore, 1);
  EXPECT_FALSE(m.p2().trapped);
  EXPECT_EQ(m.p2().chickenCounter, 0);
  EXPECT_TRUE(m.p2().canAttackOrDefend);
  EXPECT_EQ(state_of(m.gm().chain_animator()), "Player2Unchained");
}

// Each case brings a fresh match into a state where a pause must be refused, then checks that
// neither the pause nor its advert happens.
TEST(SlapMatch, PauseIsRefusedWhileAMoveRunsDuringASideChangeAndAfterTheDecidingSlap) {
  struct Case {
    const char* name;
    std::function<void(Match&)> before;
  };
  const Case cases[] = {
      {"the attacker strikes", [](Match& m) { m.tap(1); }},
      {"the defender pulls back", [](Match& m) { m.tap(2); }},
      {"the sides change",
       [](Match& m) {
         m.gm().ChangeSides();
         // Stops inside the change, which the other tests give about 1.2 s to finish.
         m.run(0.8);
       }},
      {"the deciding slap landed",
       [](Match& m) {
         // Starting from 9, a single landed slap makes ten and ends the match.
         m.p1().playerScore = 9;
         m.tap(1);
         m.run(1.5);
         ASSERT_TRUE(m.gm().finished());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Match m(false);
    c.before(m);
    // Counted just before the pause, because the end of a match asks for adverts of its own.
    const int ads = m.ads();
    m.gm().PauseGame();
    EXPECT_FALSE(m.gm().paused());
    EXPECT_EQ(m.ads(), ads);
  }
}

TEST(SlapMatch, PausingAsksForAnAdvertOnlyInATwoPlayerMatchAndOnlyOnce) {
  for (bool ai : {false, true}) {
    SCOPED_TRACE(ai ? "against the computer" : "two players");
    Match m(ai);
    m.gm().PauseGame();
    // The second call must neither lift the pause nor ask for another advert.
    m.gm().PauseGame();
    EXPECT_TRUE(m.gm().paused());
    EXPECT_EQ(m.ads(), ai ? 0 : 1);
    EXPECT_TRUE(m.h.find(ai ? "PausePopUp" : "PausePopUp2Players"));
  }
}

TEST(SlapMatch, AClosingPopUpLeavesTheTapsToTheMatch) {
  // The pause pop-up is hidden 1.2 s after continue, the hands act from 0.7 s.
  Match m(false);
  m.gm().PauseGame();
  m.run(1);
  m.gm().ContinueGame();
  // 0.8 s lies between the two times above: the hands already act, but the pop-up is still on
  // screen and could swallow the tap. The second half uses the same gap for a tap on the hand.
  m.run(0.8);
  ASSERT_TRUE(m.h.find("PausePopUp2Players")) << "still closing";
  ASSERT_TRUE(m.h.tap("PauseButton"));
  EXPECT_TRUE(m.gm().paused()) << "the pause button opens the closing pop-up again";
  m.gm().ContinueGame();
  m.run(0.8);
  ASSERT_TRUE(m.h.find("PausePopUp2Players")) << "closing again";
  ASSERT_TRUE(m.h.tap("ClickableAreaPlayer1"));
  EXPECT_TRUE(m.p1().madeMove) << "the tap reached the hand, not the closing pop-up";
}

TEST(SlapMatch, TheCurtainOnItsWayOutLeavesTheFirstTapsToTheMatch) {
  // Player 1's attack timer already runs while the curtain goes.
  Match next(false);
  // The fixture has already loaded the scene once, so the flag is set and the scene loaded again.
  // The flag must come before the load, since the scene's start-up reads it and clears it.
  GlobalVariables::statics(next.w()).playLoadingDepart = true;
  next.h.load("Level");
  next.h.frame();
  next.run(0.2);
  ASSERT_TRUE(next.h.tap("ClickableAreaPlayer1"));
  EXPECT_TRUE(next.p1().madeMove);
}

TEST(SlapMatch, ContinueIsTakenOnceAndAPauseRightAfterItHoldsTheMatch) {
  Match m(false);
  m.gm().PauseGame();
  m.run(1);
  m.gm().ContinueGame();
  m.run(0.3);
  m.gm().ContinueGame();  // a second press while the pop-up closes
  // Now 0.6 s after the first continue, so the tap below is still refused. At 0.8 s the hands must
  // act; had the second press restarted the 0.7 s wait, they would not be ready until 1.0 s.
  m.run(0.3);
  m.tap(1);
  EXPECT_FALSE(m.p1().madeMove);  // hands act only 0.7 s after continue
  m.run(0.2);
  ASSERT_TRUE(m.p1().canAttackOrDefend);
  // Paused again before the closing pop-up's hide is due and before a
  // second continue would have ended: the pop-up and the pause must hold.
  m.gm().PauseGame();
  ASSERT_TRUE(m.gm().paused());
  // Runs from 0.8 s to 2.3 s after the first continue. That passes both 1.2 s, when the first
  // continue's hide was due, and 1.5 s, when one from the second press would come.
  m.run(1.5);
  EXPECT_TRUE(m.h.find("PausePopUp2Players"));
  EXPECT_FALSE(m.gm().canPause);
  EXPECT_FALSE(m.p1().canAttackOrDefend);
}

TEST(SlapMatch, TheEndPaysAndAsksForAdvertsByModeWinnerAndCoinText) {
  struct Case {
    bool ai;
    int winner;
    bool coin_text_on;
    int coins;
    int ads;
  };
  // Coins go only to player 1, and only while the coin text is enabled. The adverts add up from
  // two parts: one for a two-player match and one when the coin text is on, whoever wins. Two
  // players with the text on give 2; the computer match with it off gives 0.
  const Case cases[] = {{false, 1, true, 100, 2}, {false, 1, false, 0, 1}, {false, 2, true, 0, 2},
                        {true, 1, true, 100, 1},  {true, 1, false, 0, 0},  {true, 2, true, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "ai " << c.ai << " winner " << c.winner << " coin text " << c.coin_text_on);
    Match m(c.ai);
    if (!c.coin_text_on) m.h.find("CoinHolder/CoinText")->get<eng::Text>()->set_enabled(false);
    // Player 2 starts as the defender, so the sides are swapped before it can land the winning
    // slap.
    if (c.winner == 2) {
      m.gm().ChangeSides();
      m.run(1.2);
    }
    PlayerControls& winner = m.player(c.winner);
    winner.playerScore = 9;
    if (auto* brain = m.p2().node().get<PlayerAI>()) brain->escapes = 100;  // it stands
    // When the computer is to win, it attacks by itself and gets no tap.
    if (c.winner == 1 || !c.ai) m.tap(c.winner);
    ASSERT_TRUE(m.h.run_until([&] { return m.gm().finished(); }, 10));
    EXPECT_EQ(winner.playerScore, 10);
    EXPECT_EQ(m.h.store().get_int(hub::keys::Coin, 0), c.coins);
    EXPECT_EQ(m.ads(), c.ads);
  }
}

TEST(SlapMatch, AWinNearTheTopOfTheCoinRangeStopsAtTheTopInsteadOfWrapping) {
  // A win adds 100. From 2147483600 the sum would pass the largest 32-bit value and is held there;
  // 2147483547 lands exactly on it; 2147483546 ends one below and shows that the limit does not
  // act early.
  const struct {
    int32_t before, after;
  } cases[] = {{2147483600, 2147483647}, {2147483547, 2147483647}, {2147483546, 2147483646}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Match m(true);
    m.h.store().set_int(hub::keys::Coin, c.before);
    m.p1().playerScore = 9;
    if (auto* brain = m.p2().node().get<PlayerAI>()) brain->escapes = 100;  // it stands
    m.tap(1);
    ASSERT_TRUE(m.h.run_until([&] { return m.gm().finished(); }, 10));
    EXPECT_EQ(m.h.store().get_int(hub::keys::Coin, 0), c.after);
  }
}

TEST(SlapMatch, LeaveButtonsLoadTheirSceneBehindTheCurtainAndNextRaisesTheLevel) {
  struct Case {
    void (GameplayManager::*leave)();
    const char* scene;
    int level;
  };
  const Case cases[] = {{&GameplayManager::NextGame, "Level", 2},
                        {&GameplayManager::RestartGame, "Level", 1},
                        {&GameplayManager::ReturnToMainMenu, "MainScene", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    Match m(true);
    ASSERT_EQ(m.h.store().get_int(hub::keys::LevelIndex), 1);
    (m.gm().*c.leave)();
    (m.gm().*c.leave)();  // a second press while the curtain closes does nothing
    (m.gm().*c.leave)();
    // The fixture's own load is the first history entry. At 1.4 s the curtain is still closing and
    // nothing new is loaded; by 1.6 s there is exactly one more entry, despite three calls. The
    // level index also rises once, to 2 and not 4.
    m.run(1.4);
    EXPECT_EQ(m.h.scenes().history().size(), 1u);
    m.run(0.2);
    ASSERT_EQ(m.h.scenes().history().size(), 2u);
    EXPECT_EQ(m.h.scenes().active(), c.scene);
    EXPECT_EQ(m.h.store().get_int(hub::keys::LevelIndex), c.level);
    if (std::string(c.scene) == "Level") {
      m.h.frame();
      EXPECT_EQ(state_of(m.h.find("LoadingHolder/AnimationHolder")->get<eng::Animator>()),
                "LoadingDepart");
      EXPECT_FALSE(GlobalVariables::statics(m.w()).playLoadingDepart);
      EXPECT_EQ(m.h.text("LevelIndex"), "第 " + std::to_string(c.level) + " 关");
    }
  }
}

TEST(SlapMatch, ASideChangeClearsAnArmedDoubleSlapAndAShieldThatIsStillUp) {
  Match m(false);
  // Each power-up fits its owner's role at the start: player 1 attacks and player 2 defends. The
  // 1.2 s after the change let it finish before both are found cleared.
  m.use(1, DoubleSlapType);
  m.use(2, ShieldType);
  ASSERT_TRUE(m.p1().nextHitDoubleSlap);
  ASSERT_TRUE(m.p2().shieldActive);
  m.gm().ChangeSides();
  m.run(1.2);
  EXPECT_FALSE(m.p1().nextHitDoubleSlap);
  EXPECT_FALSE(m.p2().shieldActive);
  EXPECT_FALSE(m.p2().shieldSceneObject->active_self());
  EXPECT_TRUE(m.p2().isAttacking);
  // The new attacker's holder is drawn on top.
  EXPECT_EQ(m.h.find("HandsHolder")->child(1)->name(), "Player2");
}

// Every key gets its own match, since a move or a pause left over from one key could block the
// next. The R case passes when nothing happens, because player 1 starts as the attacker and its
// shield button is hidden.
TEST(SlapMatch, KeysPressTheControlsTheyStandFor) {
  struct Case {
    eng::Key key;
    std::function<bool(Match&)> done;
  };
  const Case cases[] = {
      {eng::Key::a, [](Match& m) { return m.p1().madeMove; }},
      {eng::Key::l, [](Match& m) { return m.p2().madeMove; }},
      {eng::Key::q, [](Match& m) { return m.p1().nextHitDoubleSlap; }},
      {eng::Key::r, [](Match& m) { return !m.p1().shieldActive; }},  // out of its role: hidden
      {eng::Key::p, [](Match& m) { return m.p2().shieldActive; }},
      {eng::Key::escape, [](Match& m) { return m.gm().paused(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    Match m(false);
    m.h.key(c.key);
    EXPECT_TRUE(c.done(m));
  }
  Match m(false);
  m.h.key(eng::Key::escape);
  // The second press must go to the pop-up's continue button instead of pausing again, and the
  // pause must lift at once, without waiting for the pop-up to close.
  m.h.key(eng::Key::escape);
  EXPECT_FALSE(m.gm().paused());
}

}  // namespace
}  // namespace slap::test
