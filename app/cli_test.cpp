// The program from the outside: flags, errors and exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "engine/store/store.h"

namespace {

// A fresh folder that is gone again when the test is done with it.
struct ScratchDir {
  // Stays empty when mkdtemp fails, and the destructor then has nothing to remove.
  std::filesystem::path path;
  ScratchDir() {
    std::string pattern = testing::TempDir() + "arcade7-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so the pattern is the name of a real folder only
    // once the call has succeeded.
    if (mkdtemp(pattern.data())) path = pattern;
    EXPECT_FALSE(path.empty()) << "cannot make a folder under " << testing::TempDir();
  }
  ~ScratchDir() {
    // The overload with an error code does not throw when a file cannot be removed; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  // Only builds the name and creates nothing, which suits files the program itself is to write.
  std::string file(const std::string& name) const { return (path / name).string(); }
  std::string write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before a program is started on it.
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }
};

// How a run ended: its exit code, or -1 if there is none to report, and what it printed on stdout
// and stderr together.
struct Result {
  int code;
  std::string out;
};

// A file that cannot be opened reads as an empty text, so a missing dump shows up as a failed
// search or comparison in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program on `data_dir` for saved values and settings, with the
// home folders pointed there too, so no run can touch the real ones. A run
// that does not end by itself is stopped (exit code 124).
Result run_in(const std::string& data_dir, const std::string& args) {
  // The shell splits args at spaces, and '' in them reaches the program as an empty argument. The
  // --data-dir given here comes before args, so one in args replaces it, as the parser keeps the
  // last. The timeout asks the program to stop after 20 seconds and kills it 5 seconds later if it
  // is still there.
  std::string cmd = "timeout -k 5 20 env XDG_DATA_HOME=" + data_dir +
                    " XDG_CONFIG_HOME=" + data_dir + " " + ARCADE7_BINARY + " --data-dir " +
                    data_dir + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 512> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // The loop above reads to the end of the output first; a program facing a full pipe that nobody
  // reads would never finish. pclose then waits for it and returns its wait status.
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

/// A run on a fresh folder of saved values of its own.
Result run(const std::string& args) {
  // The folder goes away when this function returns, so a test that wants to look at a dump or
  // recording has to place it in a folder of its own.
  ScratchDir data;
  return run_in(data.path.string(), args);
}

TEST(Cli, BadFlagsAndUnknownScenesFailWithAClearMessage) {
  // The last row gets through the flag parser and fails only when the scene is looked up; the
  // others are refused while parsing. "--frames" stands at the end of the command line, so no
  // argument is left for its value.
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"--frobnicate", "unknown flag '--frobnicate'"},
      {"--frames", "--frames needs a value"},
      {"--frames ten", "--frames takes a whole number"},
      {"--seed -3", "--seed takes a whole number"},
      {"--set novalue", "--set takes KEY=VALUE"},
      {"--headless --scene NoSuchScene --frames 1", "unknown scene 'NoSuchScene'"},
  };
  for (auto& c : cases) {
    Result r = run(c.args);
    EXPECT_NE(r.code, 0) << c.args;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << " printed: " << r.out;
  }
}

TEST(Cli, ASecondProgramOnTheSameSavedValuesIsRefused) {
  ScratchDir data;
  const std::string dir = data.path.string();
  ASSERT_FALSE(dir.empty());
  // This --data-dir comes after the fresh one that run() passes and overrides it, so both runs
  // below use the folder of this test.
  const std::string args = "--headless --frames 1 --data-dir " + dir;
  eng::Log log;
  log.silence();
  {
    // The test itself plays the first program: the store is held open until the end of this block.
    // The same command must then succeed, which shows that the refusal lasts only as long as the
    // holder.
    eng::Store running = eng::Store::open(dir + "/" + eng::store_file_name, log);
    Result r = run(args);
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.out.find("in use by another running program"), std::string::npos) << r.out;
  }
  Result r = run(args);
  EXPECT_EQ(r.code, 0) << r.out;
}

