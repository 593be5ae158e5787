#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/world.h"
#include "engine/host/desktop_host.h"

namespace eng {
namespace {

// Stands where the bridge stands and notes every answer with its frame.
struct Ear : Component {
  std::vector<std::string> heard;
  bool on_message(std::string_view m, std::string_view a) override {
    heard.push_back(std::string(m) + "=" + std::string(a) + "@" +
                    std::to_string(world().time().frame));
    return true;
  }
};

void frames(World& w, int n) {
  for (int i = 0; i < n; ++i) w.step(1 / 60.f);
}

TEST(ScriptedHost, AnswersAtOnceLateOrNeverAndRecordsCalls) {
  World w;
  auto& host = ScriptedHost::install(w);
  auto& ear = w.create("Main Camera").add<Ear>();
  host.on_call("get_UI_Type", {{"GetUIType", "2"}});
  host.on_call("show_Inter_Video_Ad", {{"GetVideoCallback", "true", 0.5}});
  host.on_call("show_Cm_Dialog", {});
  frames(w, 1);
  eng::host(w).call("get_UI_Type");
  eng::host(w).call("show_Inter_Video_Ad", 7);
  eng::host(w).call("show_Cm_Dialog", 2);
  frames(w, 40);
  ASSERT_EQ(ear.heard.size(), 2u);
  EXPECT_EQ(ear.heard[0], "GetUIType=2@2");
  EXPECT_EQ(ear.heard[1], "GetVideoCallback=true@31");
  EXPECT_EQ(host.count("show_Inter_Video_Ad"), 1);
  EXPECT_EQ(host.last_args("show_Inter_Video_Ad"), std::vector<std::string>{"7"});
  EXPECT_EQ(host.calls()[0].frame, 1u);
}

TEST(DesktopHost, AnswersFromItsSettings) {
  World w;
  Settings s = Settings::parse(R"({"host.ui_type": 2, "host.videos": 0, "host.video_seconds": 1})",
                               "test", w.log());
  DesktopHost::install(w, DesktopHostConfig::from(s));
  auto& ear = w.create("Main Camera").add<Ear>();
  frames(w, 1);
  for (const char* m : {"get_UI_Type", "get_Show_Video_Button", "get_Show_Cm_Button"})
    host(w).call(m);
  host(w).call("show_Inter_Video_Ad", 9);
  frames(w, 30);
  EXPECT_EQ(ear.heard.size(), 3u) << "the video answer waits for its length";
  frames(w, 40);
  EXPECT_EQ(ear.heard, (std::vector<std::string>{"GetUIType=2@2", "GetValueOfVideoCallback=0@2",
                                                 "GetValueOfCommentCallback=1@2",
                                                 "GetVideoCallback=true@61"}));
  host(w).call("gameExit");
  EXPECT_TRUE(w.quit_requested());
}

TEST(DesktopHost, WithoutAnOverlayASilentHostNeverAnswersAndAVideoOfNoSecondsAnswersAtOnce) {
  struct Case {
    const char* settings;
    std::vector<std::string> heard;
  } cases[] = {
      {R"({"host.video_seconds": 0})", {"GetUIType=1@2", "GetVideoCallback=true@2"}},
      {R"({"host.silent": 1})", {}},
      {R"({"host.silent": true, "host.video_seconds": 0})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    World w;
    DesktopHost::install(w, DesktopHostConfig::from(Settings::parse(c.settings, "test", w.log())));
    auto& ear = w.create("Main Camera").add<Ear>();
    frames(w, 1);
    host(w).call("get_UI_Type");
    host(w).call("show_Inter_Video_Ad", 9);
    host(w).call("gameExit");
    frames(w, 600);
    EXPECT_EQ(ear.heard, c.heard);
    EXPECT_EQ(w.quit_requested(), c.heard.size() > 0) << "a silent host does not close the app";
    EXPECT_EQ(host(w).calls().size(), 3u);
  }
}

TEST(Settings, MalformedFilesAndValuesFallBackToDefaultsWithTheirLine) {
  World w;
  w.log().silence();
  Settings bad = Settings::parse("{\n  \"host.ui_type\": 2,\n  oops\n}", "settings.json", w.log());
  EXPECT_EQ(bad.get_int("host.ui_type", 1), 1);
  EXPECT_TRUE(w.log().contains("settings.json: line 3", LogLevel::error));

  Settings odd = Settings::parse(R"({"host.ui_type": "two", "host.videos": true, "x": [1]})",
                                 "settings.json", w.log());
  EXPECT_EQ(odd.get_int("host.ui_type", 1), 1);
  EXPECT_TRUE(odd.get_bool("host.videos", false));
  EXPECT_FALSE(odd.has("x"));
  odd.set("host.ui_type", "2");  // a flag wins over the file
  EXPECT_EQ(odd.get_int("host.ui_type", 1), 2);
}

TEST(Settings, NumbersBeyondRangeAreRefusedWithTheirLineAndTheDefault) {
  struct Case {
    const char* json;
    const char* says;
  } cases[] = {
      {"{\n  \"host.ui_type\": 2,\n  \"host.video_seconds\": 1e400\n}",
       "settings.json: line 3: the number 1e400 is out of range"},
      {"{\"host.ui_type\": 2, \"host.video_seconds\": -1e999}",
       "settings.json: line 1: the number -1e999 is out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    World w;
    w.log().silence();
    Settings s = Settings::parse(c.json, "settings.json", w.log());
    EXPECT_EQ(s.get_int("host.ui_type", 1), 1) << "the file is refused as a whole";
    EXPECT_TRUE(w.log().contains(c.says, LogLevel::error));
  }
  // From a flag: a number that is not finite keeps the default.
  for (const char* v : {"1e400", "-1e400", "nan", "inf", "-inf"}) {
    World w;
    w.log().silence();
    Settings s = Settings::parse("{}", "flags", w.log());
    s.set("host.video_seconds", v);
    EXPECT_EQ(s.get_number("host.video_seconds", 3), 3) << v;
    EXPECT_EQ(DesktopHostConfig::from(s).video_seconds, 3) << v;
    EXPECT_TRUE(w.log().contains("is not a number", LogLevel::warn)) << v;
  }
}

TEST(Settings, AFileOverOneMegabyteIsRefusedWithAMessageAndTheDefaults) {
  auto dir =
      std::filesystem::temp_directory_path() / ("arcade7-settings-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Gone {
    std::filesystem::path dir;
    ~Gone() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } gone{dir};
  const auto file = dir / "settings.json";
  std::ofstream(file) << R"({"host.ui_type": 2, "pad": ")" << std::string(1 << 20, 'x') << "\"}";
  World w;
  w.log().silence();
  Settings s = Settings::load(file, w.log());
  EXPECT_EQ(s.get_int("host.ui_type", 1), 1);
  EXPECT_TRUE(w.log().contains("is larger than 1 MB", LogLevel::error));
  std::ofstream(file) << R"({"host.ui_type": 2})";
  EXPECT_EQ(Settings::load(file, w.log()).get_int("host.ui_type", 1), 2) << "a small one is read";
}

}  // namespace
}  // namespace eng
