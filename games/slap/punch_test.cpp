// How a landed slap and a win feel: the burst where the hands meet, the
// hold of the picture, the shake, the score that pops out, the slapped
// hand's knock-back (drawing only) and the coins flown into the counter.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/draw_hold.h"
#include "engine/fx/particle_emitter.h"
#include "engine/ui/ui.h"
#include "games/slap/match_fixture.h"

namespace slap::test {
namespace {

using eng::Vec2;

// A missing node records a failure but does not stop the test. The NaN then makes later
// comparisons fail too, where a point such as (0, 0) might pass by chance.
Vec2 on_screen(Match& m, const std::string& path) {
  std::optional<Vec2> p = m.h.screen_point(path);
  EXPECT_TRUE(p) << path << " is not on screen";
  return p.value_or(Vec2(NAN));
}

std::string holder(int player) {
  return "Player" + std::to_string(player);
}

std::string hand(int player) {
  return holder(player) + "/AnimationHolder/Hand";
}

// Counts by clip, not by source, and several other sounds of the game share the "coin" clip, so a
// caller has to clear the record or be sure none of them played.
int coin_sounds(Match& m) {
  int n = 0;
  for (const eng::AudioEvent& e : m.w().get<eng::Audio>().record())
    n += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == "coin";
  return n;
}

// The two rows mirror the sides and cover both kinds of slap: 2 + 1 = 3 for player 1 and 4 + 2 = 6
// for player 2's double slap.
TEST(SlapPunch, ASlapBurstsBetweenTheHandsAndPopsTheNewScoreBesideTheStriker) {
  const struct {
    int striker;
    int before;
    bool double_slap;
    const char* pop;
    const char* score;
  } cases[] = {{1, 2, false, "+1", "3"}, {2, 4, true, "+2", "6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.striker);
    const int slapped = 3 - c.striker;
    Match m(false);
    if (c.striker == 2) {
      // Player 1 attacks first, so player 2 can strike only after a side change; 1.2 s is enough
      // to finish it, as the ASSERT confirms.
      m.gm().ChangeSides();
      m.run(1.2);
      ASSERT_TRUE(m.p2().isAttacking);
    }
    PlayerControls& striker = m.player(c.striker);
    striker.playerScore = c.before;
    if (c.double_slap) m.use(c.striker, DoubleSlapType);
    EXPECT_FALSE(eng::picture_held(m.w()));

    m.tap(c.striker);
    // Stops on the frame in which the score rises, so the positions below are those of the moment
    // of contact.
    ASSERT_TRUE(m.h.run_until([&] { return striker.playerScore > c.before; }, 1));
    // The frame the slap lands: the burst lies on the way from the striker's
    // hand to the slapped one, clear of both ends.
    const Vec2 from = on_screen(m, hand(c.striker)), to = on_screen(m, hand(slapped));
    const Vec2 burst = on_screen(m, holder(c.striker) + "/HitParticle");
    const Vec2 way = to - from;
    // `along` is the burst's place on the line between the hands, 0 at the striker and 1 at the
    // slapped hand; `aside` is its distance from that line. With hands at (0, 0) and (200, 0) and
    // a burst at (100, 10), along is 20000 / 40000 = 0.5 and aside is 2000 / 200 = 10, within the
    // limit of 20.
    const float along = glm::dot(burst - from, way) / glm::dot(way, way);
    const float aside =
        std::abs(way.x * (burst - from).y - way.y * (burst - from).x) / glm::length(way);
    EXPECT_GT(along, 0.1f) << "striker " << from.x << ", burst " << burst.x << ", slapped " << to.x;
    EXPECT_LT(along, 0.9f) << "striker " << from.x << ", burst " << burst.x << ", slapped " << to.x;
    EXPECT_LT(aside, 0.1f * glm::length(way));
    EXPECT_TRUE(eng::picture_held(m.w())) << "the hit holds the picture";

    eng::Node* pop = m.h.find("Canvas/ScorePop");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(m.h.text("Canvas/ScorePop"), c.pop);
    EXPECT_EQ(m.h.text(holder(c.striker) + "Score"), c.score);
    EXPECT_NEAR(on_screen(m, "Canvas/ScorePop").x, on_screen(m, holder(c.striker) + "Score").x, 2)
        << "the pop rises by the striker's own score";

    // One frame more gives the emitter and the shake a step of their own after the slap.
    m.h.frame();
    eng::Node* hit = m.h.find(holder(c.striker) + "/HitParticle");
    ASSERT_NE(hit, nullptr);
    auto* sparks = hit->get<eng::ParticleEmitter>();
    ASSERT_NE(sparks, nullptr);
    EXPECT_GT(sparks->particle_count(), 0u) << "the burst is out";
    EXPECT_GT(glm::length(m.w().get<eng::UiSystem>().draw_offset()), 0) << "the screen shakes";

    m.run(1.2);
    EXPECT_EQ(m.h.find("Canvas/ScorePop"), nullptr) << "the pop is gone";
    EXPECT_FALSE(eng::picture_held(m.w()));
    EXPECT_EQ(m.w().get<eng::UiSystem>().draw_offset(), Vec2(0)) << "the shake died away";
  }
}

TEST(SlapPunch, TheSlappedHandIsKnockedBackInItsDrawingOnlyAndSwingsHome) {
  for (int striker : {1, 2}) {
    SCOPED_TRACE(striker);
    Match m(false);
    if (striker == 2) {
      m.gm().ChangeSides();
      m.run(1.2);
    }
    PlayerControls& slapped = m.player(3 - striker);
    eng::Node& node = slapped.node();
    // Kept from before the strike, to compare with the node's own position in each frame while its
    // drawing is shifted.
    const eng::Vec3 rest = node.local_position();
    m.tap(striker);
    ASSERT_TRUE(m.h.run_until([&] { return m.player(striker).playerScore > 0; }, 1));
    // Away from the striker, on screen.
    const float away = on_screen(m, hand(3 - striker)).x > on_screen(m, hand(striker)).x ? 1 : -1;

    float furthest = 0;
    // The whole swing has to fit into these 30 frames, since the shift is expected back at zero
    // right after them.
    for (int f = 0; f < 30; ++f) {
      m.h.frame();
      auto* kick = node.get<eng::DrawShift>();
      ASSERT_NE(kick, nullptr);
      furthest = std::max(furthest, kick->shift.x * away);
      EXPECT_EQ(kick->shift.y, 0);
      EXPECT_EQ(node.local_position(), rest) << "the hand itself stays where it is";
      EXPECT_LT(glm::length(on_screen(m, hand(3 - striker)) -
                            on_screen(m, holder(3 - striker) + "/AnimationHolder")),
                0.01f)
          << "laid out, and hit by taps, on its holder";
    }
    EXPECT_GT(furthest, 20) << "knocked back away from the striker";
    EXPECT_EQ(node.get<eng::DrawShift>()->shift, Vec2(0)) << "and home again";
    EXPECT_EQ(slapped.playerScore, 0);
  }
}

TEST(SlapPunch, AWinFliesTheCoinsIntoTheCoinCounterEachWithTheCoinSound) {
  Match m(false);
  m.p1().playerScore = 9;
  m.tap(1);
  ASSERT_TRUE(m.h.run_until([&] { return m.gm().finished(); }, 2));
  eng::Node* flight = m.h.find("Canvas/CoinFlight");
  ASSERT_NE(flight, nullptr) << "the win sends coins";
  // Counted now, because the node is gone once the flight is over.
  const int coins = static_cast<int>(flight->child_count());
  ASSERT_GE(coins, 5);
  // Drops what was played up to the win, so that only the landing coins are counted.
  m.w().get<eng::Audio>().clear_record();

  // Each coin from where it was first seen to where it was last seen before it landed.
  const Vec2 counter = on_screen(m, "CoinHolder");
  std::map<int, Vec2> first, last;
  // The condition also does the recording: in each check it notes the coins still there,
  // try_emplace keeping the first sighting and the assignment the last, until the flight's node
  // disappears or 3 s have passed.
  const bool landed = m.h.run_until(
      [&] {
        for (int i = 0; i < coins; ++i)
          if (auto p = m.h.screen_point("Canvas/CoinFlight/Coin" + std::to_string(i))) {
            first.try_emplace(i, *p);
            last[i] = *p;
          }
        return m.h.find("Canvas/CoinFlight") == nullptr;
      },
      3);
  EXPECT_TRUE(landed) << "every coin is gone after its flight";
  ASSERT_EQ(static_cast<int>(first.size()), coins);
  for (int i = 0; i < coins; ++i) {
    SCOPED_TRACE(i);
    // A coin first seen 400 pixels away must last be seen within 60 of the counter. The start of
    // over 100 rules out coins that merely appear there.
    const float start = glm::length(first[i] - counter), end = glm::length(last[i] - counter);
    EXPECT_GT(start, 100);
    EXPECT_LT(end, 0.15f * start) << "it flew into the counter";
  }
  EXPECT_EQ(coin_sounds(m), coins) << "one coin sound as each lands";

  // The other side's win pays nothing, and no coins fly.
  Match lost(false);
  lost.gm().ChangeSides();
  lost.run(1.2);
  lost.p2().playerScore = 9;
  lost.tap(2);
  ASSERT_TRUE(lost.h.run_until([&] { return lost.gm().finished(); }, 2));
  EXPECT_EQ(lost.h.find("Canvas/CoinFlight"), nullptr);
  // Leaves time for a late flight or sound to show itself; the record was not cleared, so the
  // count covers the whole match.
  lost.run(1.5);
  EXPECT_EQ(coin_sounds(lost), 0);
}

}  // namespace
}  // namespace slap::test
