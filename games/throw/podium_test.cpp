// The podium "Paudium": the models of the stored avatars on their places,
// the names above them and the buttons that leave it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/anim/animator.h"
#include "games/arena/arena_fixture.h"
#include "games/hub/keys.h"
#include "games/throw/models.h"
#include "games/throw/pd_global.h"
#include "games/throw/podium.h"
#include "games/throw/scenes.h"

namespace throw_arena {
namespace {

namespace keys = hub::keys;
using eng::Vec3;

// Registers the game's own scenes, so opening Paudium runs the real builder and the component's
// start.
struct Podium : arena::test::ArenaFixture {
  Podium() : ArenaFixture(register_game) {}
  /// The avatar of the model standing on `place`, "" when it is empty.
  std::string on(const char* place) {
    eng::Node* n = h.find(place);
    // on_start renames a model's root after its place, so the root no longer tells the avatar; the
    // Avatar component on the child does. That child is called "Chr_v001" whatever the look.
    return n ? n->find("Chr_v001")->get<Avatar>()->name : std::string();
  }
};

TEST(Podium, EachPlaceShowsTheModelOfItsStoredAvatarAndAnUnknownOneStaysEmpty) {
  struct Case {
    const char *first, *second, *third;
    const char *first_shown, *second_shown, *third_shown;
  };
  // Besides known avatars, the rows hold an empty text, one avatar on two places, a name past the
  // sixth, and two near misses: lower case and a trailing space. Matching is exact, so the near
  // misses leave their places empty.
  const Case cases[] = {
      {"Chr_v003Avatar", "Chr_v001Avatar", "Chr_v006Avatar", "Chr_v003Avatar", "Chr_v001Avatar",
       "Chr_v006Avatar"},
      {"", "Chr_v002Avatar", "Chr_v002Avatar", "", "Chr_v002Avatar", "Chr_v002Avatar"},
      {"Chr_v004Avatar", "Chr_v007Avatar", "", "Chr_v004Avatar", "", ""},
      {"chr_v001avatar", "Chr_v005Avatar ", "Chr_v005Avatar", "", "", "Chr_v005Avatar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.second + "|" + c.third);
    Podium p;
    p.store().set_text(keys::OurPlayerAvatar, c.first);
    p.store().set_text(keys::SecondPlaceAvatar, c.second);
    p.store().set_text(keys::ThirdPlaceAvatar, c.third);
    p.open(Paudium);
    EXPECT_EQ(p.on("FirstPlace"), c.first_shown);
    EXPECT_EQ(p.on("SecondPlace"), c.second_shown);
    EXPECT_EQ(p.on("ThirdPlace"), c.third_shown);
    // An empty place has nothing to measure; whether it should be empty was checked just above.
    const auto at = [&](const char* place, Vec3 where) {
      if (eng::Node* n = p.h.find(place)) {
        EXPECT_LT(glm::distance(n->position(), where), 1e-3f) << place;
        EXPECT_NEAR(n->euler().y, 180, 0.01f) << place << " faces the camera";
      }
    };
    at("SecondPlace", PaudiamInstantiation::second_place);
    at("ThirdPlace", PaudiamInstantiation::third_place);
  }
}

TEST(Podium, TheLabelsShowThePlayersNameAndTheTwoStoredPlaces) {
  Podium p;
  p.store().set_text(keys::secondplace, "阿强");
  p.open(Paudium);
  p.h.frame();
  EXPECT_EQ(p.h.text("Canvas/Names/NameOfNumberOneWinner"), "1. 外星狗");
  EXPECT_EQ(p.h.text("Canvas/Names/NameOfNumberTwoWinner"), "2. 阿强");
  EXPECT_EQ(p.h.text("Canvas/Names/NameOfNumberThreeWinner"), "3. ");
  // Changed after the podium has opened: the label must follow the store, not a copy taken at the
  // start.
  p.store().set_text(keys::PDName, "大力士");
  p.h.frame();
  EXPECT_EQ(p.h.text("Canvas/Names/NameOfNumberOneWinner"), "1. 大力士");
}

TEST(Podium, ItsButtonsLeadBackToTheMenuOrToAnotherStage) {
  Podium p;
  p.store().set_text(keys::OurPlayerAvatar, "Chr_v002Avatar");
  p.open(Paudium);
  p.h.run_for(1);
  eng::Node* first = p.h.find("FirstPlace");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->find("Chr_v001")->get<eng::Animator>()->get_int("CurrentStat"), cheering);
  ASSERT_TRUE(p.h.tap("Canvas/Again"));
  const std::string stage = p.scenes().active();
  // The draw is random, so any of "s1" to "s6" passes.
  EXPECT_TRUE(stage.size() == 2 && stage[0] == 's' && stage[1] >= '1' && stage[1] <= '6') << stage;
  p.open(Paudium);
  // A Ref goes empty when its node is destroyed, so the last two checks tell the podium's sound
  // object from the menu's: the old one is gone and another carries its name.
  eng::Ref<eng::Node> sound = p.h.find("AudioManager");
  ASSERT_TRUE(p.h.tap("Canvas/ToMenu"));
  p.h.frame();
  EXPECT_EQ(p.scenes().active(), "WXGMainMenu");
  EXPECT_FALSE(sound);
  EXPECT_NE(p.h.find("AudioManager"), nullptr);
}

}  // namespace
}  // namespace throw_arena
