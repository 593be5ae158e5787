#include "app/script.h"

#include <gtest/gtest.h>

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
  EXPECT_FLOAT_EQ(s->events[1].y, 360.5f);
  EXPECT_EQ(s->events[2].frame, 719);
  EXPECT_EQ(s->events[2].end_frame, 839);
  EXPECT_EQ(s->events[3].text, "true");
  EXPECT_EQ(s->events[4].frame, -1) << "an expectation without a time waits for the end";
  EXPECT_EQ(s->events[4].text, "1 # 00");
  EXPECT_EQ(s->events[4].line, 10);
}

TEST(Script, MalformedLinesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"at 1s dance", "1: unknown command 'dance'"},
      {"\n\nat soon tap X", "3: 'soon' is not a time"},
      {"tap X", "1: unknown command 'tap'"},
      {"at 1s tap", "1: expected: tap|press|release PATH"},
      {"at 2s drag X 1 1", "1: drag needs a span"},
      {"from 3s to 1s joystick 0 0", "1: a span must not end before it starts"},
      {"at 1s joystick 2 0", "1: joystick values lie in -1..1"},
      {"set Coin int many", "1: 'many' is not a 32-bit integer"},
      {"set Coin bool 1", "1: the type must be int, float or text"},
      {"at 1s tap X\nset Coin int 1", "2: 'set' must come before the first timed event"},
      {"expect text X \"open", "1: a quoted text is not closed"},
      {"expect active X maybe", "1: expected: expect active PATH true|false"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_script(c.text, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " said: " << error;
  }
}

TEST(Script, QuotedWordsRoundTrip) {
  for (std::string w : {"plain", "two words", "say \"hi\"", "back\\slash", "", "#tag"}) {
    auto words = split_words(quote_word(w));
    ASSERT_TRUE(words);
    ASSERT_EQ(words->size(), 1u) << w;
    EXPECT_EQ((*words)[0], w);
  }
}

}  // namespace
}  // namespace app
