// A level's flow: whole levels played to a win and to a loss, revives, the
// count of bots that ends a level, and the whole path from the hub.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/host/host.h"
#include "engine/testing/digest.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/snowball/level_fixture.h"

namespace snowball {
namespace {

using eng::Node;
using eng::Vec2;
using eng::Vec3;
using test::Level;

Vec2 flat(Vec3 v) {
  return {v.x, v.z};
}

Vec2 towards(Vec3 from, Vec3 to) {
  Vec2 d = flat(to - from);
  return glm::length(d) > 0.3f ? glm::normalize(d) : Vec2(0);
}

// The round stage with the ten bots standing near its rim, each facing
// out over the edge, and the player in the middle.
LevelSetup rim_of_bots() {
  LevelSetup s{.stage = 2, .navmesh = false, .bots_wander = false};
  s.spawns.push_back({0, 0.05f, 0});
  for (int i = 0; i < 10; ++i) {
    const float a = glm::radians(36.0f * float(i));
    s.spawns.push_back({34 * std::cos(a), 0.05f, 34 * std::sin(a)});
  }
  return s;
}

// The thumb of the win: takes the bots in turn from behind, from far enough
// in that its ball (which grows with the player) only meets the bot it is
// after, pushes each out over the edge and goes back to the middle.
struct ClearTheRim {
  enum class Phase { approach, push, back } phase = Phase::approach;

  Vec2 operator()(Level& level) {
    Node& player = level.player();
    const Vec3 p = player.position();
    Node* bot = nullptr;
    for (int i = 1; i <= 10 && !bot; ++i)
      if (level.bot(i).active_self()) bot = &level.bot(i);
    if (!bot) return {0, 0};
    const Vec3 out = glm::normalize(Vec3(bot->position().x, 0, bot->position().z));
    const float reach = (SnowBallBehaviour::rolled_place.z + 1.5f) * player.local_scale().x;
    const Vec3 start = out * std::max(0.0f, 30 - reach);
    switch (phase) {
      case Phase::approach:
        if (glm::distance(flat(p), flat(start)) > 1) return towards(p, start);
        phase = Phase::push;
        [[fallthrough]];
      case Phase::push:
        // Up to the bot until it is hit, never on into the drop.
        if (!bot->get<AIBehaviour>()->WhoShootedMe && glm::dot(p, out) < 32.5f)
          return {out.x, out.z};
        phase = Phase::back;
        [[fallthrough]];
      case Phase::back:
        if (glm::length(flat(p)) > 6) return towards(p, Vec3(0));
        phase = Phase::approach;
        return towards(p, start);
    }
    return {0, 0};
  }
};

TEST(Level, AWholeLevelToAWinCountsTheKnockOffsGrowsThePlayerAndShowsTheKillTable) {
  Level level(rim_of_bots());
  for (int i = 1; i <= 10; ++i) level.bot(i).set_euler({0, 90 - 36.0f * float(i - 1), 0});
  level.store().set_int(hub::keys::videoAppear, 1);
  EXPECT_EQ(level.h.text("Canvas/Counters/LevelText"), "第 1 关");
  level.h.run_for(1.5);  // the ball's collider is on, the bots counted
  ASSERT_EQ(level.statics().NumberOfPlayer, 10);
  ClearTheRim thumb;
  const bool won = level.play([&] { return thumb(level); }, 120);
  ASSERT_TRUE(won && level.win_shown()) << level.bots_out() << " bots out";
  level.h.frame();  // the counters show the last knock-out from the next frame

  EXPECT_EQ(level.statics().KillsNumber, 10);
  EXPECT_EQ(level.statics().PlayerKillsNumber, 10);
  EXPECT_EQ(level.h.text("Canvas/Counters/KillsText"), "           总淘汰 : 10");
  EXPECT_EQ(level.h.text("Canvas/Counters/PlayerKillsText"), "           已击败 : 10");
  level.h.run_for(1);
  // 1.5 three times, then 1.1 seven times.
  EXPECT_NEAR(level.player().local_scale().x, 3.375f * std::pow(1.1f, 7.0f), 0.01f);
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);
  EXPECT_FALSE(level.h.find("Canvas/Controls/Joystick")) << "the panel is over the controls";

  // Row 1 the player, then the bots with the most knock-outs: all tied at
  // none, so the last ones of the scene rank highest.
  const std::string table = "Canvas/WinGameUI/Card/";
  EXPECT_EQ(level.h.text(table + "Row1/Name"), "帅帅的我");
  EXPECT_EQ(level.h.text(table + "Row1/Count"), "击败:10");
  for (int row = 2; row <= 5; ++row) {
    const int bot = 12 - row;
    EXPECT_EQ(level.h.text(table + "Row" + std::to_string(row) + "/Name"),
              display_name(&level.bot(bot)));
    EXPECT_EQ(level.h.text(table + "Row" + std::to_string(row) + "/Count"), "击败:0");
  }
  EXPECT_TRUE(level.h.find(table + "ReviveButton")) << "videos are on offer";
  EXPECT_EQ(level.store().get_int(hub::keys::revive, -1), 0);

