/*
 * Checks the name lists, the random draws and every kind of tag, by running a small world frame by
 * frame. `TagRig` supplies the camera, canvas and target; a test fills the name list or the store
 * before the first frame, runs frames or seconds, then compares the tag's text and position with
 * what the target received. A list with one entry makes a draw certain, and times just before and
 * after a wait pin down when a routine acts.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/core/camera.h"
#include "engine/input/input.h"
#include "engine/physics3d/physics3d.h"
#include "engine/store/store.h"
#include "engine/testing/harness.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/hub/name_tags.h"
#include "games/hub/names.h"

namespace hub {
namespace {

TEST(Names, ListsKeepTheirLengthsAndOddEntriesByteForByte) {
  ASSERT_EQ(nickname_list().size(), 187u);
  ASSERT_EQ(spaced_name_list().size(), 77u);
  EXPECT_EQ(nickname_list()[0], "不想长大");
  // The picked entries hold what an edit could silently normalise: a full-width comma here, a
  // backquote and symbols at 44, a double space at 35 of the spaced list. 186 and 76 are the last
  // indices of 187 and 77 entries.
  EXPECT_EQ(nickname_list()[41], "你，是我的人");
  EXPECT_EQ(nickname_list()[44], "東方可爱`≧-≦");
  EXPECT_EQ(nickname_list()[186], "标准衰哥");
  EXPECT_EQ(spaced_name_list()[35], "迪 迦 奥  特曼");
  EXPECT_EQ(spaced_name_list()[39], "大 话 西 游");
  EXPECT_EQ(spaced_name_list()[76], "阳 光 正 好 只 欠 拥 抱");
}

TEST(Names, DrawsReachEveryEntryAndATrailingLineFeedIsAName) {
  eng::Harness h;
  std::set<std::string> nicknames;
  // With even draws, the chance of missing a given one of 187 names 5000 times is about 2 in a
  // million million, so a missing name points to the range of the draw.
  for (int i = 0; i < 5000; ++i) {
    store_random_nickname(h.world(), keys::FSName);
    nicknames.insert(h.store().get_text(keys::FSName));
  }
  EXPECT_EQ(nicknames.size(), 187u);  // the first and the last included

  // Splitting at line feeds gives three names, the last one empty, because nothing follows the
  // final break.
  h.world().state<TextResources>().texts[std::string(OurListOfNames)] = "甲\n乙\n";
  std::set<std::string> bots;
  for (int i = 0; i < 200; ++i) bots.insert(draw_bot_name(h.world()));
  EXPECT_EQ(bots, (std::set<std::string>{"甲", "乙", ""}));
}

// A camera at the origin looking along +z, a canvas the size of the screen,
// and a player object 10 units ahead.
struct TagRig {
  TagRig() {
    w().create("Main Camera").add<eng::Camera>();
    canvas = &w().create("Canvas");
    canvas->add<eng::Canvas>(eng::Canvas::Def{.reference = {1280, 720}});
    target = &w().create("Player");
    target->set_position({0, 0, 10});
  }
  eng::World& w() { return h.world(); }
  // `target` is read when this is called, so a test that wants another target, or none, must set
  // it beforehand.
  template <class Tag, class... Extra>
  eng::Node& tag(const char* name, eng::Vec3 offset = eng::Vec3(0)) {
    eng::Node& n = w().create(name, canvas);
    n.add<eng::RectLayout>(eng::RectLayout::Def{.size = {160, 40}});
    n.add<eng::Text>();
    n.add<Tag>(NameTagBase::Def{.TrackObject = target, .Offset = offset});
    (n.add<Extra>(), ...);
    return n;
  }
  eng::Vec2 centre(eng::Node& tag) { return tag.get<eng::RectLayout>()->screen_rect().centre(); }
  std::string text(eng::Node& tag) { return tag.get<eng::Text>()->text(); }
  eng::Harness h;
  eng::Node* canvas;
  eng::Node* target;
};

TEST(NameTags, ToyTagFollowsGoesOffScreenWhenInactiveAndFreezesWhenGone) {
  TagRig r;
  r.target->add<NamePosition>();
  r.w().state<TextResources>().texts[std::string(OurListOfNames)] = "小明";
  eng::Node& tag = r.tag<TrackSceneObject>("BotTag", {0, 0, 0});
  r.h.run_frames(3);
  EXPECT_EQ(r.text(tag), "小明");
  EXPECT_EQ(r.target->get<NamePosition>()->name, "小明");
  // The target lies straight ahead of the camera, so it projects to the middle of 1280 by 720.
  EXPECT_NEAR(r.centre(tag).x, 640, 0.5f);
  EXPECT_NEAR(r.centre(tag).y, 360, 0.5f);

  eng::Vec2 before = r.centre(tag);
  r.target->set_position({2, 0, 10});
  r.h.run_frames(2);
  EXPECT_GT(r.centre(tag).x, before.x + 50);

  r.target->set_active(false);
  r.h.run_frames(2);
  // The waiting point (10000, 0, 0) has the same z as the camera, so it does not project and the
  // tag goes to the fallback pixels at -100000.
  EXPECT_FALSE((eng::Rect{0, 0, 1280, 720}.contains(r.centre(tag))));
  r.target->set_active(true);
  r.h.run_frames(2);
  EXPECT_LT(r.centre(tag).x, 1280);

  eng::Vec2 last = r.centre(tag);
  r.target->destroy();
  r.h.run_frames(2);
  // Exact equality is right here: without a target the tag returns before touching its rect.
  EXPECT_EQ(r.centre(tag), last);
  EXPECT_EQ(r.text(tag), "小明");
}

TEST(NameTags, ThePlayersOwnTagShowsTheStoredName) {
  TagRig r;
  r.target->add<GWBNamePosition>();
  // Must be stored before the first frame, because this kind of tag reads the store once, at its
  // start.
  r.h.store().set_text(keys::GWBName, "阿飞");
  eng::Node& tag = r.tag<GWBTrackSceneObject>("OurPlayerName");
  r.h.frame();
  EXPECT_EQ(r.text(tag), "阿飞");
  EXPECT_EQ(r.target->get<GWBNamePosition>()->name, "阿飞");
}

TEST(NameTags, SnowballAndKnockoutTagsNameTheirTargetAndEmptyWhenItIsGone) {
  {
    TagRig r;
    r.w().state<TextResources>().texts[std::string(OurListOfNames)] = "雪人";
    eng::Node& tag = r.tag<KTrackSceneObject, KGenerateNameForTopBoth>("BotTag");
    r.h.run_frames(2);
    EXPECT_EQ(r.text(tag), "雪人");
    EXPECT_EQ(r.target->name(), "雪人");
    // The tag itself stops when its target is gone; it is the `BotNameText` beside it that clears
    // the text.
    r.target->destroy();
    r.h.run_frames(2);
    EXPECT_EQ(r.text(tag), "");
  }
  {
    TagRig r;
    r.target->add<FSNamePostion>();
    eng::Node& tag = r.tag<FSTrackSceneObject, GenerateNameForTopBoth>("BotTag");
    r.h.run_frames(2);
    auto& spaced = *tag.get<GenerateNameForTopBoth>();
    EXPECT_EQ(spaced.nameGroup.size(), 77u);
    EXPECT_EQ(r.target->get<FSNamePostion>()->name, r.text(tag));
    // The draw is random, so this holds only while every entry of the spaced list contains a
    // space.
    EXPECT_NE(r.text(tag).find(' '), std::string::npos);
    r.target->destroy();
    r.h.run_frames(2);
    EXPECT_EQ(r.text(tag), "");
  }
  {
    TagRig r;  // the player's tag shows the stored name, or its default
    eng::Node& tag = r.tag<KTrackSceneObject, PlayerNameTexting>("OurPlayerName");
    r.h.frame();
    EXPECT_EQ(r.text(tag), "帅帅的我");
    // Changed while the tag is running, to show that the next frame picks it up and passes it on
    // to the target's name.
    r.h.store().set_text(keys::SixName, "阿雪");
    r.h.frame();
    EXPECT_EQ(r.text(tag), "阿雪");
    EXPECT_EQ(r.target->name(), "阿雪");
  }
}

TEST(NameTags, KnockoutHolderRidesOnTopOfItsArrowBox) {
  TagRig r;
  if (!r.w().find_system<eng::Physics3D>()) eng::Physics3D::install(r.w());
  eng::Node& actor = r.w().create("Actor");
  eng::Node& arrow = actor.add_child("OnActorArrow");
  arrow.set_position({0, 1, 0});
  arrow.add<eng::Collider>(eng::Collider::Def{.size = {1, 3, 1}});
  eng::Node& holder = actor.add_child("Name");
  holder.set_position({4, 0, 5});
  holder.add<FSNamePostion>();
  r.h.frame();
  // The unrotated box is 3 high, and that height becomes the holder's y, although the arrow stands
  // at y = 1. The holder's x and z stay as they were.
  EXPECT_EQ(holder.position(), eng::Vec3(4, 3, 5));
}

TEST(NameTags, ThrowTagsNameTheirBotAfterASecondAndGoWithTheBot) {
  TagRig r;
  eng::Node& bot_root = r.w().create("Bot");
  eng::Node& handler = bot_root.add_child("NameHandler");
  handler.add<GetThisName>();
  // The target must be a child here, since the tag goes by its target's parent. That parent has no
  // "Player" tag, so the target is treated as a bot.
  r.target = &handler;
  r.w().state<TextResources>().texts[std::string(OurListOfNames)] = "外星人";
  eng::Node& tag = r.tag<PDTrackSceneObject, GenerateName>("BotTag");
  // 0.9 s falls short of the 1 s wait, and the further 0.2 s passes it.
  r.h.run_for(0.9);
  EXPECT_EQ(handler.get<GetThisName>()->ThisName, "aaaaaaaaaa");
  r.h.run_for(0.2);
  EXPECT_EQ(handler.get<GetThisName>()->ThisName, "外星人");

  // A plain reference would dangle once the tag is destroyed; the `Ref` can still be tested.
  eng::Ref<eng::Node> tag_ref = &tag;
  bot_root.set_active(false);
  r.h.frame();
  EXPECT_FALSE(tag_ref);
}

TEST(NameTags, ThrowPlayerTagFollowsTheLastHandlerFoundAfterHalfASecond) {
  TagRig r;
  // As in a scene where the player appears late, the tag starts with no target and must find one
  // by itself.
  r.target = nullptr;
  eng::Node& tag = r.tag<PDTrackSceneObject, OurPlayerName>("OurPlayerName");
  eng::Node& first = r.w().create("Handler");
  first.set_tag("OurPlayerNameHandler");
  eng::Node& last = r.w().create("Handler");
  last.set_tag("OurPlayerNameHandler");
  last.set_position({0, 0, 10});
  // 0.4 s and then 0.6 s in total lie on either side of the 0.5 s wait.
  r.h.run_for(0.4);
  EXPECT_FALSE(tag.get<PDTrackSceneObject>()->TrackObject);
  r.h.run_for(0.2);
  EXPECT_EQ(tag.get<PDTrackSceneObject>()->TrackObject.get(), &last);
  // Nothing is stored under `PDName`, so the fallback shows; a stored name is displayed whether or
  // not the tag follows anything.
  EXPECT_EQ(r.text(tag), "外星狗");
}

}  // namespace
}  // namespace hub
