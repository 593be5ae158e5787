// The fighters: the kick and its push, dressing, the AI and the camera.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/camera.h"
#include "engine/input/input.h"
#include "engine/physics2d/physics2d.h"
#include "engine/render/views.h"
#include "games/hub/keys.h"
#include "games/jump/duel_fixture.h"

namespace jump {
namespace {

namespace keys = hub::keys;
using test::Duel;

// How often `clip` was started since the record was last cleared.
int plays(Duel& d, std::string_view clip) {
  int n = 0;
  for (const eng::AudioEvent& e : d.w().get<eng::Audio>().record())
    n += e.kind == eng::AudioEvent::Kind::play && e.voice.clip == clip;
  return n;
}

// The fighter's total momentum, N·s.
eng::Vec2 momentum(Duel& d, bool one) {
  // Summed over all three parts, the forces in the hinges cancel out, so the total changes only
  // through gravity, the ground and the push.
  eng::Vec2 p(0);
  for (size_t i = 0; i < 3; ++i) {
    auto* b = d.part(one, i).get<eng::Body2D>();
    p += b->mass() * b->velocity();
  }
  return p;
}
float mass(Duel& d, bool one) {
  float m = 0;
  for (size_t i = 0; i < 3; ++i) m += d.part(one, i).get<eng::Body2D>()->mass();
  return m;
}

// The expected numbers are written out here instead of being taken from the controller, so a
// changed pose fails the test.
struct Side {
  const char* what;
  bool one;
  eng::Key key;
  float upper, lower;  // the kick pose
  float sideways;      // the push's direction
};
// Found by GoogleTest through its name, so a failure prints the side's label rather than its raw
// bytes.
void PrintTo(const Side& s, std::ostream* os) {
  *os << s.what;
}

class Kick : public ::testing::TestWithParam<Side> {};

// Follows one kick along real time: the pose is set at the press, still held after 0.25 s, gone
// after 0.35 s, and by 0.65 s the body has moved and left the ground.
TEST_P(Kick, SnapsBothLegsIntoThePoseForThreeTenthsOfASecondOfRealTime) {
  const Side& s = GetParam();
  Duel d;
  // Mode 2 keeps the AI away, so only the key pressed below moves a leg.
  d.open_stage("S2-1", 2);
  d.h.run_for(0.5);  // settled on the ground
  FighterController& c = d.controller(s.one);
  eng::Hinge2D& upper = *c.UpperLegJoint;
  eng::Hinge2D& lower = *c.LowerLegJoint;
  ASSERT_TRUE(c.InContact);
  const float x0 = d.part(s.one, 0).position().x;
  d.h.key(s.key);
  // Both limits are set to the same angle, which leaves the hinge nowhere else to go.
  EXPECT_EQ(upper.lower_angle(), s.upper);
  EXPECT_EQ(upper.upper_angle(), s.upper);
  EXPECT_EQ(lower.lower_angle(), s.lower);
  EXPECT_EQ(lower.upper_angle(), s.lower);
  EXPECT_EQ(upper.motor_speed(), FighterController::kick_speed);
  EXPECT_EQ(lower.motor_speed(), FighterController::kick_speed) << "not mirrored";
  d.h.run_for(0.25);
  // Multiplying by the pose makes one check serve both signs: for -40 the angle must be below -28,
  // for 40 above 28.
  EXPECT_GT(upper.angle() * s.upper, 0.7f * s.upper * s.upper) << "the thigh snapped";
  // The knee has to cover a quarter of its way, 30 of 120 degrees.
  EXPECT_GT(lower.angle() * s.lower, 0.25f * s.lower * s.lower) << "the knee snapped";
  EXPECT_EQ(upper.lower_angle(), s.upper) << "still kicking";
  d.h.run_for(0.1);
  for (eng::Hinge2D* h : {&upper, &lower}) {
    EXPECT_EQ(h->lower_angle(), 0);
    EXPECT_EQ(h->upper_angle(), 0);
    EXPECT_EQ(h->motor_speed(), FighterController::fold_speed);
  }
  d.h.run_for(0.3);
  // Sideways is -1 for player one, so a move to the left counts as positive here.
  EXPECT_GT((d.part(s.one, 0).position().x - x0) * s.sideways, 0.15f) << "pushed its own way";
  EXPECT_FALSE(c.InContact) << "off the ground";
  EXPECT_EQ(d.score(true) + d.score(false), 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, Kick,
                         ::testing::Values(Side{"player one", true, eng::Key::l, -40, 120, -1},
                                           Side{"player two", false, eng::Key::a, 40, -120, 1}),
                         [](const auto& info) {
                           // Test names may not contain blanks, so the label in Side::what cannot
                           // be used.
                           return info.param.one ? "PlayerOne" : "PlayerTwo";
                         });

TEST(Fighters, TheKickLastsThreeTenthsOfASecondOfRealTimeWhateverTheTimeScale) {
  Duel d;
  d.open_stage("S2-1", 2);
  d.h.run_for(0.5);
  // At this scale 0.35 s of real time is only 0.07 s of game time. A kick timed by the game clock
  // would still hold its pose at the second check.
  d.w().time().scale = 0.2f;  // as deep as a round's slow motion goes
  d.h.key(eng::Key::l);
  eng::Hinge2D& upper = *d.controller(true).UpperLegJoint;
  d.h.run_for(0.25);
  EXPECT_EQ(upper.lower_angle(), -40);
  d.h.run_for(0.1);
  EXPECT_EQ(upper.lower_angle(), 0);
  EXPECT_EQ(upper.motor_speed(), FighterController::fold_speed);
}

// Compares the total momentum with what gravity alone would leave. On the ground the push must add
// to it; in the air the legs move, but their forces are internal and the total must match.
TEST(Fighters, OnlyAFootOnTheGroundPushesAPressInTheAirJustMovesTheLegs) {
  const struct { bool on_ground; } cases[] = {{true}, {false}};
  for (auto c : cases) {
    SCOPED_TRACE(c.on_ground ? "on the ground" : "in the air");
    Duel d;
    d.open_stage("S2-1", 2);
    d.h.run_for(0.5);
    if (!c.on_ground) {
      // The three parts move by the same amount, so the hinges are not strained by the shift.
      for (size_t i = 0; i < 3; ++i) d.part(false, i).translate({0, 6, 0});
      // Gives physics time to report that the contact has ended, which clears InContact.
      d.h.run_frames(3);
      ASSERT_FALSE(d.controller(false).InContact);
    }
    const eng::Vec2 before = momentum(d, false);
    // Measured in game time, the time over which gravity acts, rather than assumed from the number
    // of frames.
    const double t0 = d.w().time().game_time;
    d.h.key(eng::Key::a);
    d.h.run_frames(5);
    const float seconds = float(d.w().time().game_time - t0);
    const float gravity_only = before.y - mass(d, false) * 9.81f * seconds;
    const eng::Vec2 after = momentum(d, false);
    EXPECT_GT(d.controller(false).UpperLegJoint->angle(), 10) << "the legs kick either way";
    if (c.on_ground) {
      EXPECT_GT(after.y - gravity_only, 20) << "the push (2000 N for a step) lifts it";
      EXPECT_GT(after.x - before.x, 5);
    } else {
      EXPECT_NEAR(after.y, gravity_only, 0.5f);
      EXPECT_NEAR(after.x, before.x, 0.5f);
    }
  }
}

// Push() gives up before it starts its routine, so neither the pose nor the sound may appear,
// whether the press comes from a key or from the screen.
TEST(Fighters, PressesAreIgnoredOnceTheRoundIsDecided) {
  Duel d;
  d.open_stage("S2-1", 2);
  d.h.run_for(0.3);
  Global::statics(d.w()).GameStart = false;
  // Drops earlier sounds, so the count below covers these presses alone.
  d.w().get<eng::Audio>().clear_record();
  d.h.key(eng::Key::l);
  d.h.key(eng::Key::a);
  d.h.tap("Canvas/ButtonPlayerTwo");
  for (bool one : {true, false}) EXPECT_EQ(d.controller(one).UpperLegJoint->lower_angle(), 0);
  EXPECT_EQ(plays(d, "whoosh"), 0);
}

// Each row gives the mode, one way to press, and which fighters must kick. A fighter that must
// stay still is checked as strictly as one that must move.
TEST(Fighters, EachHalfOfTheScreenAndEachKeyPressesItsOwnFighter) {
  const struct {
    const char* what;
    int mode;
    std::function<void(Duel&)> press;
    bool one, two;
  } cases[] = {
      {"left half, two players", 2, [](Duel& d) { d.h.press("Canvas/ButtonPlayerTwo"); }, false,
       true},
      {"right half, two players", 2,
       [](Duel& d) {
         // Moves the press to the right of the button's own point, away from player two's half;
         // the 0.4 further down moves it to the left.
         auto at = d.h.screen_point("Canvas/ButtonPlayerOne");
         d.h.input().press_pointer({at->x * 1.6f, at->y});
       },
       true, false},
      {"left half alone: the whole screen is player one's", 1,
       [](Duel& d) {
         auto at = d.h.screen_point("Canvas/ButtonPlayerOne");
         d.h.input().press_pointer({at->x * 0.4f, at->y});
       },
       true, false},
      {"L", 2, [](Duel& d) { d.h.input().key_down(eng::Key::l); }, true, false},
      {"A", 2, [](Duel& d) { d.h.input().key_down(eng::Key::a); }, false, true},
      {"A alone presses nobody", 1, [](Duel& d) { d.h.input().key_down(eng::Key::a); }, false,
       false},
      {"space alone", 1, [](Duel& d) { d.h.input().key_down(eng::Key::space); }, true, false},
      {"space with two players", 2, [](Duel& d) { d.h.input().key_down(eng::Key::space); }, false,
       false},
      {"the pad's shoulders", 2,
       [](Duel& d) {
         d.h.input().pad_down(eng::PadButton::left_shoulder);
         d.h.input().pad_down(eng::PadButton::right_shoulder);
       },
       true, true},
      {"the second pad is player two's", 2,
       [](Duel& d) { d.h.input().pad_down(eng::PadButton::a, 1); }, false, true},
      {"the first pad's A is player one's", 2,
       [](Duel& d) { d.h.input().pad_down(eng::PadButton::a, 0); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Duel d;
    d.open_stage("S3-1", c.mode);
    if (c.mode == 1) {
      // The AI presses by itself after standing on the ground, which would look like a kick caused
      // by the input. Disabling it is not enough, since a press may already be waiting in a
      // routine.
      auto* ai = d.h.find("FighterTwo/DownLeg")->get<AiController>();
      ai->set_enabled(false);
      ai->stop_all_routines();
    }
    d.h.run_for(0.3);
    c.press(d);
    d.h.frame();
    // The limits rest at 0 and are -40 or 40 during a kick, so anything but 0 means that the
    // fighter was pressed.
    EXPECT_EQ(d.controller(true).UpperLegJoint->lower_angle() != 0, c.one);
    EXPECT_EQ(d.controller(false).UpperLegJoint->lower_angle() != 0, c.two);
  }
}

TEST(Fighters, AgainstTheAiPlayerTwosLegIsDrivenByItAndWithTwoPlayersByNobody) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Duel d;
    d.open_stage("S1-2", mode);
    // The swap to AiController happens in on_start, so a frame must pass before the components are
    // looked up.
    d.h.frame();
    eng::Node& two = *d.h.find("FighterTwo/DownLeg");
    eng::Node& one = *d.h.find("FighterOne/DownLeg");
    EXPECT_EQ(two.get<AiController>() != nullptr, mode == 1);
    EXPECT_EQ(two.get<CreatePollygonCollider>() != nullptr, mode == 2);
    EXPECT_EQ(one.get<AiController>(), nullptr);
    EXPECT_NE(one.get<CreatePollygonCollider>(), nullptr);
    EXPECT_EQ(d.h.find("Canvas/ButtonPlayerTwo") != nullptr, mode == 2);
    // Standing on the ground at the start counts as a landing: the AI
    // presses within 1.2 s of it; a human's fighter waits.
    bool kicked =
        d.h.run_until([&] { return d.controller(false).UpperLegJoint->lower_angle() != 0; },
                      AiController::max_delay + 0.1);
    EXPECT_EQ(kicked, mode == 1);
  }
}

TEST(Fighters, TheAiPressesOnceForEveryLandingEvenTwoInQuickSuccession) {
  Duel d;
  d.open_stage("S2-2", 1);
  d.h.run_for(AiController::max_delay + 0.4);  // the press for standing at the start is done
  // Held where it is, so only the AI's own presses happen.
  for (size_t i = 0; i < 3; ++i)
    d.part(false, i).get<eng::Body2D>()->set_kind(eng::Body2D::Kind::fixed);
  d.w().get<eng::Audio>().clear_record();
  // Once the round is decided Push() does nothing, and the count below would be 0 for the wrong
  // reason.
  ASSERT_TRUE(d.round_on());
  auto* ai = d.h.find("FighterTwo/DownLeg")->get<AiController>();
  eng::Node& ground = *d.root("Ground");
  // Contacts are reported by hand, so the number of landings is known exactly. The second comes
  // six frames later, when the first press may still be waiting: it must not replace it. The wall
  // lacks the ground tag and adds nothing, which leaves two.
  ai->on_contact_begin({.other = &ground});
  d.h.run_frames(6);
  ai->on_contact_begin({.other = d.root("Ground2")});
  ai->on_contact_begin({.other = d.root("WallLeft")});  // not the ground
  d.h.run_for(AiController::max_delay + 0.2);
  EXPECT_EQ(plays(d, "whoosh"), 2);
}

// In the second row 42 lies beyond the lists and 0 below them, so both fighters wear character 1.
// In the third the AI draws its own character, whatever is stored for player two.
TEST(Fighters, EachFighterWearsItsCharacterAndTheAiOneOfTheFirstNine) {
  const struct {
    int mode;
    int one, two;                  // stored characters
    int dressed_one, dressed_two;  // 0: any of the first nine, the same for all three parts
  } cases[] = {{2, 4, 7, 4, 7}, {2, 42, 0, 1, 1}, {1, 9, 3, 9, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.mode * 100 + c.one);
    Duel d;
    d.store().set_int(keys::CurrentPlayerOne, c.one);
    d.store().set_int(keys::CurrentPlayerTwo, c.two);
    d.open_stage("S3-3", c.mode);
    const CharacaterSelection& looks = *CharacaterSelection::find(d.w());
    // Gives the character's number counted from 1, as it is stored, or -1 when the body is unknown
    // or the legs and band belong to another character.
    auto worn = [&](bool one) {
      int index = -1;
      for (size_t i = 0; i < looks.UpBody.size(); ++i)
        if (d.part(one, 0).get<eng::SpriteView>()->def.sprite == looks.UpBody[i]) index = int(i);
      if (index < 0) return -1;
      const bool legs =
          d.part(one, 1).get<eng::SpriteView>()->def.sprite == looks.UpLeg[size_t(index)] &&
          d.part(one, 2).get<eng::SpriteView>()->def.sprite == looks.DownLeg[size_t(index)] &&
          d.part(one, 0).find("Head/Band")->get<eng::SpriteView>()->def.sprite ==
              looks.HeadBand[size_t(index)];
      return legs ? index + 1 : -1;
    };
    EXPECT_EQ(worn(true), c.dressed_one);
    if (c.dressed_two)
      EXPECT_EQ(worn(false), c.dressed_two);
    else
      EXPECT_TRUE(worn(false) >= 1 && worn(false) <= 9) << worn(false);
    // An invalid number is only read as the first character; the stored value is not corrected.
    EXPECT_EQ(d.store().get_int(keys::CurrentPlayerOne), c.one);
  }
}

TEST(Fighters, TheCameraFollowsTheMiddleOfTheFightAndKeepsTheStageWideOnNarrowScreens) {
  Duel d;
  d.open_stage("S2-1", 2);
  EXPECT_EQ(d.w().time().target_frame_rate, 60);
  auto& cam = *d.h.find("Main Camera")->get<eng::Camera>();
  d.h.run_for(1);
  EXPECT_NEAR(cam.def.ortho_size, 5.5f, 0.01f);
  // Shifting one fighter by 6 moves the middle of the fight by about 3.
  for (size_t i = 0; i < 3; ++i) d.part(true, i).translate({6, 0, 0});
  // The camera closes in on its target step by step, so it needs time before its place can be
  // compared.
  d.h.run_for(2);
  const float middle = (d.part(true, 0).position().x + d.part(false, 0).position().x) / 2;
  EXPECT_NEAR(cam.node().position().x, middle, 0.05f);
  EXPECT_EQ(cam.node().position().z, -10);

  // Upright, the aspect is 0.5625, so the size must grow from 5.5 to about 17.4 to show the same
  // width as at 16:9.
  d.w().screen() = {720, 1280};
  d.h.run_for(2);
  const float wide = 5.5f * (16.0f / 9.0f) / (720.0f / 1280.0f);
  EXPECT_NEAR(cam.def.ortho_size, wide, 0.05f);
}

}  // namespace
}  // namespace jump
