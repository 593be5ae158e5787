/*
 * Checks the strict text readers, the array preferences and the global values built on the store.
 * The tests write through one side and look through the other: a value set by the class is read as
 * raw store text, and raw text put in the store is read back by the class. That pins the stored
 * form as well as the value, so a change of format shows here. Tests on PrefsTest get a fresh
 * harness from the fixture; the others make their own, in one case per table row.
 */
#include <gtest/gtest.h>

#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/player_prefs_extend.h"
#include "games/hub/text_parse.h"

namespace hub {
namespace {

// INT32_MAX is accepted and the next number, 2147483648, is refused rather than wrapped or
// clamped. "1" is an integer but no truth, so the two readers do not overlap in this table.
TEST(HostAnswerParsing, AcceptsOnlyStrictTruthsAndThirtyTwoBitDecimals) {
  struct Case {
    const char* text;
    std::optional<bool> truth;
    std::optional<int32_t> integer;
  };
  const Case cases[] = {
      {"true", true, std::nullopt},
      {"TRUE", true, std::nullopt},
      {"False", false, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {" true", std::nullopt, std::nullopt},
      {"yes", std::nullopt, std::nullopt},
      {"1", std::nullopt, 1},
      {"-7", std::nullopt, -7},
      {"+2", std::nullopt, 2},
      {"2147483647", std::nullopt, INT32_MAX},
      {"2147483648", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
      {"1.0", std::nullopt, std::nullopt},
      {"0x10", std::nullopt, std::nullopt},
      {"2 ", std::nullopt, std::nullopt},
      {"+-1", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // The quotes in the message make a blank visible when " true" or "2 " fails.
    EXPECT_EQ(parse_truth(c.text), c.truth) << '"' << c.text << '"';
    EXPECT_EQ(parse_int32(c.text), c.integer) << '"' << c.text << '"';
  }
}

class PrefsTest : public ::testing::Test {
 protected:
  // Must stay above prefs: members are built in order of declaration, and prefs takes its world
  // from h.
  eng::Harness h;
  PlayerPrefsExtend prefs{h.world()};
};

TEST_F(PrefsTest, ArraysRoundTripThroughOneStoredText) {
  const int32_t ints[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  ASSERT_TRUE(prefs.SetIntArray(keys::TheRecordNumber, ints));
  EXPECT_EQ(h.store().get_text(keys::TheRecordNumber), "0|0|0|0|0|0|1|0|0|0");
  EXPECT_EQ(prefs.GetIntArray(keys::TheRecordNumber, 0, 10),
            std::vector<int32_t>(std::begin(ints), std::end(ints)));

  // Compared without a tolerance, so the stored text has to bring back the very same float even
  // for -0.1 and 3e-8, which binary cannot hold exactly.
  const float floats[] = {1.5f, -0.1f, 3e-8f};
  ASSERT_TRUE(prefs.SetFloatArray("f", floats));
  EXPECT_EQ(prefs.GetFloatArray("f"), std::vector<float>(std::begin(floats), std::end(floats)));

  ASSERT_TRUE(prefs.SetBoolArray("b", {true, false}));
  EXPECT_EQ(h.store().get_text("b"), "True|False");
  // Writing gives "True" and "False", while reading takes any letter case.
  h.store().set_text("b", "TRUE|false");
  EXPECT_EQ(prefs.GetBoolArray("b"), (std::vector<bool>{true, false}));

  ASSERT_TRUE(prefs.SetVector3("v", {1, 2.5f, -3}));
  EXPECT_EQ(prefs.GetVector3("v"), eng::Vec3(1, 2.5f, -3));

  // Pieces are not escaped. "b|c" holds the separator and comes back as two, so three texts are
  // read as four; the empty last one is kept.
  const std::string texts[] = {"a", "b|c", ""};
  ASSERT_TRUE(prefs.SetStringArray("s", '|', texts));
  EXPECT_EQ(prefs.GetStringArray("s", '|'), (std::vector<std::string>{"a", "b", "c", ""}));
  const std::string lines[] = {"x", "y"};
  ASSERT_TRUE(prefs.SetStringArray("l", lines));
  EXPECT_EQ(h.store().get_text("l"), "x\ny");
}

TEST_F(PrefsTest, EmptyArraysStoreNothingAndDefaultsAreNotStored) {
  // The old "5" shows that a refused write leaves the key alone instead of clearing it.
  h.store().set_text("k", "5");
  EXPECT_FALSE(prefs.SetIntArray("k", std::span<const int32_t>{}));
  EXPECT_FALSE(prefs.SetStringArray("k", std::span<const std::string>{}));
  EXPECT_EQ(h.store().get_text("k"), "5");

  // An absent key is no failure: it gives an empty array, or the default repeated as often as
  // asked.
  EXPECT_EQ(prefs.GetIntArray("absent"), std::vector<int32_t>{});
  EXPECT_EQ(prefs.GetIntArray("absent", 7, 3), (std::vector<int32_t>{7, 7, 7}));
  EXPECT_EQ(prefs.GetStringArray("absent", "n", 2), (std::vector<std::string>{"n", "n"}));
  EXPECT_FALSE(h.store().has("absent"));

  // The count serves absent keys only. Three stored pieces stay three although ten were asked for.
  h.store().set_text("short", "1|2|3");
  EXPECT_EQ(prefs.GetIntArray("short", 0, 10), (std::vector<int32_t>{1, 2, 3}));
  h.store().set_text("two", "1|2");
  EXPECT_EQ(prefs.GetVector3("two"), eng::Vec3(0));
}

// "1.5|2" is good for floats alone, and 4294967296 is too large for 32 bits but still a float. An
// empty text counts as a failed read, unlike an absent key. The stored text survives the failure.
TEST_F(PrefsTest, APieceThatDoesNotConvertFailsTheWholeReadAndIsLogged) {
  struct Case {
    const char* stored;
    bool ints_ok, floats_ok, bools_ok;
  };
  const Case cases[] = {
      {"1|x|3", false, false, false},   {"", false, false, false},
      {"1||2", false, false, false},    {"1.5|2", false, true, false},
      {"True|no", false, false, false}, {"4294967296", false, true, false},
  };
  for (const Case& c : cases) {
    h.store().set_text("k", c.stored);
    EXPECT_EQ(prefs.GetIntArray("k").has_value(), c.ints_ok) << c.stored;
    EXPECT_EQ(prefs.GetFloatArray("k").has_value(), c.floats_ok) << c.stored;
    EXPECT_EQ(prefs.GetBoolArray("k").has_value(), c.bools_ok) << c.stored;
    EXPECT_EQ(h.store().get_text("k"), c.stored);
  }
  h.store().set_int("k", 3);  // a number where a text belongs
  // The default and count do not step in here, because the key exists.
  EXPECT_FALSE(prefs.GetIntArray("k", 0, 10).has_value());
  EXPECT_TRUE(h.world().log().contains("stored array k", eng::LogLevel::warn));
}

TEST(GlobalValueTest, GatesStoreTheirDefaultOnFirstReadAndCoinDoesNot) {
  eng::Harness h;
  GlobalValue g(h.world());
  EXPECT_EQ(g.VideoAppear(), 0);
  EXPECT_EQ(g.UITpyeAppear(), 1);
  EXPECT_EQ(g.CommentAppear(), 0);
  EXPECT_EQ(g.Coin(), 0);
  EXPECT_FALSE(g.AllSoundPlay());
  // The fallback of -1 tells a stored 0 from a key that is absent.
  EXPECT_EQ(h.store().get_int(keys::videoAppear, -1), 0);
  EXPECT_EQ(h.store().get_int(keys::uiTpyeAppear, -1), 1);
  EXPECT_EQ(h.store().get_int(keys::commentAppear, -1), 0);
  EXPECT_FALSE(h.store().has(keys::Coin));
  EXPECT_FALSE(h.store().has(keys::allSoundPlay));
  g.set_AllSoundPlay(true);
  EXPECT_EQ(h.store().get_int(keys::allSoundPlay), 1);
}

// Unlike GetIntArray, this load recovers piece by piece: with "x" as the third piece, element 2
// becomes 0 and element 6 is still 1.
TEST(GlobalValueTest, RecordArrayIsAlwaysTenElementsWhateverTheSaveHolds) {
  struct Case {
    const char* stored;  // null: absent
    int32_t element6;
  };
  const Case cases[] = {
      {nullptr, 0},
      {"0|0|0|0|0|0|1|0|0|0", 1},
      {"0|0|0", 0},                    // short: padded
      {"0|0|0|0|0|0|1|0|0|0|5|5", 1},  // long: the rest ignored
      {"0|0|x|0|0|0|1|0|0|0", 1},      // one bad piece costs only itself
      {"garbage", 0},
  };
  for (const Case& c : cases) {
    eng::Harness h;
    if (c.stored) h.store().set_text(keys::TheRecordNumber, c.stored);
    GlobalValue g(h.world());
    g.TheRecordNumber()[2] = 9;  // stale memory must not survive a load
    g.LoadTheRecordNumber();
    EXPECT_EQ(g.TheRecordNumber()[6], c.element6) << (c.stored ? c.stored : "(absent)");
    EXPECT_EQ(g.TheRecordNumber()[2], 0);
    if (c.stored) {
      // Loading does not repair the save: short, long or garbled text stays as it was, and an
      // absent key stays absent.
      EXPECT_EQ(h.store().get_text(keys::TheRecordNumber), c.stored);
    } else {
      EXPECT_FALSE(h.store().has(keys::TheRecordNumber));
    }
  }
}

TEST(LotteryTimeTest, EmptyStoresYesterdayAndTextsRoundTrip) {
  eng::Harness h;
  GlobalValue g(h.world());
  // A fixed clock just after midnight on 1 March makes "yesterday" cross a month's end; 2027 is no
  // leap year, hence 28 February.
  h.world().state<GlobalValueState>().now = [] { return LocalDateTime{2027, 3, 1, 0, 30, 5}; };
  g.ReadLastChoujiangTime();
  EXPECT_EQ(g.LastChoujiangTime(), (LocalDateTime{2027, 2, 28, 0, 30, 5}));
  EXPECT_EQ(h.store().get_text(keys::LastChoujiangTime), "2027-02-28T00:30:05");

  struct Case {
    const char* stored;
    std::optional<LocalDateTime> read;  // nullopt: the field keeps its value
  };
  const Case cases[] = {
      {"2024-02-29T23:59:59", LocalDateTime{2024, 2, 29, 23, 59, 59}},
      {"2024-02-29 01:02:03", LocalDateTime{2024, 2, 29, 1, 2, 3}},
      {"12/23/2026 4:48:39 PM", LocalDateTime{2026, 12, 23, 16, 48, 39}},
      {"12/23/2026 12:00:00 AM", LocalDateTime{2026, 12, 23, 0, 0, 0}},
      {"1/2/2026 13:05:00", LocalDateTime{2026, 1, 2, 13, 5, 0}},
      {"2023-02-29T00:00:00", std::nullopt},
      {"2026-12-23T24:00:00", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-12-23T04:48:39Z", std::nullopt},
  };
  const LocalDateTime kept{2000, 1, 1, 0, 0, 0};
  for (const Case& c : cases) {
    // Set before the read, so a refused text shows as an unchanged field.
    g.LastAutoOpenChoujiangTime() = kept;
    h.store().set_text(keys::LastAutoOpenChoujiangTime, c.stored);
    g.ReadLastAutoOpenChoujiangTime();
    EXPECT_EQ(g.LastAutoOpenChoujiangTime(), c.read.value_or(kept)) << c.stored;
    if (!c.read) continue;
    g.RefreshLastAutoOpenChoujiangTime();
    // Overwrites the field between writing and reading, so the value compared below can only come
    // from the store.
    g.LastAutoOpenChoujiangTime() = kept;
    g.ReadLastAutoOpenChoujiangTime();
    EXPECT_EQ(g.LastAutoOpenChoujiangTime(), *c.read) << "written back from " << c.stored;
  }
}

}  // namespace
}  // namespace hub