TEST(Cli, HeadlessRunsAndBenchReportsFrameCosts) {
  Result r = run("--headless --frames 5 --seed 3");
  EXPECT_EQ(r.code, 0) << r.out;
  Result b = run("--bench --frames 50 --seed 3");
  EXPECT_EQ(b.code, 0) << b.out;
  // The count repeats the --frames value, and the two spaces are part of the expected format.
  EXPECT_NE(b.out.find("frames 50  median"), std::string::npos) << b.out;
  EXPECT_NE(b.out.find("p99"), std::string::npos) << b.out;
  Result h = run("--help");
  EXPECT_EQ(h.code, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
}

}  // namespace

namespace {

// Scripts and recordings alike: whatever the input, the program ends with
// the line at fault and an exit code (2: it does not read, 1: it failed
// while playing), never with an abort, and never as a success.
TEST(Cli, ScriptsFailWithTheLineOfTheMalformedLineMissingNodeOrUnmetExpectation) {
  // Comments and empty lines count in the reported line number, as the rows starting with a
  // comment or a line break show. The float rows lie on both sides of the type: 3.5e38 is just
  // above its largest value of about 3.4e38, and 1e-300 is far below its smallest. Frame
  // 9223372036854775807 is the largest signed 64-bit number, so it fits an integer and is refused
  // for its size as a frame.
  struct Case {
    const char* script;
    int code;
    const char* says;
  } cases[] = {
      {"# fine so far\nat 1s wiggle\n", 2, "bad.script:2: unknown command 'wiggle'"},
      {"at 0.5s tap Canvas/NoSuchButton\n", 1,
       "bad.script:1: no active node at 'Canvas/NoSuchButton'"},
      {"\nat 1s expect scene Elsewhere\n", 1, "bad.script:2: expected scene 'Elsewhere', found"},
      {"at 1s load Nowhere\n", 1, "bad.script:1: no scene named 'Nowhere'"},
      {"expect host gameExit\n", 1, "bad.script:1: the host was never asked gameExit"},
      {"set Speed float 1e300\n", 2, "bad.script:1: '1e300' is beyond the range of a float"},
      {"set Speed float 3.5e38\n", 2, "bad.script:1: '3.5e38' is beyond the range of a float"},
      {"set Speed float 1e-300\n", 2, "bad.script:1: '1e-300' is too close to 0 for a float"},
      {"at frame 9223372036854775807 expect scene Nowhere\n", 2,
       "bad.script:1: frame 9223372036854775807 lies beyond the longest run"},
      {"at 1e18s expect scene Nowhere\n", 2, "bad.script:1: '1e18s' lies beyond the longest run"},
      {"step 1e-300\nat 1s expect scene Nowhere\n", 2, "bad.script:1: expected: step SECONDS"},
  };
  ScratchDir dir;
  for (auto& c : cases) {
    SCOPED_TRACE(c.script);
    // Every case overwrites the same file, so all expected messages can start with bad.script.
    std::string path = dir.write("bad.script", c.script);
    // Both flags must give the same code and message for the same text, since a recording is read
    // as a script too.
    for (const char* how : {"--script", "--replay"}) {
      Result r = run(std::string("--headless ") + how + " " + path);
      EXPECT_EQ(r.code, c.code) << how << ": " << r.out;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << how << " printed: " << r.out;
    }
  }
}

TEST(Cli, SetLinesTakeEffectBeforeTheFirstFrameAndTheDumpShowsTypes) {
  ScratchDir dir;
  std::string script = dir.write("set.script",
                                 "set Coin int 99\nset Speed float 2.5\nset GWBName text 小可爱\n"
                                 "at frame 0 expect stored Coin 99\n");
  // Kept in the test's own folder, because the data folder of the run is already deleted when
  // run() returns.
  std::string dump = dir.file("set-dump.json");
  Result r = run("--headless --script " + script + " --dump-state " + dump);
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("1 expectations met"), std::string::npos) << r.out;
  std::string json = read_file(dump);
  // Each part is searched for on its own, so this shows that keys, types and values appear, not
  // which value belongs to which key. The value 2.5 is exact in binary and prints without rounding
  // digits.
  for (const char* part : {R"("key": "Coin",)", R"("type": "int",)", R"("value": 99)",
                           R"("type": "float",)", R"("value": 2.5)", R"("value": "小可爱")"})
    EXPECT_NE(json.find(part), std::string::npos) << part << " missing in " << json;
}

}  // namespace

