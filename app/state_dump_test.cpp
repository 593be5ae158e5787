// The state dump as a check from outside reads it: what a component adds,
// the colours a scene dims things to, the states its animators are in.
#include "app/state_dump.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "engine/ui/build.h"
#include "games/slap/match_fixture.h"

namespace app {
namespace {

using nlohmann::json;

json entry(const json& dump, const std::string& path) {
  for (const json& n : dump["nodes"])
    if (n["path"] == path) return n;
  ADD_FAILURE() << "no node " << path << " in the dump";
  return json::object();
}

TEST(StateDump, ShowsTheComputersDifficultyDimmedPowerUpsAndAnimatorStates) {
  slap::test::Match m(true);
  slap::PlayerAI& brain = *m.p2().node().get<slap::PlayerAI>();
  const std::string computer = m.p2().node().path();
  for (int difficulty : {0, 2}) {
    brain.difficulty = difficulty;
    EXPECT_EQ(entry(json::parse(dump_state(m.w())), computer)["fields"]["difficulty"], difficulty);
  }
  EXPECT_FALSE(entry(json::parse(dump_state(m.w())), m.p1().node().path()).contains("fields"))
      << "the player's hand has no computer to show";

  // The computer's power-ups are dimmed, the player's are not.
  const std::string button = "/AnimationHolder/ButtonHolder";
  json dump = json::parse(dump_state(m.w()));
  json mine = entry(dump, "Canvas/" + slap::test::Match::power_up(1, 0) + button);
  json its = entry(dump, "Canvas/" + slap::test::Match::power_up(2, 2) + button);
  EXPECT_FLOAT_EQ(mine["color"][3].get<float>(), 1);
  EXPECT_LT(its["color"][3].get<float>(), 1);
  EXPECT_TRUE(entry(dump, "Canvas/ScoreHolderPlayer1/Player1Score").contains("text_color"));

  // The player's strike shows in the state of the hand's animator.
  const std::string hand = m.p1().node().parent()->path();  // the animator sits on its holder
  json before = entry(dump, hand);
  ASSERT_TRUE(before.contains("animator"));
  m.tap(1);
  m.h.frame();
  json after = entry(json::parse(dump_state(m.w())), hand);
  EXPECT_NE(after["animator"]["state"], before["animator"]["state"]);
  EXPECT_EQ(after["animator"]["state"], "PlayerAttack");
}

TEST(StateDump, TextsThatAreNotUtf8AreEscapedAndTheDumpStaysJson) {
  eng::Harness h;
  h.scenes().add("S", [](eng::World& w) {
    eng::Node& n = w.create("Odd\xc0");
    eng::ui::text(n, "\xff名\xe5", 20, {1, 1, 1, 1});
  });
  h.load("S");
  h.store().set_text("Nick\x80", "\xfe");
  json dump;
  ASSERT_NO_THROW(dump = json::parse(dump_state(h.world())));
  json node = entry(dump, "Odd\\xc0");
  EXPECT_EQ(node["text"], "\\xff名\\xe5");
  bool stored = false;
  for (const json& v : dump["stored"])
    if (v["key"] == "Nick\\x80") stored = v["value"] == "\\xfe";
  EXPECT_TRUE(stored) << dump["stored"];
  EXPECT_EQ(h.store().get_text("Nick\x80", ""), "\xfe") << "stored as sent";
}

}  // namespace
}  // namespace app
