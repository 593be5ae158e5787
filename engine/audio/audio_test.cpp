/*
 * Tests the sound system in two settings. Most tests use the null backend and step a world by
 * hand, so time is exact and the record of events can be compared as a whole sequence. The mixer
 * tests run SDL's dummy driver in real time, so they sleep and poll up to a deadline. Environment
 * variables choose the driver and are shared by the whole process, so a test that changes them
 * sets them back.
 */
#include "engine/audio/audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"

namespace eng {
namespace {

using Kind = AudioEvent::Kind;

// A world with the null backend, stepped at 60 frames a second.
class AudioTest : public ::testing::Test {
 protected:
  AudioTest() {
    w.log().silence();
    // The world owns the Audio; the raw pointer is good for as long as `w` lives.
    audio = &w.install(std::make_unique<Audio>(w.log(), Audio::Def{.use_mixer = false}));
  }

  void run(float seconds) {
    // Rounds to whole frames: 0.1 seconds is 6 steps, and less than half a frame is none. Tests
    // therefore leave a margin around the moment a clip ends.
    for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) w.step(1 / 60.f);
  }

  AudioSource& source(AudioSource::Def def, std::string name = "Source") {
    return w.create(std::move(name)).add<AudioSource>(std::move(def));
  }

  // The record as "kind clip" lines, for whole-sequence comparisons.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (auto& e : audio->record())
      out.push_back(std::string(to_string(e.kind)) + " " + e.voice.clip);
    return out;
  }