  // On to another level drawn at random, with the level number raised.
  ASSERT_TRUE(level.h.tap(table + "ContinueButton"));
  level.h.frame();
  EXPECT_EQ(level.scenes().active().substr(0, 3), "XQs");
  EXPECT_EQ(level.statics().levelnum, 2);
  EXPECT_EQ(level.h.text("Canvas/Counters/LevelText"), "第 2 关");
  EXPECT_EQ(level.statics().KillsNumber, 0);
  EXPECT_EQ(level.statics().ByKillName, "自己");
}

TEST(Level, AWholeLevelToALossOffTheEdgeShowsThePlaceAndLeadsBackToTheMenu) {
  Level level;  // the scene as it is: ten bots wandering
  level.h.run_for(0.6);
  ASSERT_TRUE(level.play([] { return Vec2(1, 0); }, 6));  // straight east, off the edge
  ASSERT_TRUE(level.lose_shown());
  EXPECT_FALSE(level.player().active_self());
  EXPECT_LT(level.player().position().y, out_height);
  const int out = level.statics().KillsNumber;
  EXPECT_EQ(level.h.text("Canvas/LoseGameUI/Card/CauseText"), "被【自己】击败");
  EXPECT_EQ(level.h.text("Canvas/LoseGameUI/Card/PlaceText"),
            "第" + std::to_string(11 - out) + "名");
  EXPECT_EQ(level.h.text("Canvas/LoseGameUI/Card/KillsText"), "击败：0");
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);
  EXPECT_FALSE(level.h.find("Canvas/Controls/Joystick"));
  EXPECT_FALSE(level.h.find("Canvas/NameTags/OurPlayerName"));

  // The bots play on; however many fall, there is no win for a lost player.
  for (int i = 1; i <= 10; ++i) level.place(level.bot(i), 0, 0, out_height - 2);
  level.h.run_for(0.5);
  EXPECT_EQ(level.statics().KillsNumber, 10);
  EXPECT_FALSE(level.win_shown());
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);

  // The run starts over at level 1, whatever level it had come to.
  level.statics().levelnum = 5;
  ASSERT_TRUE(level.h.tap("Canvas/LoseGameUI/Card/BackButton"));
  level.h.frame();
  EXPECT_EQ(level.scenes().active(), hub::scene::EnterName);
  ASSERT_TRUE(level.h.tap("Canvas/PlayButton"));
  level.h.frame();
  EXPECT_EQ(level.h.text("Canvas/Counters/LevelText"), "第 1 关");
}

TEST(Level, AKnockedPlayerThatFallsNamesTheBotAndADropFirstIsEleventh) {
  Level level(LevelSetup{.bots = 1, .navmesh = false, .bots_wander = false});
  level.h.run_for(0.6);
  level.mover().knocked(&level.bot(1));
  level.h.frame();  // the tag has named the bot by now
  const std::string name = display_name(&level.bot(1));
  ASSERT_FALSE(name.empty());
  level.place(level.player(), 0, 0, out_height - 1);
  level.h.frame();
  ASSERT_TRUE(level.lose_shown());
  EXPECT_EQ(level.h.text("Canvas/LoseGameUI/Card/CauseText"), "被【" + name + "】击败");
  EXPECT_EQ(level.h.text("Canvas/LoseGameUI/Card/PlaceText"), "第11名");
}

TEST(Level, ARevivePutsThePlayerBackAtTheRevivePlaceKeepingItsSpeed) {
  Level level(LevelSetup{.bots = 1, .navmesh = false, .bots_wander = false});
  level.statics().revivenum = 1;
  level.h.run_for(0.6);
  Node& player = level.player();
  level.place(player, -50, 0, out_height - 0.5f);
  player.get<eng::Body>()->set_velocity({0, -6, 0});
  level.h.run_frames(2);  // the counters show it from the next frame
  EXPECT_TRUE(player.active_self());
  EXPECT_FALSE(level.lose_shown());
  EXPECT_NEAR(player.position().x, OurPlayerMovement::revive_place.x, 0.01f);
  EXPECT_NEAR(player.position().z, OurPlayerMovement::revive_place.z, 0.01f);
  EXPECT_LT(player.get<eng::Body>()->velocity().y, -5.0f) << "falling on as it was";
  EXPECT_EQ(level.statics().revivenum, 0);
  EXPECT_EQ(level.h.text("Canvas/Counters/ReviveText"), "             复活机会 : 0");
  EXPECT_TRUE(level.h.find("Canvas/SizeUp1"));
  level.h.run_for(1);
  EXPECT_TRUE(player.active_self()) << "back on the stage";
  EXPECT_GT(player.position().y, -0.2f);
  level.h.run_for(4.1);
  EXPECT_FALSE(level.h.find("Canvas/SizeUp1")) << "the notice shows for 5 s";

  // The second fall has no revive left.
  level.place(player, -50, 0, out_height - 0.5f);
  level.h.frame();
  EXPECT_TRUE(level.lose_shown());
  EXPECT_FALSE(level.h.find("Canvas/SizeUp1"));
}