namespace {

// A player's way through the hub: a rewarded video watched on the desktop
// host's overlay (reason 9 adds bots to the knockout arena) and the sound
// switch, which is stored.
constexpr const char* hub_script = R"(seed 11
at 3.5s expect scene GameStart1
at 3.6s expect text Canvas/CoinPanel/CoinText "100"
at 4s tap Canvas/VideoReward
at 4.2s expect host show_Inter_Video_Ad 9
at 8s expect stored NumberTime 4
at 8.5s tap Canvas/SoundBtn
at 9s expect stored allSoundPlay 1   # the switch is off and remembered
)";

TEST(Cli, AScriptPlaysTheHubAndItsRecordingReplaysToTheSameStateTwice) {
  ScratchDir dir;
  std::string script = dir.write("hub.script", hub_script);
  std::string rec = dir.file("hub.rec");
  // The first dump is from the scripted run, the other two from two replays of its recording.
  std::string d0 = dir.file("hub0.json"), d1 = dir.file("hub1.json"), d2 = dir.file("hub2.json");
  Result r = run("--headless --script " + script + " --record " + rec + " --dump-state " + d0);
  // The rest of the test reads the files of this run, so it stops here if the run failed.
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("5 expectations met"), std::string::npos) << r.out;
  std::string recording = read_file(rec);
  // The script's taps are recorded as pointer input, and its expectations are carried over into
  // the recording, which is what lets a replay check itself.
  EXPECT_NE(recording.find("pointer press 0"), std::string::npos) << recording;
  EXPECT_NE(recording.find("expect stored NumberTime 4"), std::string::npos) << recording;
  // A replay that drifts is caught by the recording's own expectations.
  std::string tampered = recording;
  // 26 is the length of the text searched for, so exactly that expectation is swapped for one that
  // asks for 5 where the game stores 4.
  tampered.replace(tampered.find("expect stored NumberTime 4"), 26, "expect stored NumberTime 5");
  Result t = run("--headless --replay " + dir.write("tampered.rec", tampered));
  EXPECT_EQ(t.code, 1) << t.out;
  EXPECT_NE(t.out.find("expected stored NumberTime = 5, found 4"), std::string::npos) << t.out;

  Result a = run("--headless --replay " + rec + " --dump-state " + d1);
  Result b = run("--headless --replay " + rec + " --dump-state " + d2);
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  std::string j0 = read_file(d0), j1 = read_file(d1), j2 = read_file(d2);
  // Two missing dumps would both read as empty and count as equal below.
  EXPECT_FALSE(j1.empty());
  // Compared inside EXPECT_TRUE, so a mismatch prints this message and not two whole dumps.
  EXPECT_TRUE(j1 == j2) << "two replays reach the same state";
  EXPECT_TRUE(j0 == j1) << "the replay reaches the recorded run's state";
  for (const char* part : {R"("method": "show_Inter_Video_Ad")", R"("args": [)", R"("9")",
                           R"("key": "NumberTime")", R"("path": "Canvas/CoinPanel/CoinText")"})
    EXPECT_NE(j1.find(part), std::string::npos) << part;
}

}  // namespace