  World w;
  Audio* audio = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(AudioTest, ASourcePlaysItsClipOnceAndEndsWhenTheClipDoes) {
  const float length = audio->clip("coin")->seconds();
  AudioSource& s = source({.clip = "coin"});
  EXPECT_FALSE(s.is_playing()) << "nothing plays before it is asked to";
  s.play();
  EXPECT_TRUE(s.is_playing());
  // Stops 0.1 seconds short of the end; the 0.2 below then goes 0.1 past it. Both margins are far
  // wider than the rounding to frames.
  run(length - 0.1f);
  EXPECT_TRUE(s.is_playing());
  run(0.2f);
  EXPECT_FALSE(s.is_playing());
  EXPECT_EQ(events(), (Events{"play coin", "end coin"}));
  EXPECT_FALSE(audio->record().front().voice.loop);
  EXPECT_FLOAT_EQ(audio->record().front().voice.gain, 1.0f);
}

TEST_F(AudioTest, ALoopingSourcePlaysUntilStoppedAndPlayRestartsIt) {
  AudioSource& s = source({.clip = "click", .loop = true});
  s.play();
  run(1.0f);  // 25 times the clip's length
  EXPECT_TRUE(s.is_playing());
  // Restarting stops the old voice first, which is why the record shows a stop between the two
  // plays. A loop does not end by itself, so no end event appears.
  s.play();
  s.stop();
  EXPECT_FALSE(s.is_playing());
  run(0.1f);
  EXPECT_EQ(events(), (Events{"play click", "stop click", "play click", "stop click"}));
  EXPECT_TRUE(audio->record().front().voice.loop);
  EXPECT_TRUE(audio->voices().empty());
}

TEST_F(AudioTest, VolumesAndMutesCombineIntoWhatIsHeard) {
  struct Case {
    float volume;
    bool source_mute;
    float master;
    bool global_mute;
    float heard;
  } cases[] = {
      {1.0f, false, 1.0f, false, 1.0f},  {0.5f, false, 1.0f, false, 0.5f},
      {0.5f, false, 0.5f, false, 0.25f}, {1.0f, true, 1.0f, false, 0.0f},
      {1.0f, false, 1.0f, true, 0.0f},   {3.0f, false, 1.0f, false, 1.0f},
      {-1.0f, false, 1.0f, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.volume << " mute " << c.source_mute << " master "
                                      << c.master << " global mute " << c.global_mute);
    audio->set_master_volume(c.master);
    audio->set_muted(c.global_mute);
    AudioSource& s =
        source({.clip = "tune_hub", .volume = c.volume, .loop = true, .mute = c.source_mute});
    s.play();
    // The one-shot has the default scale of 1, so it must be heard at the same gain as the main
    // clip.
    s.play_one_shot("slap");
    auto voices = audio->voices();
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_FLOAT_EQ(voices[0].gain, c.heard);
    EXPECT_FLOAT_EQ(voices[1].gain, c.heard);
    s.node().destroy();
    // The node's voices must be gone before the next case, which expects exactly two again.
    run(1 / 60.f);
  }
}

TEST_F(AudioTest, GlobalMuteSilencesWhatPlaysAndWhatStartsUntilUnmuted) {
  AudioSource& music = source({.clip = "tune_slap", .volume = 0.8f, .loop = true});
  music.play();
  // Drops the first play event, which had gain 0.8. Every event from here on must show 0: the
  // volume change of the tune and the starts of the two new sounds.
  audio->clear_record();
  audio->set_muted(true);
  music.play_one_shot("coin");
  source({.clip = "whoosh"}, "Other").play();
  run(0.1f);
  ASSERT_FALSE(audio->record().empty());
  for (auto& e : audio->record())
    EXPECT_EQ(e.voice.gain, 0.0f) << to_string(e.kind) << " " << e.voice.clip;
  for (auto& v : audio->voices()) EXPECT_EQ(v.gain, 0.0f) << v.clip;
  EXPECT_TRUE(music.is_playing()) << "a muted tune keeps its place in time";

  audio->set_muted(false);
  auto voices = audio->voices();
  ASSERT_FALSE(voices.empty());
  // The tune started first and so has channel 0, which voices() lists first.
  EXPECT_EQ(voices[0].clip, "tune_slap");
  // The level returns to 0.8 because muting does not overwrite the stored volume.
  EXPECT_FLOAT_EQ(voices[0].gain, 0.8f);
}

TEST_F(AudioTest, ASourceStopsEverythingItPlaysWhenItStopsBeingLive) {
  struct Case {
    const char* what;
    std::function<void(Node& parent, AudioSource& s)> act;
  } cases[] = {
      {"node destroyed", [](Node&, AudioSource& s) { s.node().destroy(); }},
      {"parent destroyed", [](Node& p, AudioSource&) { p.destroy(); }},
      {"node deactivated", [](Node&, AudioSource& s) { s.node().set_active(false); }},
      {"parent deactivated", [](Node& p, AudioSource&) { p.set_active(false); }},
      {"component disabled", [](Node&, AudioSource& s) { s.set_enabled(false); }},
      {"component removed", [](Node&, AudioSource& s) { s.destroy(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node& parent = w.create("Parent");
    // Autoplay starts the main clip as soon as the component is added, and the one-shot adds a
    // second voice, so each case checks that both kinds stop.
    AudioSource& s = parent.add_child("Child").add<AudioSource>(
        AudioSource::Def{.clip = "tune_toy", .loop = true, .autoplay = true});
    s.play_one_shot("tune_jump");
    run(0.1f);
    ASSERT_EQ(audio->voices().size(), 2u);
    c.act(parent, s);
    run(1 / 60.f);
    EXPECT_TRUE(audio->voices().empty());
    // The cases that deactivate or disable leave their nodes in place, so the scene is cleared
    // before the next one.
    w.clear_scene();
    audio->clear_record();
  }
}

TEST_F(AudioTest, AutoplayStartsEachTimeTheSourceBecomesLive) {
  Node& n = w.create("Music");
  // The node is made inactive before the source is added; otherwise autoplay would start the clip
  // at once.
  n.set_active(false);
  auto& s =
      n.add<AudioSource>(AudioSource::Def{.clip = "tune_tail", .loop = true, .autoplay = true});
  run(0.1f);
  EXPECT_TRUE(audio->record().empty()) << "an inactive source is silent";
  n.set_active(true);
  // No frame is stepped in between: activation takes effect within the call.
  EXPECT_TRUE(s.is_playing());
  n.set_active(false);
  n.set_active(true);
  EXPECT_TRUE(s.is_playing());
  EXPECT_EQ(events(), (Events{"play tune_tail", "stop tune_tail", "play tune_tail"}));
}

TEST_F(AudioTest, MusicOnAKeepAliveNodeSurvivesASceneClearWithoutRestarting) {
  AudioSource& music = source({.clip = "tune_hub", .loop = true, .autoplay = true}, "Music");
  // Only this node is kept, so clearing the scene must stop the other source and leave this one
  // alone.
  w.keep_alive(music.node());
  AudioSource& level = source({.clip = "tune_knockout", .loop = true, .autoplay = true}, "Level");
  run(0.5f);
  w.clear_scene();
  run(0.5f);
  EXPECT_TRUE(music.is_playing());
  // A single play event for the hub tune shows that it went on rather than being started again.
  EXPECT_EQ(events(), (Events{"play tune_hub", "play tune_knockout", "stop tune_knockout"}));
  (void)level;
}

TEST_F(AudioTest, PitchResamplesOncePerDistinctPitchAndChangesTheLength) {
  const Clip* coin = audio->clip("coin");
  // Comparing pointers shows whether a copy was made: pitch 1 must return the base clip itself,
  // and an equal step the same cached copy.
  EXPECT_EQ(audio->pitched("coin", 1.0f), coin);
  const Clip* up = audio->pitched("coin", 1.5f);
  ASSERT_NE(up, nullptr);
  // The length is a whole number of samples, so it matches only to within a small tolerance.
  EXPECT_NEAR(up->seconds(), coin->seconds() / 1.5f, 0.001);
  // 1.501 rounds to step 150, the same as 1.5, while 1.6 below is step 160 and needs its own copy.
  EXPECT_EQ(audio->pitched("coin", 1.501f), up) << "pitches are kept in hundredths";
  EXPECT_NE(audio->pitched("coin", 1.6f), up);
  // Both are clamped to step 400.
  EXPECT_EQ(audio->pitched("coin", 40.0f), audio->pitched("coin", 4.0f))
      << "pitch is held to 0.25..4";
  EXPECT_EQ(audio->pitched("nothing", 2.0f), nullptr);

  // Played at pitch 2, the clip ends in half its time.
  AudioSource& s = source({.clip = "coin", .pitch = 2.0f});
  s.play();
  run(coin->seconds() / 2 + 0.05f);
  EXPECT_FALSE(s.is_playing());
  // The record reports the pitch from the stored step: 200 / 100.
  EXPECT_FLOAT_EQ(audio->record().front().voice.pitch, 2.0f);
}

TEST_F(AudioTest, OneShotsLayOverTheMainClipAndFollowTheSourceVolume) {
  AudioSource& s = source({.clip = "tune_throw", .loop = true});
  // Started before the main clip, so it takes channel 0 and comes first in the gains below.
  s.play_one_shot("slap", 0.5f);
  EXPECT_FALSE(s.is_playing()) << "a one-shot is not the main clip";
  s.play();
  s.play_one_shot("hit");
  ASSERT_EQ(audio->voices().size(), 3u);
  s.set_volume(0.5f);
  std::vector<float> gains;
  for (auto& v : audio->voices()) gains.push_back(v.gain);
  // Each gain is source volume times scale: 0.5 × 0.5 for the slap, 0.5 × 1 for the other two.
  // These values are exact in binary, so plain equality works.
  EXPECT_EQ(gains, (std::vector<float>{0.25f, 0.5f, 0.5f}));  // slap, tune, hit by voice
  run(0.5f);
  EXPECT_TRUE(s.is_playing()) << "the one-shots ended, the tune did not";
  EXPECT_EQ(audio->voices().size(), 1u);
}

TEST(AudioVoices, AFullSetCutsTheOldestSoundThatDoesNotLoop) {
  World w;
  w.log().silence();
  // Not installed in the world, so no frame reaches it and no clip ends by itself: the three
  // voices stay busy until something cuts them.
  Audio audio(w.log(), {.use_mixer = false, .voices = 3});
  Voice music = audio.play("tune_hub", {.loop = true});
  Voice first = audio.play("win", {});
  Voice second = audio.play("lose", {});
  // All three voices are taken. The music is the oldest but loops, so "win", the next oldest, is
  // cut and the coin takes over channel 1.
  Voice third = audio.play("coin", {});
  EXPECT_TRUE(audio.playing(music));
  EXPECT_FALSE(audio.playing(first)) << "the oldest one-shot gives way";
  EXPECT_TRUE(audio.playing(second));
  EXPECT_TRUE(audio.playing(third));
  // The handle still says channel 1, but the slot now has the coin's serial, so the call is
  // ignored.
  audio.stop(first);  // a stale handle must not stop the voice that reused its channel
  EXPECT_TRUE(audio.playing(third));

  // Cuts "lose", now the oldest sound that does not loop; the next play cuts the coin. After that
  // only loops remain.
  audio.play("tune_jump", {.loop = true});
  audio.play("tune_toy", {.loop = true});
  EXPECT_FALSE(audio.play("click", {})) << "three loops hold every voice";
  EXPECT_TRUE(w.log().contains("every voice is held by a loop", LogLevel::warn));
}

TEST(AudioVoices, UnknownClipsAreLoggedOnceAndPlayNothing) {
  World w;
  w.log().silence();
  Audio audio(w.log(), {.use_mixer = false});
  EXPECT_FALSE(audio.play("trumpet", {}));
  EXPECT_FALSE(audio.play("trumpet", {}));
  int lines = 0;
  // Counts the log lines that mention the clip; two attempts must leave one.
  for (auto& l : w.log().lines()) lines += l.text.find("trumpet") != std::string::npos;
  EXPECT_EQ(lines, 1);
  // The clip lookup fails before a voice is taken, so nothing reaches the record.
  EXPECT_TRUE(audio.record().empty());
}

TEST(AudioVoices, ASourceInAWorldWithoutAudioIsSilentAndSaysSoOnce) {
  World w;
  w.log().silence();
  auto& s = w.create("Lonely").add<AudioSource>(AudioSource::Def{.clip = "coin"});
  s.play();
  // Both calls look for the system and find none, but the flag in the source lets only the first
  // one log it.
  s.play_one_shot("slap");
  w.step(1 / 60.f);
  EXPECT_FALSE(s.is_playing());
  int lines = 0;
  for (auto& l : w.log().lines()) lines += l.text.find("no Audio system") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

TEST_F(AudioTest, PausingTheAppHoldsSoundInPlace) {
  AudioSource& s = source({.clip = "win"});
  const float length = audio->clip("win")->seconds();
  s.play();
  run(length / 2);
  w.set_paused(true);
  // Twice the clip's length would end it if time still counted while paused.
  run(length * 2);
  EXPECT_TRUE(s.is_playing());
  w.set_paused(false);
  // Only the second half is left to play, plus a margin of 0.05 seconds.
  run(length / 2 + 0.05f);
  EXPECT_FALSE(s.is_playing());
}

// A source paused on its own keeps its place through the app's pause and
// goes on from there, while the rest of the world's sound plays.
TEST_F(AudioTest, APausedSourceHoldsItsPlaceThroughTheAppsPauseAndPlaysOnFromThere) {
  AudioSource& s = source({.clip = "win"});
  AudioSource& other = source({.clip = "win"});
  const float length = audio->clip("win")->seconds();
  s.play();
  run(length / 2);
  s.set_paused(true);
  other.play();
  // Long enough for the second source to play its whole clip, while the held one must not move.
  run(length * 2);
  EXPECT_TRUE(s.is_playing()) << "held, not ended";
  EXPECT_FALSE(other.is_playing()) << "the rest plays on";
  // Pausing and resuming the app must not release a voice held by its own source.
  w.set_paused(true);
  w.set_paused(false);
  run(length);
  EXPECT_TRUE(s.is_playing()) << "the app's resume does not let it go";
  s.set_paused(false);
  // Half the clip was left when it was held. This stops 0.05 seconds before its end, and the 0.1
  // below goes 0.05 past it, so the place was kept to within that margin.
  run(length / 2 - 0.05f);
  EXPECT_TRUE(s.is_playing());
  run(0.1f);
  EXPECT_FALSE(s.is_playing()) << "it ends when the rest of its clip has played";
  // A new play fills a fresh slot, so the earlier hold must not carry over.
  s.play();
  EXPECT_FALSE(s.paused());
  bool held = false;
  for (const VoiceState& v : audio->voices()) held = held || v.held;
  EXPECT_FALSE(held) << "play() starts unpaused";
}

TEST_F(AudioTest, ReplacingAClipStopsItsVoicesAndTakesTheSystemRate) {
  AudioSource& s = source({.clip = "slap", .loop = true});
  s.play();
  // This voice plays a pitched copy, but its slot has the same clip name, so replacing the clip
  // must stop it as well.
  Voice pitched = audio->play("slap", {.pitch = 1.5f});
  Clip replacement{
      .name = "slap", .sample_rate = 44100, .samples = std::vector<std::int16_t>(44100, 1000)};
  // 44100 samples at 44100 Hz last one second; at the system's 22050 Hz they become about 22050
  // samples and must still last one second.
  audio->add_clip(std::move(replacement));
  EXPECT_FALSE(s.is_playing());
  EXPECT_FALSE(audio->playing(pitched));
  const Clip* slap = audio->clip("slap");
  EXPECT_EQ(slap->sample_rate, 22050);
  EXPECT_NEAR(slap->seconds(), 1.0f, 0.001f);
  // A copy must be made from the new clip: one second at pitch 1.5 is about 0.667 seconds. A copy
  // left over from the old clip would have another length.
  EXPECT_NEAR(audio->pitched("slap", 1.5f)->seconds(), 1.0f / 1.5f, 0.001f)
      << "no stale pitched copy";
}

// The real mixer on SDL's dummy driver: no sound card needed.
class MixerTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the driver is chosen before an Audio opens the
  // device. The last argument overwrites a value already set.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(MixerTest, OpensOnTheDummyDriverAndPlays) {
  World w;
  w.log().silence();
  Audio& audio = w.install(std::make_unique<Audio>(w.log()));
  // On failure the last log line is printed, which usually tells why the mixer did not open.
  ASSERT_TRUE(audio.has_mixer()) << "log: "
                                 << (w.log().lines().empty() ? "" : w.log().lines().back().text);
  EXPECT_STREQ(audio.backend_name(), "mixer");

  auto& music = w.create("Music").add<AudioSource>(
      AudioSource::Def{.clip = "tune_hub", .volume = 0.5f, .loop = true, .autoplay = true});
  Voice up = audio.play("click", {.pitch = 2.0f});
  EXPECT_TRUE(music.is_playing());
  EXPECT_TRUE(audio.playing(up));
  audio.set_muted(true);
  for (auto& v : audio.voices()) EXPECT_EQ(v.gain, 0.0f);
  audio.set_muted(false);
  EXPECT_TRUE(audio.record().empty()) << "only the null backend keeps a record";

  // The click (20 ms at pitch 2) ends by itself once the device has mixed it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The device mixes in real time, so stepping the world is not enough and the loop has to sleep.
  // The deadline turns a click that does not end into a failed check instead of a hang.
  while (audio.playing(up) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    w.step(0.01f);
  }
  EXPECT_FALSE(audio.playing(up));
  EXPECT_TRUE(music.is_playing());
  music.node().destroy();
  w.step(0.01f);
  EXPECT_TRUE(audio.voices().empty());
}

TEST_F(MixerTest, AHeldVoiceStaysThroughTheAppsPauseAndEndsOnceLetGo) {
  World w;
  w.log().silence();
  Audio& audio = w.install(std::make_unique<Audio>(w.log()));
  ASSERT_TRUE(audio.has_mixer());
  // Longer than one buffer of the device, which may take a short clip whole
  // before the hold is seen.
  audio.add_clip(
      {.name = "hum", .sample_rate = 22050, .samples = std::vector<std::int16_t>(8820, 800)});
  Voice click = audio.play("hum", {});
  audio.hold(click, true);
  // Steps the world in real time until the condition holds or the time is up. A condition that
  // stays false makes it a plain wait.
  auto wait = [&](auto until, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!until() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      w.step(0.01f);
    }
  };
  // The clip has 8820 samples at 22050 Hz, which is 0.4 seconds.
  wait([] { return false; }, 800);  // twice the clip's length
  EXPECT_TRUE(audio.playing(click)) << "held where it was";
  w.set_paused(true);
  w.set_paused(false);
  wait([] { return false; }, 100);
  EXPECT_TRUE(audio.playing(click)) << "the app's resume leaves it held";
  audio.hold(click, false);
  // Returns as soon as the voice ends; the full five seconds pass only if it does not.
  wait([&] { return !audio.playing(click); }, 5000);
  EXPECT_FALSE(audio.playing(click));
}

TEST_F(MixerTest, FallsBackToNullWhenTheDeviceIsTakenOrMissing) {
  World w;
  w.log().silence();
  {
    // The inner scope matters: the device is released when this object is destroyed, and the check
    // after the block relies on that.
    Audio first(w.log());
    ASSERT_TRUE(first.has_mixer());
    Audio second(w.log());
    EXPECT_FALSE(second.has_mixer());
    EXPECT_TRUE(w.log().contains("held by another world", LogLevel::warn));
    EXPECT_TRUE(second.playing(second.play("coin", {}))) << "the null backend still keeps time";
  }
  // The device is free again once the first Audio is gone.
  EXPECT_TRUE(Audio(w.log()).has_mixer());

  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  // The second Audio above has already logged a null backend warning, so the log is emptied to
  // make the check below speak for this one alone.
  w.log().clear();
  Audio none(w.log());
  // Set back before the checks, so later tests find the dummy driver again.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_FALSE(none.has_mixer());
  EXPECT_TRUE(w.log().contains("null backend", LogLevel::warn));
}

// What `body` writes to the process's stderr, by anyone: our log and the
// libraries beneath alike.
std::string console_of(const std::function<void()>& body) {
  // Text buffered earlier is written out first, so it does not land in the captured file.
  std::fflush(stderr);
  FILE* file = std::tmpfile();
  const int saved = dup(STDERR_FILENO);
  // Redirects the file descriptor rather than a C++ stream, so C libraries that write to stderr
  // are caught too.
  dup2(fileno(file), STDERR_FILENO);
  body();
  // Flushed while stderr still points at the file, so nothing from `body` slips out to the real
  // console.
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  // Duplicated descriptors share one file position, which the writes have moved to the end.
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  std::fclose(file);
  return text;
}

TEST_F(MixerTest, WithoutASoundDeviceTheConsoleShowsOneWarningAndNotTheSoundLibrarysLines) {
  // ALSA as on a machine without a sound card: its default device is a card
  // that is not there.
  const auto dir =
      std::filesystem::temp_directory_path() / ("arcade7-no-card-" + std::to_string(getpid()));
  // The directory's name includes the process id, so test processes running at the same time do
  // not share or remove each other's file.
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the file is complete before ALSA
  // reads it.
  std::ofstream(dir / "asound.conf")
      << "pcm.!default { type hw card { @func card_inum card no_such_card } }\n";
  setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  World w;  // its log writes to stderr, as in the program
  bool mixer = true;
  // The Audio is a temporary, so opening and closing both happen while stderr is captured.
  const std::string console = console_of([&] { mixer = Audio(w.log()).has_mixer(); });
  // The environment and the directory are restored before any check, so a failed assertion below
  // cannot leave them behind for other tests.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  unsetenv("ALSA_CONFIG_PATH");
  std::filesystem::remove_all(dir);

  EXPECT_FALSE(mixer);
  std::istringstream lines(console);
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  // An assertion rather than an expectation, since the next line reads the first element.
  ASSERT_EQ(said.size(), 1u) << console;
  // rfind with position 0 can match only at the start, so a result of 0 means the line begins with
  // this text.
  EXPECT_EQ(said[0].rfind("[warn] audio: no sound", 0), 0u) << said[0];
}

}  // namespace
}  // namespace eng
