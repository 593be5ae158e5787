// The menu "WXGMainMenu" as the player uses it: the character arrows and
// previews, the name field, the start of a random stage, the video button,
// the level label and the way back to the hub.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "engine/host/host.h"
#include "engine/input/input.h"
#include "engine/render/views.h"
#include "engine/store/store.h"
#include "engine/ui/controls.h"
#include "games/arena/arena_fixture.h"
#include "games/hub/keys.h"
#include "games/hub/scene_names.h"
#include "games/hub/service.h"
#include "games/throw/models.h"
#include "games/throw/scenes.h"

namespace throw_arena {
namespace {

namespace keys = hub::keys;
using hub::scene::WXGMainMenu;

// A fresh arena world per instance. Values put in the store before open_menu() act as what an
// earlier session left behind.
struct Menu : arena::test::ArenaFixture {
  Menu() : ArenaFixture(register_game) {}
  void open_menu() { open(WXGMainMenu); }
  /// Whether the parts of preview n are drawn.
  bool preview_shown(int n) {
    eng::Node* model = w().find("Previews/" + std::to_string(n) + "/Chr_v001");
    // The head stands for the whole model, since the parts are switched together. A missing model
    // also reads as not shown.
    auto* head = model ? model->find("Head")->get<eng::ShapeView>() : nullptr;
    return head && head->enabled();
  }
  // Copies the whole store, so two snapshots can be compared to prove that nothing changed.
  std::map<std::string, eng::Value> stored() {
    std::map<std::string, eng::Value> out;
    store().for_each([&](std::string_view k, const eng::Value& v) { out.emplace(k, v); });
    return out;
  }
};

TEST(Menu, TheArrowsStepThroughTheSixCharactersAndWrapRound) {
  struct Case {
    std::optional<int> stored;  // none: a fresh install
    const char* button;
    int now;
  };
  // Covers a step inside the range, the wrap at both ends, a missing value read as 1, and numbers
  // outside the range. From 8, right gives 1 and left gives 6.
  const Case cases[] = {
      {{}, "RightButton", 2}, {6, "RightButton", 1}, {1, "LeftButton", 6},  {3, "LeftButton", 2},
      {{}, "LeftButton", 6},  {5, "RightButton", 6}, {8, "RightButton", 1}, {8, "LeftButton", 6},
      {0, "RightButton", 1},  {-4, "LeftButton", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " from " + (c.stored ? std::to_string(*c.stored) : "-"));
    Menu m;
    if (c.stored) m.store().set_int(keys::CurrentChar, *c.stored);
    m.open_menu();
    ASSERT_TRUE(m.h.tap(std::string("Canvas/") + c.button));
    // The press only writes the store; the label and the previews pick the new number up in the
    // next frame.
    m.h.frame();
    EXPECT_EQ(m.store().get_int(keys::CurrentChar), c.now);
    EXPECT_EQ(m.h.text("Canvas/CharacterName"), look_of(c.now).name);
    // Checks the five other previews too, so an old one left visible fails the test.
    for (int n = 1; n <= character_count; ++n) EXPECT_EQ(m.preview_shown(n), n == c.now) << n;
  }
}

TEST(Menu, AChoiceOutsideTheSixShowsNoPreview) {
  Menu m;
  m.store().set_int(keys::CurrentChar, 7);  // the toy arena shares the choice
  m.open_menu();
  for (int n = 1; n <= character_count; ++n) EXPECT_FALSE(m.preview_shown(n));
  EXPECT_EQ(m.h.text("Canvas/CharacterName"), "");
}

TEST(Menu, TheNameFieldStoresATypedNameAndAnEmptyOneKeepsTheStoredName) {
  struct Case {
    const char* stored;  // null: a fresh install
    const char* typed;
    bool by_enter;
    const char* name;
  };
  // An empty entry keeps the stored name, or writes the default on a fresh install. The last row
  // submits with Enter instead of the Confirm button.
  const Case cases[] = {
      {nullptr, "", false, "外星狗"},
      {"小明", "", false, "小明"},
      {"小明", "大力士", false, "大力士"},
      {nullptr, "阿飞", true, "阿飞"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Menu m;
    if (c.stored) m.store().set_text(keys::PDName, c.stored);
    m.open_menu();
    EXPECT_EQ(m.h.text("Canvas/CurrentName"), c.stored ? c.stored : "外星狗");
    // The tap gives the field the focus, so that the typed text lands in it.
    ASSERT_TRUE(m.h.tap("Canvas/NameRow/NameInput"));
    m.h.input().type_text(c.typed);
    m.h.frame();
    if (c.by_enter)
      m.h.key(eng::Key::enter);
    else
      ASSERT_TRUE(m.h.tap("Canvas/NameRow/Confirm"));
    m.h.frame();
    EXPECT_EQ(m.store().get_text(keys::PDName), c.name);
    EXPECT_EQ(m.h.text("Canvas/CurrentName"), c.name);
    EXPECT_EQ(m.w().find("Canvas/NameRow/NameInput")->get<eng::TextInput>()->text(), "")
        << "the field is emptied";
  }
}

TEST(Menu, StartLoadsOneOfTheSixStagesDrawnAtRandom) {
  Menu m;
  std::set<std::string> seen;
  // One world serves all the rounds, so the draws continue a single random sequence. With uniform
  // draws, a given stage is missed 40 times running with chance (5/6)^40, about 0.0007.
  for (int i = 0; i < 40; ++i) {
    m.open_menu();
    ASSERT_TRUE(m.h.tap("Canvas/StartButton"));
    seen.insert(m.scenes().active());
  }
  EXPECT_EQ(seen, (std::set<std::string>{"s1", "s2", "s3", "s4", "s5", "s6"}));
}

TEST(Menu, TheVideoButtonShowsOnlyWhileVideosAreOfferedAndItsVideoGrantsNothing) {
  for (int offered : {0, 1}) {
    SCOPED_TRACE(offered);
    Menu m;
    m.store().set_int(keys::videoAppear, offered);
    m.open_menu();
    // The button is looked up by path, so an inactive one has to come back as null here.
    ASSERT_EQ(m.h.find("Canvas/VideoReward") != nullptr, offered == 1);
    if (!offered) continue;
    // Taken before the tap, so a value written by the request itself would show up as well as one
    // written by the callback.
    const auto before = m.stored();
    ASSERT_TRUE(m.h.tap("Canvas/VideoReward"));
    EXPECT_EQ(m.h.host().last_args("show_Inter_Video_Ad"), std::vector<std::string>{"5"});
    m.h.host().answer_now("GetVideoCallback", "true");
    m.h.frame();
    EXPECT_EQ(m.stored(), before) << "reason 5 changes no stored value";
    EXPECT_EQ(hub::Service::statics(m.w()).order_num1, 99);
    // The answer has to end the request, or the service would still count a video as pending.
    EXPECT_FALSE(hub::Service::statics(m.w()).video_pending);
  }
}

TEST(Menu, TheLevelLabelShowsTheStoredLevelAndOneOnAFreshInstall) {
  // -1 marks a fresh install, where nothing is stored and the label falls back to 1. A stored 0 is
  // a real value and is shown as 0.
  for (auto [stored, shown] : {std::pair{-1, "1"}, std::pair{0, "0"}, std::pair{4, "4"}}) {
    Menu m;
    if (stored >= 0) m.store().set_int(keys::OurLevel, stored);
    m.open_menu();
    EXPECT_EQ(m.h.text("Canvas/LevelPanel/CurrentLevel"), shown);
  }
}

TEST(Menu, BackLeadsToTheHubOfTheStoredLayoutWithoutTheArenasSound) {
  struct Case {
    int layout;
    const char* goes;
  };
  // Layouts 1 and 2 have a hub scene. 5 has none, so the menu stays open and keeps its sound.
  for (Case c : {Case{1, "GameStart1"}, Case{2, "GameStart2"}, Case{5, WXGMainMenu}}) {
    SCOPED_TRACE(c.layout);
    Menu m;
    m.store().set_int(keys::uiTpyeAppear, c.layout);
    m.open_menu();
    eng::Ref<eng::Node> sound = m.h.find("AudioManager");
    ASSERT_TRUE(sound);
    ASSERT_TRUE(m.h.tap("Canvas/Back"));
    m.h.frame();
    EXPECT_EQ(m.scenes().active(), c.goes);
    // The Ref turns false once its node is destroyed, so it tells whether the sound object
    // outlived the tap.
    EXPECT_EQ(bool(sound), c.goes == std::string(WXGMainMenu)) << "the arena's music goes with it";
  }
}

TEST(Menu, ReenteringTheMenuKeepsOneSoundObject) {
  Menu m;
  m.open_menu();
  eng::Ref<eng::Node> sound = m.h.find("AudioManager");
  m.open_menu();
  m.open(WXGMainMenu);
  int sounds = 0;
  // Nodes already marked for destruction still stand among the roots, so they are left out of the
  // count.
  for (auto& r : m.w().roots()) sounds += r->name() == "AudioManager" && !r->destroying();
  EXPECT_EQ(sounds, 1);
  EXPECT_TRUE(sound) << "the first one plays on";
}

}  // namespace
}  // namespace throw_arena