namespace {

// An unreadable file gives an empty text; the README test then stops because it finds no blocks.
std::string source_file(const std::string& name) {
  std::ifstream in(std::string(ARCADE7_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The blocks of a Markdown text fenced as ```script, without the indent
// of their fence.
std::vector<std::string> script_blocks(const std::string& markdown) {
  // Walks the text line by line with one flag for being inside a block. With a fence indented by
  // 2, the line "    at 1s" goes into the block as "  at 1s".
  std::vector<std::string> blocks;
  std::istringstream lines(markdown);
  std::string line, block;
  size_t indent = 0;
  bool inside = false;
  while (std::getline(lines, line)) {
    size_t start = line.find_first_not_of(' ');
    // A view into line, valid until the next getline. A line of spaces only has no first character
    // and counts as empty.
    std::string_view bare = start == std::string::npos ? "" : std::string_view(line).substr(start);
    // The rest of the line must be exactly the fence, so a block with another language, or with
    // text after the word, is passed over.
    if (!inside && bare == "```script") {
      inside = true;
      indent = start;
      block.clear();
    } else if (inside && bare == "```") {
      inside = false;
      blocks.push_back(block);
    } else if (inside) {
      // A line no longer than the indent becomes an empty line instead of being dropped, so line
      // numbers in error messages still match the block.
      block += (line.size() > indent ? line.substr(indent) : "") + "\n";
    }
  }
  // A block whose closing fence never comes is not in the list.
  return blocks;
}

TEST(Cli, EveryScriptExampleOfTheReadmePlaysThroughToItsSummary) {
  auto blocks = script_blocks(source_file("README.md"));
  // Without this an empty list would skip the loop and the test would pass having played nothing.
  ASSERT_FALSE(blocks.empty()) << "the README shows no ```script block";
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i]);
    ScratchDir dir;
    std::string path = dir.write("readme-" + std::to_string(i) + ".script", blocks[i]);
    Result r = run("--headless --script " + path);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("expectations met"), std::string::npos) << r.out;
  }
}

}  // namespace

namespace {

TEST(Cli, EveryExampleScriptPlaysThroughToItsSummary) {
  std::vector<std::filesystem::path> scripts;
  for (auto& entry :
       std::filesystem::directory_iterator(std::string(ARCADE7_SOURCE_DIR) + "/examples/scripts"))
    if (entry.path().extension() == ".script") scripts.push_back(entry.path());
  // A directory is listed in no particular order; sorting makes the runs follow the same order
  // everywhere.
  std::sort(scripts.begin(), scripts.end());
  ASSERT_GE(scripts.size(), 3u) << "the hub, slap duel and toy arena examples are missing";
  for (auto& path : scripts) {
    SCOPED_TRACE(path.string());
    // Without its own seed a script plays a different game every run.
    std::ifstream text(path);
    std::string line;
    // Set once a line begins with "seed "; searching backwards from position 0 can only match at
    // the very start, so a seed named in a comment does not count.
    bool seeded = false;
    while (std::getline(text, line)) seeded = seeded || line.rfind("seed ", 0) == 0;
    EXPECT_TRUE(seeded) << "an example names its seed";
    Result r = run("--headless --script " + path.string());
    EXPECT_EQ(r.code, 0) << r.out;
    // The summary names the script by the path given on the command line.
    EXPECT_NE(r.out.find("script " + path.string() + ": "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" expectations met"), std::string::npos) << r.out;
  }
}

}  // namespace

namespace {

// The layout question, the video offer and the rating gate go unanswered:
// the hub still opens, with no video button and game 5 open.
TEST(Cli, WithASilentHostTheHubOpensOnItsDefaults) {
  ScratchDir dir;
  std::string script = dir.write("silent.script",
                                 "at 3.5s expect scene GameStart1\n"
                                 "at 3.5s expect active Canvas/VideoReward false\n"
                                 "at 3.5s expect active Canvas/Games/Game5/Game5Lock false\n"
                                 "expect host get_UI_Type\n"
                                 "expect stored videoAppear 0\n");
  // All five expectations of the script must be met, so the count in the summary is 5.
  Result silent = run("--headless --set host.silent=1 --script " + script);
  EXPECT_EQ(silent.code, 0) << silent.out;
  EXPECT_NE(silent.out.find("5 expectations met"), std::string::npos) << silent.out;
  Result answered = run("--headless --script " + script);
  EXPECT_NE(answered.code, 0) << "an answering host offers videos: " << answered.out;
  EXPECT_NE(answered.out.find("silent.script:2: expected Canvas/VideoReward to be inactive"),
            std::string::npos)
      << answered.out;
}

}  // namespace

