// A whole match, from the hub's button to the end screen and back to the
// menu, played by the AI on both sides; and every screen laid out at the
// window shapes the program meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/host/host.h"
#include "engine/testing/digest.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/jump/duel_fixture.h"

namespace jump {
namespace {

namespace keys = hub::keys;
using test::Duel;

// Goes in through the real buttons, so the scene history, the stored choices and the coins are
// those of a player's own way in.
TEST(Match, TheAiAgainstItselfPlaysAMatchToFiveOverFreshStagesAndEndsWithItsScreen) {
  Duel d({.ai_player_one = true});
  // Not zero, so the end shows that a win adds 100 to what was there.
  d.store().set_int(keys::CoinNumber, 20);
  d.store().set_int(keys::CurrentScene, 2);
  d.open(hub::scene::GameStart1);
  ASSERT_TRUE(d.h.tap("Canvas/Games/Game1"));
  // The active scene is read only after a frame has followed the tap that changes it.
  d.h.frame();
  ASSERT_EQ(d.scenes().active(), JYMainMenu);
  ASSERT_TRUE(d.h.tap("Canvas/OnePlayerButton"));
  d.h.frame();
  ASSERT_TRUE(d.h.tap("Canvas/StartGame"));
  d.h.frame();
  EXPECT_EQ(d.store().get_int(keys::GameCourse), 1);

  const auto set = stage_scenes(2);
  int stages = 0, rounds = 0;
  std::string last;
  const bool over = d.h.run_until(
      [&] {
        const std::string& now = d.scenes().active();
        // Three scenes come before the first stage: the hub, the title and the mode menu. A
        // history one longer than stages + 3 therefore means a stage not yet counted, which must
        // belong to the chosen set.
        if (d.scenes().history().size() != size_t(stages) + 3) {
          EXPECT_NE(std::find(set.begin(), set.end(), now), set.end()) << now;
          ++stages;
        }
        // A finished round stays finished over many checks, so it is counted once per stage. The
        // stage's number is part of the mark because the same scene may come up again later.
        if (!d.round_on() && last != now + std::to_string(stages)) {
          last = now + std::to_string(stages);
          ++rounds;
        }
        return d.score(true) == winning_score || d.score(false) == winning_score;
      },
      240);
  ASSERT_TRUE(over) << "no one won five rounds";
  const bool one_won = d.score(true) == winning_score;
  const int loser = one_won ? d.score(false) : d.score(true);
  EXPECT_LT(loser, winning_score);
  // Each round gives one point to one side, so a match won 5 to 3 takes eight rounds, on eight
  // stages.
  EXPECT_EQ(rounds, winning_score + loser) << "one round a stage";
  EXPECT_EQ(stages, rounds);
  // Leaves time for a next stage to load, had one been scheduled after the deciding round.
  d.h.run_for(3);
  EXPECT_EQ(d.scenes().history().size(), size_t(stages) + 3) << "no stage after the fifth win";

  // The end screen.
  EXPECT_EQ(d.h.find("Canvas/P1Won") != nullptr, one_won);
  EXPECT_EQ(d.h.find("Canvas/P2Won") != nullptr, !one_won);
  EXPECT_EQ(d.h.find("Main Camera/WinEffect") != nullptr, one_won);
  // Only a win of player one pays; if player two wins, the 20 coins stay as they were.
  EXPECT_EQ(d.store().get_int(keys::CoinNumber), one_won ? 120 : 20);
  EXPECT_EQ(d.h.text("Canvas/CoinPanel/CoinText"), one_won ? "120" : "20");
  EXPECT_NE(d.h.find("Canvas/ContinueButton"), nullptr);
  EXPECT_EQ(eng::host(d.w()).count("show_Inter_Ad"), one_won ? 2 : 1);
  for (bool one : {true, false}) {
    const ScoringSystem& s = d.scoring();
    const auto& stars = one ? s.ScoreStarsPlayerOne : s.ScoreStarsPlayerTwo;
    int lit = 0;
    // A lit star is known by the sprite it shows, blue for player one and red for player two, so
    // the count must equal the score.
    for (const auto& star : stars)
      lit += star->get<eng::ImageView>()->def.sprite == (one ? s.BlueStars : s.RedStars);
    EXPECT_EQ(lit, d.score(one));
  }
  EXPECT_NEAR(d.w().time().scale, 1, 0.01f) << "the slow motion is over";

  // The golden run: a change that makes the same seeded level play out
  // differently shows here. Pin the new value only for a change meant to.
  EXPECT_EQ(eng::world_digest_hex(d.w()), "ac044f6153855e50");

  // The way on: a new match in the menu.
  ASSERT_TRUE(d.h.tap("Canvas/ContinueButton"));
  d.h.frame();
  EXPECT_EQ(d.scenes().active(), OnePlayerModeMenu);
  // Opening the mode menu has cleared the finished match's score.
  EXPECT_EQ(d.score(true) + d.score(false), 0);
}

// Every button of every screen, as laid out at a window shape.
struct Control {
  std::string path;
  eng::Rect rect;
};
// Takes a snapshot of the live buttons only, since a hidden one can neither leave the screen nor
// cover another.
std::vector<Control> controls(Duel& d) {
  std::vector<Control> out;
  for (eng::Component* c : d.w().components())
    if (auto* b = dynamic_cast<eng::Button*>(c); b && b->live())
      out.push_back({b->node().path(), b->geometry().screen_bounds()});
  return out;
}

TEST(Layout, NoButtonLeavesTheScreenOrCoversAnotherAtAnyWindowShape) {
  const struct {
    const char* shape;
    int width, height;
  } shapes[] = {{"4:3", 1024, 768},
                {"16:10", 1280, 800},
                {"16:9", 1280, 720},
                {"21:9", 2520, 1080},
                {"portrait", 720, 1280}};
  std::vector<std::string> scenes = {JYMainMenu, OnePlayerModeMenu, TwoPlayerModeMenu};
  for (const std::string& s : stage_names()) scenes.push_back(s);
  for (auto shape : shapes)
    for (const std::string& scene : scenes)
      for (bool end_screen : {false, true}) {
        // The capital S tells a stage such as "S2-1" from a menu, and only stages have an end
        // screen. A menu with that letter in its name would be taken for a stage.
        if (end_screen && scene.find('S') == std::string::npos) continue;
        SCOPED_TRACE(scene + " at " + shape.shape + (end_screen ? ", end screen" : ""));
        Duel d;
        // Puts the video offer on, so that its button is laid out and checked too.
        d.store().set_int(keys::videoAppear, 1);
        d.store().set_int(keys::GameCourse, 5);
        d.store().set_int(keys::CurrentPlayerOne, 3);  // the buy button shows
        d.store().set_int(keys::PlayerOneScore, end_screen ? 5 : 0);
        // Set before the scene opens, so it is laid out for this shape from the start.
        d.w().screen() = {shape.width, shape.height};
        d.open(scene);
        // Raises the end screen directly from the stored score, without playing a match.
        if (end_screen) d.scoring().GameEnd();
        d.h.run_frames(2);
        const std::vector<Control> all = controls(d);
        // Without this an empty list would pass, as the loops below would check nothing.
        ASSERT_GE(all.size(), end_screen ? 3u : 1u);
        const eng::Rect screen{0, 0, float(shape.width), float(shape.height)};
        for (size_t i = 0; i < all.size(); ++i) {
          const eng::Rect& r = all[i].rect;
          EXPECT_TRUE(r.x >= screen.x && r.y >= screen.y && r.x + r.w <= screen.w &&
                      r.y + r.h <= screen.h)
              << all[i].path << " leaves the screen";
          for (size_t j = i + 1; j < all.size(); ++j) {
            const eng::Rect& o = all[j].rect;
            // Two rectangles are apart if a gap or a shared edge parts them on either axis: a
            // button ending at x = 100 and another starting there do not overlap.
            const bool apart =
                r.x + r.w <= o.x || o.x + o.w <= r.x || r.y + r.h <= o.y || o.y + o.h <= r.y;
            EXPECT_TRUE(apart) << all[i].path << " covers " << all[j].path;
          }
        }
      }
}

}  // namespace
}  // namespace jump
