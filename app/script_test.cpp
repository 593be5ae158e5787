/*
 * Tests the script language both as text and in play. The first tests parse scripts and check the
 * events, frames and presets that come out, or the message and line of a refusal. The next ones go
 * from text to event and back, in both directions, which a recording relies on to replay as the
 * run it came from. The last plays joystick lines through ScriptRunner in a loaded level and
 * measures how far the player moves.
 */
#include "app/script.h"
#include "app/run.h"
#include "app/script_runner.h"
#include "engine/testing/harness.h"

#include <gtest/gtest.h>

#include <set>

namespace app {
namespace {

TEST(Script, ParsesTimesSpansPresetsAndQuotedTexts) {
  std::string error;
  auto s = parse_script(R"(# a hub run
seed 7
setting host.ui_type 2
set GWBName text 小可爱
set Coin int 99
at 3.5s tap Canvas/Game1Button
at frame 10 pointer press 0 640 360.5
from 12s to 14s joystick 0.5 -1
at 20 host GetVideoCallback true   # comment after a command
expect text Canvas/CoinText "1 # 00"
)",
                        error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->seed, 7u);
  ASSERT_EQ(s->presets.size(), 2u);
  EXPECT_EQ(s->presets[0].value, "小可爱");
  ASSERT_EQ(s->events.size(), 5u);
  EXPECT_EQ(s->events[0].frame, 209) << "3.5 s at 60 frames a second ends with frame 209";
  EXPECT_EQ(s->events[1].frame, 10);
  EXPECT_DOUBLE_EQ(s->events[1].number(2), 360.5);
  // 12 s are 720 frames, numbered 0 to 719, so the span starts in 719; 14 s are 840 frames, so it
  // ends in 839. A line with at frame 10 keeps its number as written.
  EXPECT_EQ(s->events[2].frame, 719);
  EXPECT_EQ(s->events[2].end_frame, 839);
  EXPECT_EQ(s->events[3].word(1), "true");
  EXPECT_EQ(s->events[4].frame, -1) << "an expectation without a time waits for the end";
  // This # stands inside quotes and belongs to the text; the one after the host command started a
  // comment.
  EXPECT_EQ(s->events[4].word(1), "1 # 00");
  EXPECT_EQ(s->events[4].line, 10);
}

TEST(Script, MalformedLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"at 1s dance", "1: unknown command 'dance'"},
      {"\n\nat soon tap X", "3: 'soon' is not a time"},
      {"tap X", "1: tap needs a time: at TIME tap PATH"},
      {"at 1s tap", "1: expected: tap PATH"},
      {"at 1s pointer zap 0",
       "1: unknown command 'pointer zap' (pointer takes: press, move, release)"},
      {"at 1s key nokey", "1: unknown key 'nokey'"},
      {"at 1s seed 3", "1: 'seed' is a header line: it takes no time"},
      {"from 1s to 2s tap X", "1: 'tap' happens at one time; use 'at'"},
      {"at 2s drag X 1 1", "1: drag needs a span"},
      {"from 3s to 1s joystick 0 0", "1: a span must not end before it starts"},
      {"at 1s joystick 2 0", "1: joystick values lie in -1..1"},
      {"set Coin int many", "1: 'many' is not a 32-bit integer"},
      {"set Coin bool 1", "1: the type must be int, float or text"},
      {"at 1s tap X\nset Coin int 1", "2: 'set' must come before the first timed event"},
      {"expect text X \"open", "1: a quoted text is not closed"},
      {"expect active X maybe", "1: expected: expect active PATH true|false"},
      {"set K float 1e300", "1: '1e300' is beyond the range of a float"},
      {"set K float 3.5e38", "1: '3.5e38' is beyond the range of a float"},
      {"set K float 1e-300", "1: '1e-300' is too close to 0 for a float"},
      {"at frame 9223372036854775807 tap X",
       "1: frame 9223372036854775807 lies beyond the longest run a script may take"},
      {"\nat 1e18s tap X", "2: '1e18s' lies beyond the longest run a script may take"},
      {"from 1s to 1e18s joystick 0 0", "1: '1e18s' lies beyond the longest run"},
      {"step 1e-300\nat 1s tap X", "1: expected: step SECONDS (0.0001 <= s <= 1)"},
      // Joystick lines that would hold the stick at once name both lines.
      {"from 0.5s to 1.0s joystick 1 0\n# a comment\nfrom 0.9s to 1.5s joystick 0 1\n",
       "3: this joystick span overlaps the one on line 1"},
      {"from 1s to 2s joystick 0 1\nfrom 0.5s to 1.5s joystick 1 0\n",
       "1: this joystick span overlaps the one on line 2"},
      {"from 0.5s to 1.0s joystick 1 0\nat 0.75s joystick 0 1\n",
       "2: this joystick overlaps the span on line 1"},
      {"at frame 1 pointer move first 1 1", "1: ID must be a 32-bit whole number"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_script(c.text, error)) << c.text;
    // rfind from position 0 can match only at the very start, so each expected text is a prefix:
    // the message for 1e-300 goes on after the part given above.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " said: " << error;
  }
}

