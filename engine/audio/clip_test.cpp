/*
 * Checks the clip synthesizer and the resampler by measuring the samples they return, so it needs
 * no sound device. The tests synthesize the whole set of clips, look clips up by name or index,
 * and compare loudness, length and loop edges with tolerances. Only the repeat-run check asks for
 * identical samples. The resampling test builds its own sine instead, since its pitch is known in
 * advance.
 */
#include "engine/audio/clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

namespace eng {
namespace {

// Root mean square as a fraction of full scale. Squares are summed in double because two or three
// full-scale samples would already overflow an int; an empty clip gives 0 rather than a division
// by zero.
double rms(const Clip& c) {
  double sum = 0;
  for (auto s : c.samples) sum += double(s) * s;
  return c.samples.empty() ? 0 : std::sqrt(sum / c.samples.size()) / 32767.0;
}

double peak(const Clip& c) {
  int top = 0;
  for (auto s : c.samples) top = std::max(top, std::abs(int(s)));
  return top / 32767.0;
}

// The pointer refers into `clips`, so it is good only while that vector lives unchanged; null
// means no clip has the name.
const Clip* find(const std::vector<Clip>& clips, std::string_view name) {
  for (auto& c : clips)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(Clips, EveryClipIsMadeAudibleWithHeadroomAndOfItsLength) {
  auto clips = synthesize_clips(22050);
  struct Case {
    std::string_view name;
    float min_seconds, max_seconds;
  };
  std::vector<Case> cases = {{"slap", 0.1f, 0.3f},  {"whoosh", 0.25f, 0.6f}, {"hit", 0.15f, 0.4f},
                             {"coin", 0.25f, 0.5f}, {"click", 0.02f, 0.08f}, {"win", 0.6f, 1.5f},
                             {"lose", 0.8f, 1.6f}};
  // Every tune has 32 eighth-note steps, so its length follows from its tempo: 9.6 s at 100 bpm, 6
  // s at 160.
  for (auto name : tune_clip_names) cases.push_back({name, 4.0f, 16.0f});
  ASSERT_EQ(clips.size(), cases.size()) << "a clip was made that nobody listed, or one is missing";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const Clip* clip = find(clips, c.name);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->sample_rate, 22050);
    EXPECT_GE(clip->seconds(), c.min_seconds);
    EXPECT_LE(clip->seconds(), c.max_seconds);
    EXPECT_GT(rms(*clip), 0.02) << "nearly silent";
    // These bounds bracket both normalised levels, 0.8 for effects and 0.5 for tunes.
    EXPECT_GT(peak(*clip), 0.4);
    EXPECT_LT(peak(*clip), 0.9) << "no headroom: it will clip when mixed";
  }
}

TEST(Clips, TunesStartAndEndAtSilenceSoTheirLoopDoesNotClick) {
  auto clips = synthesize_clips(22050);
  for (auto name : tune_clip_names) {
    SCOPED_TRACE(std::string(name));
    const Clip& tune = *find(clips, name);
    // The loop's seam (last sample, then the first again) steps by almost
    // nothing, and the last 5 ms have already faded out.
    const auto& v = tune.samples;
    EXPECT_LT(std::abs(v.front()), 0.01 * 32767);
    EXPECT_LT(std::abs(v.back() - v.front()), 0.01 * 32767);
    for (size_t i = v.size() - 22050 / 200; i < v.size(); ++i)
      ASSERT_LT(std::abs(v[i]), 0.02 * 32767) << v.size() - i << " samples from the end";
  }
}

TEST(Clips, EveryTuneIsItsOwn) {
  auto clips = synthesize_clips(22050);
  // The set compares whole sample vectors, so two identical tunes would collapse into one entry.
  std::set<std::vector<std::int16_t>> distinct;
  for (auto name : tune_clip_names) distinct.insert(find(clips, name)->samples);
  EXPECT_EQ(distinct.size(), tune_clip_names.size());
}

TEST(Clips, SynthesisIsTheSameEveryRunAndKeepsLengthsAtAnyRate) {
  auto a = synthesize_clips(22050);
  auto b = synthesize_clips(22050);
  auto hi = synthesize_clips(44100);
  // Equal sizes must hold before the loop indexes all three vectors with one `i`.
  ASSERT_EQ(a.size(), b.size());
  ASSERT_EQ(a.size(), hi.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i].name);
    EXPECT_EQ(a[i].samples, b[i].samples);
    EXPECT_EQ(hi[i].sample_rate, 44100);
    EXPECT_NEAR(hi[i].seconds(), a[i].seconds(), 0.001);
    EXPECT_NEAR(rms(hi[i]), rms(a[i]), 0.25 * rms(a[i])) << "loudness should not hang on the rate";
  }
}

// Rising zero crossings of a clip per second: its frequency, for a sine.
double frequency(const Clip& c) {
  // The tone starts at zero with no negative sample before it, so its first cycle goes uncounted:
  // about 439 crossings for 440 cycles, well inside the 1% tolerance.
  int crossings = 0;
  for (size_t i = 1; i < c.samples.size(); ++i)
    if (c.samples[i - 1] < 0 && c.samples[i] >= 0) ++crossings;
  return crossings / c.seconds();
}

TEST(Clips, ResamplingChangesPitchAndLengthTogether) {
  Clip tone{.name = "tone", .sample_rate = 22050, .samples = {}};
  for (int i = 0; i < 22050; ++i)
    tone.samples.push_back(static_cast<std::int16_t>(
        std::lround(16000 * std::sin(2 * std::numbers::pi * 440 * i / 22050.0))));
  for (float rate : {0.5f, 1.5f, 2.0f, 4.0f}) {
    SCOPED_TRACE(rate);
    Clip out = resample(tone, rate);
    EXPECT_EQ(out.name, "tone");
    EXPECT_EQ(out.sample_rate, 22050);
    // At rate 4, 22050 samples become 22049 / 4 + 1 = 5513, or 0.25002 s.
    EXPECT_NEAR(out.seconds(), 1.0 / rate, 0.001);
    EXPECT_NEAR(frequency(out), 440 * rate, 440 * rate * 0.01);
    EXPECT_NEAR(rms(out), rms(tone), 0.02 * rms(tone)) << "resampling should not change loudness";
  }
}

}  // namespace
}  // namespace eng
