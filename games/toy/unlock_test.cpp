// The menu: the unlock panel, stepping through the toys, the start button,
// and toys unlocked by knock-outs made over several levels or by a video.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/host/host.h"
#include "engine/render/views.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/service.h"
#include "games/toy/level_fixture.h"

namespace toy {
namespace {

namespace keys = hub::keys;

// Holds one world with both the hub and the toy game registered, as the menu's Back button and the
// video service lead into the hub. No scene is loaded until open(), so a test can first seed the
// store with the values the menu is to start from.
struct Menu {
  eng::Harness h;
  Menu() {
    hub::register_game(h.world());
    register_game(h.world());
  }
  eng::Store& store() { return eng::store(h.world()); }
  MNGlobal& global() { return *MNGlobal::find(h.world()); }
  // Can be called again on the same world: the store keeps its values, so a second call acts as a
  // later visit to the menu.
  void open() {
    h.load("MNMainMenu");
    h.frame();
  }
  // A null result from find() counts as hidden, so a mistyped path would pass as "not shown".
  bool shown(const char* path) { return h.find(path) != nullptr; }
  // The raw pointer serves only for identity checks against the entries of OurCharacterSprites; it
  // takes no ownership.
  const eng::Sprite* preview() {
    return h.find("PLayerMainMenu/Preview/Picture")->get<ToyPicture>()->sprite().get();
  }
};

// What a toy's model is made of, part by part: shape, size and colour.
std::vector<std::tuple<eng::Shape, eng::Vec3, eng::Color>> parts_of(eng::Node& picture) {
  std::vector<std::tuple<eng::Shape, eng::Vec3, eng::Color>> out;
  eng::Node* model = picture.get<ToyPicture>()->model();
  for (size_t i = 0; model && i < model->child_count(); ++i)
    if (auto* view = model->child(i)->get<eng::ShapeView>())
      out.emplace_back(view->def.shape, view->def.size, view->def.color);
  return out;
}

TEST(Menu, EveryToyHasAModelOfItsOwnAndThePreviewWearsTheChosenOne) {
  Menu menu;
  menu.open();
  const int toys = menu.global().OurCharacterNumber;
  std::vector<std::vector<std::tuple<eng::Shape, eng::Vec3, eng::Color>>> looks;
  for (int n = 1; n <= toys; ++n) {
    looks.push_back(parts_of(*menu.h.find("MenuRing/Toy" + std::to_string(n) + "/Picture")));
    EXPECT_GE(looks.back().size(), 3u) << "toy " << n << " is built of several shapes";
    // Each new look is compared with all earlier ones, so every pair is checked once. Toy numbers
    // start at 1 and looks at 0, hence m - 1.
    for (int m = 1; m < n; ++m) EXPECT_NE(looks[size_t(m - 1)], looks.back()) << m << " and " << n;
  }
  ASSERT_TRUE(menu.h.tap("Canvas/RightButton"));
  ASSERT_TRUE(menu.h.tap("Canvas/RightButton"));
  // Two steps right from toy 1 reach toy 3, whose look is at index 2.
  EXPECT_EQ(parts_of(*menu.h.find("PLayerMainMenu/Preview/Picture")), looks[2]);
}

// One row of the table: the stored values before the menu opens, then what the panel shows and
// what the store holds afterwards.
struct Panel {
  const char* what;
  int my_killed;
  int toy;  // stored "CurrentChar"
  bool open_before;
  bool lock, fresh;
  const char* num;
  const char* require;
  bool open_after;
  // Counts from 0, so unlocking toy 4 stores 3. It stays 0 in the rows where nothing is newly
  // unlocked, even if the toy was open before.
  int current_unlock_after;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's description
// when a case fails.
void PrintTo(const Panel& c, std::ostream* os) {
  *os << c.what;
}

class UnlockPanel : public ::testing::TestWithParam<Panel> {};

TEST_P(UnlockPanel, ShowsProgressAndUnlocksTheSelectedToyWhenItsCountIsReached) {
  const Panel& p = GetParam();
  Menu menu;
  menu.store().set_int(keys::MyKilled, p.my_killed);
  menu.store().set_int(keys::CurrentChar, p.toy);
  // Toys run from 1 to 8; a stored 50 is shown as toy 1, while the store goes on holding 50.
  const int shown_toy = p.toy <= 8 ? p.toy : 1;
  // Unlock flags count from 0: toy 3 is UnLockN(2). The flag has to be stored before open(), or
  // the menu would treat the toy as still locked.
  if (p.open_before) menu.store().set_int(keys::UnLockN(shown_toy - 1), 1);
  menu.open();
  EXPECT_EQ(menu.shown("Canvas/Lock"), p.lock);
  EXPECT_EQ(menu.shown("Canvas/New"), p.fresh);
  EXPECT_EQ(menu.h.text("Canvas/CurrentNum"), p.num);
  EXPECT_EQ(menu.h.text("Canvas/CurrentRequire"), p.require);
  EXPECT_EQ(menu.global().unlocked(shown_toy), p.open_after);
  EXPECT_EQ(menu.store().get_int(keys::CurrentUnlock), p.current_unlock_after);
  EXPECT_EQ(menu.store().get_int(keys::CurrentChar), p.toy)
      << "the stored choice is left as it was";
  EXPECT_EQ(menu.preview(), menu.global().OurCharacterSprites[size_t(shown_toy - 1)].get());

  // Coming back later: an unlocked toy shows neither the lock nor "new".
  menu.open();
  EXPECT_FALSE(menu.shown("Canvas/New"));
  EXPECT_EQ(menu.shown("Canvas/Lock"), !p.open_after && shown_toy != 1);
}

// The rows for toy 2 sit on both sides of its count of 3: 2 stays locked, 3 unlocks. Progress is
// not capped at the count, as "12/ 10" shows, and a toy opened earlier still shows its progress
// but no condition. Cases are named by index because GoogleTest allows no spaces or punctuation in
// parameter names.
INSTANTIATE_TEST_SUITE_P(
    Table, UnlockPanel,
    ::testing::Values(Panel{"toy 1: no progress, no lock", 7, 1, false, false, false, "", "", true,
                            0},
                      Panel{"short of the count: locked", 2, 2, false, true, false, "2/ 3",
                            "累计击杀3个敌人解锁", false, 0},
                      Panel{"count reached: unlocked now and new", 3, 2, false, false, true, "3/ 3",
                            "累计击杀3个敌人解锁", true, 1},
                      Panel{"past the count on a later toy", 12, 4, false, false, true, "12/ 10",
                            "累计击杀10个敌人解锁", true, 3},
                      Panel{"unlocked before: no lock, no condition", 0, 3, true, false, false,
                            "0/ 6", "", true, 0},
                      Panel{"a stored choice past the last toy reads as toy 1", 5, 50, false, false,
                            false, "", "", true, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct Step {
  int from;
  bool right;
  int to;
};

class Stepping : public ::testing::TestWithParam<Step> {};

// No unlock flags are set here, so the arrows must also stop at locked toys.
TEST_P(Stepping, TheArrowsWalkRoundTheToysAndShowTheChoice) {
  const Step& s = GetParam();
  Menu menu;
  menu.store().set_int(keys::CurrentChar, s.from);
  menu.open();
  ASSERT_TRUE(menu.h.tap(s.right ? "Canvas/RightButton" : "Canvas/LeftButton"));
  EXPECT_EQ(menu.store().get_int(keys::CurrentChar), s.to);
  EXPECT_EQ(menu.preview(), menu.global().OurCharacterSprites[size_t(s.to - 1)].get());
}

// The ends wrap: 8 goes right to 1, and 1 goes left to 8. A stored 50 counts as toy 1, so a step
// right stores 2.
INSTANTIATE_TEST_SUITE_P(Table, Stepping,
                         ::testing::Values(Step{8, true, 1}, Step{1, false, 8}, Step{3, true, 4},
                                           Step{3, false, 2}, Step{50, true, 2}));

struct Start {
  const char* what;
  int toy;
  bool videos;
  bool loads;
  const char* host_call;  // what the host is asked, if anything
};
void PrintTo(const Start& c, std::ostream* os) {
  *os << c.what;
}

class StartButton : public ::testing::TestWithParam<Start> {};

TEST_P(StartButton, StartsOnlyWithAnOpenToy) {
  const Start& s = GetParam();
  Menu menu;
  menu.store().set_int(keys::CurrentChar, s.toy);
  menu.store().set_int(keys::videoAppear, s.videos ? 1 : 0);
  menu.open();
  // The video sign depends on the stored setting alone; it is expected even in the row where the
  // toy is open.
  EXPECT_EQ(menu.shown("Canvas/GetVideotoReward"), s.videos);
  ASSERT_TRUE(menu.h.tap("Canvas/StartGame"));
  menu.h.frame();
  EXPECT_EQ(menu.h.scenes().active(), s.loads ? "MNSampleScene" : "MNMainMenu");
  eng::Host& host = eng::host(menu.h.world());
  // Both counts are checked in every row, so a wrong or additional host call fails too. The
  // string_view makes this a comparison of text, not of pointers.
  EXPECT_EQ(host.count("show_Inter_Video_Ad"), std::string_view(s.host_call) == "video" ? 1 : 0);
  EXPECT_EQ(host.count("showToast"), std::string_view(s.host_call) == "toast" ? 1 : 0);
  // Arguments are read only if the call was made, since there is no last call to index otherwise.
  if (host.count("show_Inter_Video_Ad")) {
    EXPECT_EQ(host.last_args("show_Inter_Video_Ad")[0], "99");
  }
  if (host.count("showToast")) {
    EXPECT_EQ(host.last_args("showToast")[0], "该玩具未解锁");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartButton,
    ::testing::Values(
        Start{"an open toy starts the level", 1, true, true, ""},
        Start{"a locked toy with videos on offer asks for the video", 2, true, false, "video"},
        Start{"a locked toy without videos shows the toast", 2, false, false, "toast"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Menu, ItsMusicPlaysOnIntoTheLevelsAndItsBackButtonLeavesForTheHubWithoutIt) {
  Menu menu;
  menu.open();
  hub::MNGameBGM* music = hub::MNGameBGM::live(menu.h.world());
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(menu.h.tap("Canvas/StartGame"));
  menu.h.frame();
  ASSERT_EQ(menu.h.scenes().active(), "MNSampleScene");
  // The same pointer before and after the load shows that the music object itself was carried
  // over, not replaced by a new one.
  EXPECT_EQ(hub::MNGameBGM::live(menu.h.world()), music);
  menu.open();
  EXPECT_EQ(hub::MNGameBGM::live(menu.h.world()), music) << "the new copy gave way";
  ASSERT_TRUE(menu.h.tap("Canvas/Back"));
  menu.h.frame();
  EXPECT_EQ(menu.h.scenes().active(), "GameStart1");
  EXPECT_EQ(hub::MNGameBGM::live(menu.h.world()), nullptr);
}

// Follows one world from level to menu to level and back, so each part relies on the store left by
// the one before. The player's two toys against the bot's none decide the meeting, and the 40
// units between the spawns keep them apart until meet().
TEST(Unlocks, KnockOutsAddUpOverLevelsAndAVideoUnlocksTheNextToy) {
  // Two knock-outs from earlier levels; this level's only bot makes three.
  test::Level level(LevelSetup{.bots = 1,
                               .loose_toys = 0,
                               .ring_toys = {2, 0},
                               .spawns = {{-20, 0, 0}, {20, 0, 0}},
                               .navmesh = false});
  level.store().set_int(keys::MyKilled, 2);
  level.meet(level.player(), level.bot(1));
  level.h.run_for(0.1);
  // Knocking out the only bot ends the level.
  ASSERT_FALSE(level.running());
  EXPECT_EQ(level.store().get_int(keys::MyKilled), 3);
  ASSERT_TRUE(level.h.tap("Canvas/TapToContinue"));
  level.h.frame();
  ASSERT_EQ(level.h.scenes().active(), "MNMainMenu");

  // Toy 2 needs three: it opens as it is chosen, and the next level wears it.
  ASSERT_TRUE(level.h.tap("Canvas/RightButton"));
  EXPECT_TRUE(level.h.find("Canvas/New"));
  EXPECT_EQ(level.store().get_int(keys::UnLockN(1)), 1);
  EXPECT_EQ(level.store().get_int(keys::CurrentUnlock), 1);
  ASSERT_TRUE(level.h.tap("Canvas/StartGame"));
  level.h.frame();
  ASSERT_EQ(level.h.scenes().active(), "MNSampleScene");
  EXPECT_EQ(level.h.text("Canvas/Info/CurrentLevel"), "第 2 关");
  // Sprites count from 0, so index 1 is toy 2.
  EXPECT_EQ(level.ring(level.player()).MySp, level.global().OurCharacterSprites[1]);

  // Toy 3 needs six: the video opens it instead, and the menu shows it open.
  level.h.load("MNMainMenu");
  level.h.frame();
  // The stored choice is still toy 2, so one step right selects toy 3. Three knock-outs fall short
  // of its six, which keeps the lock on.
  ASSERT_TRUE(level.h.tap("Canvas/RightButton"));
  ASSERT_TRUE(level.h.find("Canvas/Lock"));
  level.store().set_int(keys::videoAppear, 1);
  // The reply has to be scripted before the tap, as the tap is what makes the host call it
  // answers.
  level.h.host().on_call("show_Inter_Video_Ad", {{.method = "GetVideoCallback", .text = "true"}});
  ASSERT_TRUE(level.h.tap("Canvas/StartGame"));
  // The frames let the reply arrive and the panel refresh. The video only opens the toy; the level
  // does not start by itself.
  level.h.run_frames(3);
  EXPECT_EQ(level.h.scenes().active(), "MNMainMenu");
  EXPECT_EQ(level.store().get_int(keys::UnLockN(2)), 1);
  EXPECT_EQ(level.store().get_int(keys::CurrentUnlock), 2);
  EXPECT_FALSE(level.h.find("Canvas/Lock"));
  EXPECT_EQ(level.h.text("Canvas/CurrentRequire"), "");
}

TEST(Unlocks, AVideoSkipsOpenToysStopsAtTheLastAndReachesItsValuesFromAnyScene) {
  Menu menu;
  menu.open();
  const int toys = menu.global().OurCharacterNumber;
  // With fewer than four toys there would be none left after toy 3 for the videos to open.
  ASSERT_GE(toys, 4);
  // Toy 3 open by knock-outs: the videos open 2, then 4, 5 ... up to the last.
  menu.store().set_int(keys::UnLockN(2), 1);
  // Goes through one whole video: the request with the same 99 the start button sends, the host's
  // answer, and a frame for it to take effect.
  auto watch = [&] {
    hub::find_service(menu.h.world())->CallVideo(99);
    menu.h.host().answer_now("GetVideoCallback", "true");
    menu.h.frame();
  };
  watch();
  EXPECT_EQ(menu.store().get_int(keys::UnLockN(1)), 1);
  EXPECT_EQ(menu.store().get_int(keys::CurrentUnlock), 1);
  // Toys 2 and 3 are open by now, which leaves toys - 3 videos. With 8 toys, five videos open 4 to
  // 8 and CurrentUnlock ends at 7.
  for (int n = 3; n < toys; ++n) watch();
  EXPECT_EQ(menu.store().get_int(keys::CurrentUnlock), toys - 1);
  watch();  // every toy open: nothing more, never past the last
  EXPECT_EQ(menu.store().get_int(keys::CurrentUnlock), toys - 1);
  // The last toy's flag is UnLockN(toys - 1), so this key would belong to a toy that does not
  // exist.
  EXPECT_FALSE(menu.store().has(keys::UnLockN(toys)));

  // Answered while the hub is on screen, the grant still reaches the toy's values.
  menu.store().set_int(keys::CurrentUnlock, 0);
  menu.store().set_int(keys::UnLockN(1), 0);
  menu.h.load("GameStart1");
  watch();
  EXPECT_EQ(menu.store().get_int(keys::UnLockN(1)), 1);
  EXPECT_EQ(menu.store().get_int(keys::CurrentUnlock), 1);
}

}  // namespace
}  // namespace toy
