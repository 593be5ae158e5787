// Clip: a sound held in memory as mono 16-bit PCM, and the synthesizer that
// makes every clip the games use. There are no sound files: the clips are
// computed when the Audio system starts, the same samples on every run.
//
// Effects: "slap", "whoosh", "hit" (noise bursts with envelopes), "coin",
// "click", "win", "lose" (tones and arpeggios). Tunes, one short loop per
// game: "tune_hub", "tune_slap", "tune_tail", "tune_toy", "tune_snowball",
// "tune_knockout", "tune_throw", "tune_jump" (a few bars of melody over a
// bass line; each starts and ends at silence so it loops without a click).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct Clip {
  std::string name;
  /// Samples per second.
  int sample_rate = 22050;
  std::vector<std::int16_t> samples;

  /// Length in seconds.
  float seconds() const {
    return sample_rate > 0 ? static_cast<float>(samples.size()) / sample_rate : 0.0f;
  }
};

inline constexpr std::array<std::string_view, 7> effect_clip_names = {
    "slap", "whoosh", "hit", "coin", "click", "win", "lose"};
inline constexpr std::array<std::string_view, 8> tune_clip_names = {
    "tune_hub",      "tune_slap",     "tune_tail",  "tune_toy",
    "tune_snowball", "tune_knockout", "tune_throw", "tune_jump"};

/// Every effect and tune above, synthesized at `sample_rate` (8000..96000).
std::vector<Clip> synthesize_clips(int sample_rate);

/// `clip` played `rate` times faster (2: an octave up and half as long), by
/// linear interpolation; the name is kept.
Clip resample(const Clip& clip, float rate);

}  // namespace eng