TEST(Script, QuotedWordsRoundTrip) {
  for (std::string w : {"plain", "two words", "say \"hi\"", "back\\slash", "", "#tag"}) {
    auto words = split_words(quote_word(w));
    ASSERT_TRUE(words);
    // The empty word is the hard case: written bare it would vanish and leave no word at all, so
    // it has to come out quoted.
    ASSERT_EQ(words->size(), 1u) << w;
    EXPECT_EQ((*words)[0], w);
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// Every command, written back as the recorder writes it, reads back the same.
TEST(Script, EveryCommandWritesALineThatReadsBackTheSame) {
  // Each line must be in exactly the form write_event gives, since the text itself is compared and
  // not just its meaning.
  const char* lines[] = {
      "at frame 3 tap Canvas/Games/Game1",
      "at frame 3 press \"Canvas/A B\"",
      "at frame 3 release X",
      "from frame 3 to frame 9 drag X 200 -0.5",
      "at frame 3 key space",
      "at frame 3 key down",  // the arrow key, tapped: "key down" needs a name
      "at frame 3 joystick 0.5 -1",
      "from frame 3 to frame 9 joystick 0 1",
      "at frame 3 host GetVideoCallback true",
      "at frame 3 load MNSampleScene",
      "at frame 3 expect scene GameStart1",
      "expect stored Coin 100",
      "expect text Canvas/CoinText \"1 # 00\"",
      "expect active Canvas/Lock false",
      "expect host show_Inter_Video_Ad 7",
      "expect host gameExit",
      "at frame 3 pointer press 2 640 360.5",
      "at frame 3 pointer move 0 650 0.1",
      "at frame 3 pointer release 0",
      "at frame 3 key down left",
      "at frame 3 key up down",
      "at frame 3 pad down a",
      "at frame 3 pad up start",
      "at frame 3 axis 0.25 -1",
      "at frame 3 text \"你好 \\\"世界\\\"\\n\"",
      "at frame 3 wheel 0 1",
      "at frame 3 mouse-left",
  };
  std::set<std::string_view> seen;
  for (const char* line : lines) {
    std::string error;
    auto s = parse_script(line, error);
    ASSERT_TRUE(s) << line << ": " << error;
    ASSERT_EQ(s->events.size(), 1u) << line;
    const ScriptEvent& e = s->events[0];
    // The name belongs to the static command table, so the view stays valid after s is gone.
    seen.insert(e.command->name);
    EXPECT_EQ(write_event(e), line);
  }
  // Header lines make no events, so these are only parsed and looked up, not written back. The
  // seed is the largest unsigned 64-bit number, which reading through a double would round.
  for (const char* header : {"seed 18446744073709551615", "step 0.016666666666666666",
                             "setting host.ui_type 2", "set GWBName text \"小 可爱\""}) {
    std::string error;
    auto s = parse_script(header, error);
    ASSERT_TRUE(s) << header << ": " << error;
    seen.insert(script_command(split_words(header)->front()).name);
  }
  for (const ScriptCommand& c : script_commands())
    EXPECT_TRUE(seen.count(c.name)) << "no line above uses '" << c.name << "'";
}

TEST(Script, EveryRecordedInputEventReadsBackAsTheSameEvent) {
  using IK = eng::InputEvent::Kind;
  // 0.1 and 1/3 have no exact binary form, and the text holds quotes and a backslash, so a loss in
  // number writing or escaping shows up below.
  const eng::InputEvent events[] = {
      {.kind = IK::press, .pointer = 1, .value = {640.5f, 0.1f}},
      {.kind = IK::move, .pointer = 0, .value = {-3, 1e-3f}},
      {.kind = IK::release, .pointer = 2},
      {.kind = IK::mouse_leave},
      {.kind = IK::key_down, .code = static_cast<uint32_t>(eng::Key::space)},
      {.kind = IK::key_up, .code = static_cast<uint32_t>(eng::Key::down)},
      {.kind = IK::pad_down, .code = static_cast<uint32_t>(eng::PadButton::back)},
      {.kind = IK::pad_up, .code = static_cast<uint32_t>(eng::PadButton::a)},
      {.kind = IK::axis, .value = {1.0f / 3, -1}},
      {.kind = IK::text, .text = "你 \"好\"\\"},
      {.kind = IK::wheel, .value = {0, -2}},
  };
  for (const eng::InputEvent& in : events) {
    auto e = script_event(in, 42);
    ASSERT_TRUE(e) << static_cast<int>(in.kind);
    std::string line = write_event(*e);
    std::string error;
    auto s = parse_script(line, error);
    ASSERT_TRUE(s) << line << ": " << error;
    ASSERT_EQ(s->events.size(), 1u);
    EXPECT_EQ(s->events[0].frame, 42);
    eng::InputEvent back = input_event(s->events[0]);
    EXPECT_EQ(back.kind, in.kind) << line;
    EXPECT_EQ(back.pointer, in.pointer) << line;
    EXPECT_EQ(back.code, in.code) << line;
    // Compared exactly, not nearly: a replay has to feed the very float that was recorded.
    EXPECT_EQ(back.value.x, in.value.x) << line;
    EXPECT_EQ(back.value.y, in.value.y) << line;
    EXPECT_EQ(back.text, in.text) << line;
  }
  EXPECT_FALSE(script_event({.kind = IK::key_repeat}, 0)) << "repeats are not written";
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A script played into the toy arena's level in this process, frame by
// frame as the program plays it; the player's position after each frame.
struct Played {
  // Shorter than the frames asked for when a line failed, and empty when the script did not parse.
  std::vector<eng::Vec3> at;  // after frame i
  std::string error;
};

// preset_store() and finish() are not called, so set lines and expectations without a time have no
// effect here. If no root is named Player, each position is 0 and the distance checks of the test
// below fail.
Played play_in_toy_level(const std::string& text, long frames) {
  Played out;
  eng::Harness h;
  register_games(h.world());
  h.load("MNSampleScene");
  auto script = parse_script(text, out.error);
  if (!script) return out;
  ScriptRunner runner(h.world(), *script, "test");
  eng::Node* player = nullptr;
  for (auto& r : h.world().roots())
    if (r->name() == "Player") player = r.get();
  for (long f = 0; f < frames; ++f) {
    if (!runner.before_frame(f)) break;
    h.frame();
    if (!runner.after_frame(f)) break;
    out.at.push_back(player ? player->position() : eng::Vec3(0));
  }
  out.error = runner.error();
  return out;
}

TEST(ScriptRunner, JoystickSpansThatTouchHandTheStickOverInAnyOrderOfLines) {
  // In the first two cases the spans cover frames 29 to 59 and 59 to 89. The first one's extra
  // call comes in frame 60 and must not centre the stick, which the second holds by then. In the
  // last case that call falls in frame 59 itself, and before_frame makes it ahead of the new line,
  // whose value then stands.
  const char* cases[] = {
      "from 0.5s to 1.0s joystick 1 0\nfrom 1.0s to 1.5s joystick 0 1\n",
      "from 1.0s to 1.5s joystick 0 1\nfrom 0.5s to 1.0s joystick 1 0\n",
      "from 0.5s to 1.0s joystick 1 0\nat 1.0s joystick 0 1\nat 1.5s joystick 0 0\n",
      "from 0.5s to 0.98s joystick 1 0\nfrom 1.0s to 1.5s joystick 0 1\n",  // a frame apart
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    Played p = play_in_toy_level(text, 110);
    ASSERT_EQ(p.error, "");
    ASSERT_EQ(p.at.size(), 110u);
    // Frame 29 ends at 0.5 s, 59 at 1.0 s, 89 at 1.5 s.
    float along_x = p.at[59].x - p.at[29].x;
    // Taken over 30 frames, like the first span, hence the similar distance; a stick centred in
    // frame 60 would leave this close to 0.
    float along_z = p.at[89].z - p.at[59].z;
    EXPECT_GT(along_x, 1) << "the first span moves the player along x";
    EXPECT_GT(along_z, 0.8f * along_x) << "the second span moves it as far along z";
    EXPECT_NEAR(p.at[89].x, p.at[59].x, 0.1f * along_x) << "and no longer along x";
    // The stick is centred by frame 90, so starting at frame 95 gives the player a few frames to
    // come to rest.
    EXPECT_LT(glm::distance(p.at[109], p.at[95]), 0.05f * along_x) << "then it stands";
  }
}

}  // namespace
}  // namespace app