TEST(Level, BotsThatFellBeforeTheCountStillCountTowardsTheEnd) {
  Level level(LevelSetup{.bots = 3, .navmesh = false, .bots_wander = false});
  level.place(level.bot(1), 0, 0, out_height - 1);
  level.h.run_for(0.2);
  ASSERT_EQ(level.statics().KillsNumber, 1);
  level.h.run_for(0.4);  // counted at 0.5 s: two bots present, one already out
  EXPECT_EQ(level.statics().NumberOfPlayer, 3);
  level.place(level.bot(2), 0, 0, out_height - 1);
  level.h.run_for(0.2);
  EXPECT_FALSE(level.win_shown()) << "one bot is still in";
  level.place(level.bot(3), 0, 0, out_height - 1);
  level.h.run_for(0.2);
  EXPECT_TRUE(level.win_shown());
  EXPECT_EQ(eng::host(level.w()).count("show_Inter_Ad"), 1);
  EXPECT_FALSE(level.h.find("Canvas/WinGameUI/Card/ReviveButton")) << "no videos on offer";
  EXPECT_FALSE(level.store().has(hub::keys::revive)) << "stored only when the button shows";
  // Falls with nobody recorded are the player's.
  EXPECT_EQ(level.h.text("Canvas/WinGameUI/Card/Row1/Count"), "击败:3");
}

// ---- the whole path ---------------------------------------------------------------

// The thumb of the golden run: after the nearest bot it can get behind.
Vec2 hunt(Level& level) {
  Node& player = level.player();
  const Vec3 p = player.position();
  Node* target = nullptr;
  float best = 1e9f;
  for (int i = 1; i <= 10; ++i) {
    Node& bot = level.bot(i);
    if (!bot.active_self() || bot.position().y < -0.5f) continue;
    const float d = glm::distance(flat(bot.position()), flat(p));
    if (d < best) best = d, target = &bot;
  }
  if (!target) return {0, 0};
  const Vec3 behind = target->position() - target->forward() * 5.0f;
  Vec2 d = glm::distance(flat(p), flat(behind)) < 2.5f ? towards(p, target->position())
                                                       : towards(p, behind);
  // Never on into the drop.
  const Vec3 ahead = p + Vec3(d.x, 0, d.y) * 5.0f;
  if (!eng::Navigation::of(level.w()).nearest_point(ahead, 0.5f)) d = towards(p, Vec3(0));
  return d;
}

TEST(Level, TheWholePathFromTheHubThroughALevelAndBack) {
  Level f({}, {.seed = 7}, hub::scene::GameStart1);
  f.store().set_int(hub::keys::videoAppear, 1);
  f.open(hub::scene::GameStart1);
  ASSERT_TRUE(f.h.tap("Canvas/Games/Game6"));
  f.h.frame();
  ASSERT_EQ(f.scenes().active(), hub::scene::EnterName);
  // A revive earned before the run.
  ASSERT_TRUE(f.h.tap("Canvas/ReviveButton"));
  f.h.host().answer_now("GetVideoCallback", "true");
  f.h.frame();
  ASSERT_EQ(KGlobal::statics(f.w()).revivenum, 1);
  ASSERT_TRUE(f.h.tap("Canvas/PlayButton"));
  f.h.frame();
  ASSERT_EQ(f.scenes().active().substr(0, 3), "XQs");

  // Play: the level ends one way or the other.
  Level& level = f;
  ASSERT_TRUE(level.play([&] { return hunt(level); }, 240)) << "the level never ended";
  const KGlobalStatics& s = KGlobal::statics(f.w());
  EXPECT_EQ(level.bots_out(), s.KillsNumber);
  EXPECT_NE(level.win_shown(), level.lose_shown()) << "exactly one panel";
  if (level.win_shown()) {
    EXPECT_EQ(s.KillsNumber, 10);
    EXPECT_TRUE(level.player().active_self());
  } else {
    EXPECT_FALSE(level.player().active_self());
    EXPECT_EQ(s.revivenum, 0) << "lost only with no revive left";
    EXPECT_EQ(f.h.text("Canvas/LoseGameUI/Card/PlaceText"),
              "第" + std::to_string(11 - s.KillsNumber) + "名");
  }
  EXPECT_EQ(eng::host(f.w()).count("show_Inter_Ad"), 1);

  // The golden run: a change that makes the same seeded level play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(f.digest(), "4de9df4e3e88a39e");

  // Back to the hub by the way the panel offers.
  if (level.win_shown()) {
    ASSERT_TRUE(f.h.tap("Canvas/WinGameUI/Card/ContinueButton"));
    f.h.frame();
    EXPECT_EQ(s.levelnum, 2);
  } else {
    ASSERT_TRUE(f.h.tap("Canvas/LoseGameUI/Card/BackButton"));
    f.h.frame();
    ASSERT_TRUE(f.h.tap("Canvas/Back"));
    f.h.frame();
    EXPECT_EQ(f.scenes().active(), hub::scene::GameStart1);
  }
}

}  // namespace
}  // namespace snowball