namespace {

TEST(Cli, FoldersEmptyNamesAndFullDisksAreErrorsWithAMessage) {
  ScratchDir dir;
  // Code 2 stands for input refused before play, 1 for output that could not be written. On Linux
  // /dev/full opens normally and fails each write as if the disk were full, so those rows test the
  // writing and not the opening.
  struct Case {
    std::string args;
    int code;
    const char* says;
  } cases[] = {
      {"--headless --script " + dir.path.string(), 2, "is a folder, not a script"},
      {"--headless --replay " + dir.path.string(), 2, "is a folder, not a script"},
      {"--headless --frames 1 --data-dir ''", 2, "--data-dir needs a folder"},
      {"--headless --script ''", 2, "--script needs a file"},
      {"--headless --frames 30 --record /dev/full", 1, "cannot write the recording /dev/full"},
      {"--headless --frames 3 --dump-state /dev/full", 1, "cannot write /dev/full"},
  };
  for (const Case& c : cases) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << " printed: " << r.out;
  }
}

TEST(Cli, ASettingsFileBeyondRangeOrOverAMegabyteIsReportedAndTheDefaultsUsed) {
  // 1e400 is beyond a double, whose largest value is about 1.8e308. In the other row the padding
  // alone is 1 MB, so the text around it takes the file over the limit. Both files also ask for
  // layout 2, so ending in the scene of layout 1 shows that the whole file was set aside.
  struct Case {
    std::string json;
    const char* says;
  } cases[] = {
      {"{\n  \"host.ui_type\": 2,\n  \"host.video_seconds\": 1e400\n}\n",
       "settings.json: line 3: the number 1e400 is out of range"},
      {"{\"host.ui_type\": 2, \"pad\": \"" + std::string(1 << 20, ' ') + "\"}",
       "is larger than 1 MB"},
  };
  for (const Case& c : cases) {
    ScratchDir data;
    // Has to be in the data folder before the program starts, hence run_in on a prepared folder
    // and not run().
    data.write("settings.json", c.json);
    Result r =
        run_in(data.path.string(), "--headless --frames 200 --dump-state " + data.file("end.json"));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out.substr(0, 2000);
    EXPECT_NE(read_file(data.file("end.json")).find(R"("scene": "GameStart1")"), std::string::npos)
        << "the defaults answer hub layout 1";
  }
}

TEST(Cli, ATextThatIsNotUtf8IsStoredAsSentAndEscapedInTheDump) {
  ScratchDir dir;
  // The literal is split because a hex escape takes in every hex digit after it, and the letter b
  // is one. The last two bytes begin a three-byte character that never ends.
  const std::string odd =
      "a\xff\xfe"
      "b\xe4\xbd";  // stray bytes and a cut-off character
  std::string script = dir.write(
      "odd.script", "set Nick text \"" + odd + "\"\nexpect stored Nick \"" + odd + "\"\n");
  std::string dump = dir.file("odd.json");
  Result r = run("--headless --script " + script + " --dump-state " + dump);
  EXPECT_EQ(r.code, 0) << r.out;
  // JSON escapes the backslash itself, so the file holds two of them before each x, and a reader
  // gets the text \xff back.
  EXPECT_NE(read_file(dump).find(R"("value": "a\\xff\\xfeb\\xe4\\xbd")"), std::string::npos)
      << read_file(dump).substr(0, 600);
}

}  // namespace
