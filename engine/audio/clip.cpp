#include "engine/audio/clip.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace eng {
namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Noise from a fixed seed per clip, so every run makes the same samples.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_) / 2147483648.0f - 1.0f;
  }

 private:
  std::uint32_t state_;
};

// First-order low-pass: cheap, and enough to colour noise.
class LowPass {
 public:
  float step(float x, float cutoff_hz, int rate) {
    float a = 1.0f - static_cast<float>(std::exp(-two_pi * cutoff_hz / rate));
    y_ += a * (x - y_);
    return y_;
  }

 private:
  float y_ = 0;
};

enum class Wave { sine, triangle, square };

// One cycle of each wave built from its first odd harmonics only: the top
// note of any tune (about 1.4 kHz) keeps its 7th harmonic under the Nyquist
// limit of 22050 Hz, so nothing aliases and the squares sound soft.
class Tables {
 public:
  static constexpr int size = 2048;  // a power of two: indices wrap by mask
  Tables() {
    for (int w = 0; w < 3; ++w) {
      auto& t = tables_[w];
      float peak = 0;
      for (int i = 0; i < size; ++i) {
        double ph = two_pi * i / size;
        double v = 0;
        for (int h = 1; h <= 7; h += 2) {
          if (w == 0 && h > 1) break;
          if (w == 1)
            v += ((h / 2) % 2 ? -1.0 : 1.0) * std::sin(h * ph) / (h * h);
          else
            v += std::sin(h * ph) / h;
        }
        t[i] = static_cast<float>(v);
        peak = std::max(peak, std::abs(t[i]));
      }
      for (float& v : t) v /= peak;
    }
  }
  /// `phase` in cycles, at or above zero.
  float at(Wave w, double phase) const {
    double p = phase * size;
    auto i = static_cast<std::uint64_t>(p);
    float f = static_cast<float>(p - static_cast<double>(i));
    const auto& t = tables_[static_cast<int>(w)];
    float a = t[i & (size - 1)], b = t[(i + 1) & (size - 1)];
    return a + (b - a) * f;
  }

 private:
  std::array<std::array<float, size>, 3> tables_;
};

double note_hz(int midi) {
  return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// "C5", "F#4", "Bb2" -> MIDI number; -1 for anything else.
int parse_note(std::string_view t) {
  static constexpr int base[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (t.size() < 2 || t[0] < 'A' || t[0] > 'G') return -1;
  int semitone = base[t[0] - 'A'];
  size_t i = 1;
  if (t[i] == '#')
    ++semitone, ++i;
  else if (t[i] == 'b')
    --semitone, ++i;
  if (i + 1 != t.size() || t[i] < '0' || t[i] > '9') return -1;
  return 12 * (t[i] - '0' + 1) + semitone;
}

struct Note {
  int midi;    // -1 for a rest
  int start;   // in steps
  int length;  // in steps
};

// A line of whitespace-separated steps: a note name starts a note, "-" holds
// the one before, "." rests, "|" marks a bar for the reader and is skipped.
std::vector<Note> parse_line(std::string_view line, int& steps) {
  std::vector<Note> notes;
  steps = 0;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '|') {
      ++i;
      continue;
    }
    size_t end = line.find_first_of(" |", i);
    if (end == std::string_view::npos) end = line.size();
    std::string_view tok = line.substr(i, end - i);
    i = end;
    if (tok == "-") {
      assert(!notes.empty() && "a tune line cannot start with a hold ('-'); start it with a note");
      if (!notes.empty()) ++notes.back().length;
    } else if (tok == ".") {
      notes.push_back({-1, steps, 1});
    } else {
      int midi = parse_note(tok);
      assert(midi >= 0 && "bad note in a tune line; write it as C5, F#4 or Bb2");
      notes.push_back({midi, steps, 1});
    }
    ++steps;
  }
  return notes;
}

// Attack, short decay to a sustain level, and a release that reaches zero
// exactly at the end of the note, so notes never click against each other.
float note_envelope(float t, float length) {
  constexpr float attack = 0.005f, decay = 0.08f, sustain = 0.7f, release = 0.04f;
  float env;
  if (t < attack)
    env = t / attack;
  else if (t < attack + decay)
    env = 1.0f - (1.0f - sustain) * (t - attack) / decay;
  else
    env = sustain;
  float left = length - t;
  if (left < release) env *= std::max(0.0f, left / release);
  return env;
}

class Synth {
 public:
  explicit Synth(int rate) : rate_(rate) {}

  int rate() const { return rate_; }
  int frames(double seconds) const { return static_cast<int>(std::lround(seconds * rate_)); }
  float at(Wave w, double phase) const { return tables_.at(w, phase); }

  /// Adds one note of `wave` at `hz` into `out` from sample `from`.
  void add_note(std::vector<float>& out, int from, float seconds, double hz, Wave wave, float amp,
                float vibrato = 0) const {
    int n = std::min(frames(seconds), static_cast<int>(out.size()) - from);
    double phase = 0;
    const double step = hz / rate_;
    for (int i = 0; i < n; ++i) {
      float t = static_cast<float>(i) / rate_;
      out[from + i] += amp * note_envelope(t, seconds) * at(wave, phase);
      phase += vibrato == 0 ? step : step * (1.0 + vibrato * at(Wave::sine, 5.5 * t));
    }
  }

 private:
  int rate_;
  Tables tables_;
};

// Scales to `peak` of full scale and converts; every clip is normalised so
// loudness is set here and not by the accidents of each recipe.
Clip finish(std::string_view name, int rate, const std::vector<float>& mix, float peak) {
  float top = 0;
  for (float v : mix) top = std::max(top, std::abs(v));
  float gain = top > 0 ? peak / top : 0.0f;
  Clip clip{.name = std::string(name), .sample_rate = rate, .samples = {}};
  clip.samples.reserve(mix.size());
  for (float v : mix) {
    long s = std::lround(v * gain * 32767.0f);
    clip.samples.push_back(static_cast<std::int16_t>(std::clamp(s, -32767L, 32767L)));
  }
  return clip;
}

constexpr float effect_peak = 0.8f;
// Music sits under the effects.
constexpr float tune_peak = 0.5f;

// A sharp crack of bright noise over a short low body.
Clip make_slap(const Synth& s) {
  int n = s.frames(0.2);
  std::vector<float> mix(n);
  Noise noise(11);
  float last = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    float x = noise.next();
    float bright = x - last;  // first difference: keeps the highs, drops the rumble
    last = x;
    float attack = std::min(1.0f, t / 0.001f);
    mix[i] =
        attack * (0.8f * bright * std::exp(-t / 0.025f) +
                  0.5f * static_cast<float>(std::sin(two_pi * 220.0 * t)) * std::exp(-t / 0.04f));
  }
  return finish("slap", s.rate(), mix, effect_peak);
}

// Noise through a low-pass that opens and closes, under a swell.
Clip make_whoosh(const Synth& s) {
  const float length = 0.4f;
  int n = s.frames(length);
  std::vector<float> mix(n);
  Noise noise(23);
  LowPass a, b;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    float u = t / length;
    float shape = static_cast<float>(std::sin(std::numbers::pi * u));
    float cutoff = 300.0f + 2700.0f * shape;
    float v = b.step(a.step(noise.next(), cutoff, s.rate()), cutoff, s.rate());
    mix[i] = v * shape * shape;
  }
  return finish("whoosh", s.rate(), mix, effect_peak);
}

// A thump falling in pitch, with a dull burst of noise on top.
Clip make_hit(const Synth& s) {
  int n = s.frames(0.3);
  std::vector<float> mix(n);
  Noise noise(37);
  LowPass lp;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    double hz = 45.0 + 115.0 * std::exp(-t / 0.05);
    phase += hz / s.rate();
    float attack = std::min(1.0f, t / 0.002f);
    float body = static_cast<float>(std::sin(two_pi * phase)) * std::exp(-t / 0.08f);
    float dust = lp.step(noise.next(), 1200.0f, s.rate()) * std::exp(-t / 0.03f);
    mix[i] = attack * (body + 1.5f * dust);
  }
  // The last millisecond fades out so nothing is cut mid-wave.
  for (int i = std::max(0, n - s.frames(0.01)); i < n; ++i)
    mix[i] *= static_cast<float>(n - 1 - i) / s.frames(0.01);
  return finish("hit", s.rate(), mix, effect_peak);
}

// Two quick square notes, the second ringing out.
Clip make_coin(const Synth& s) {
  std::vector<float> mix(s.frames(0.4));
  s.add_note(mix, 0, 0.08f, note_hz(83), Wave::square, 1.0f);  // B5
  int from = s.frames(0.08);
  int n = static_cast<int>(mix.size()) - from;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    float attack = std::min(1.0f, t / 0.002f);
    float tail = std::min(1.0f, (n - 1 - i) / static_cast<float>(s.frames(0.01)));
    mix[from + i] +=
        attack * tail * std::exp(-t / 0.1f) * s.at(Wave::square, note_hz(88) * t);  // E6
  }
  return finish("coin", s.rate(), mix, effect_peak);
}

// A short bright blip, for buttons.
Clip make_click(const Synth& s) {
  int n = s.frames(0.04);
  std::vector<float> mix(n);
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    float attack = std::min(1.0f, t / 0.0005f);
    float tail = std::min(1.0f, (n - 1 - i) / static_cast<float>(s.frames(0.004)));
    mix[i] =
        attack * tail * std::exp(-t / 0.008f) * static_cast<float>(std::sin(two_pi * 1800.0 * t));
  }
  return finish("click", s.rate(), mix, effect_peak);
}

// A rising major arpeggio ending on a held, vibrating octave.
Clip make_win(const Synth& s) {
  std::vector<float> mix(s.frames(0.95));
  const int notes[] = {72, 76, 79};  // C5 E5 G5
  for (int k = 0; k < 3; ++k) {
    s.add_note(mix, s.frames(0.1 * k), 0.11f, note_hz(notes[k]), Wave::square, 0.7f);
    s.add_note(mix, s.frames(0.1 * k), 0.11f, note_hz(notes[k] + 12), Wave::triangle, 0.3f);
  }
  s.add_note(mix, s.frames(0.3), 0.65f, note_hz(84), Wave::square, 0.7f, 0.006f);  // C6
  s.add_note(mix, s.frames(0.3), 0.65f, note_hz(76), Wave::triangle, 0.4f);        // E5
  return finish("win", s.rate(), mix, effect_peak);
}

// A falling line of semitones, the last note sagging.
Clip make_lose(const Synth& s) {
  std::vector<float> mix(s.frames(1.15));
  const int notes[] = {67, 66, 65};  // G4 F#4 F4
  for (int k = 0; k < 3; ++k)
    s.add_note(mix, s.frames(0.2 * k), 0.2f, note_hz(notes[k]), Wave::triangle, 1.0f, 0.004f);
  int from = s.frames(0.6);
  int n = static_cast<int>(mix.size()) - from;
  double phase = 0;
  for (int i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / s.rate();
    phase += note_hz(64) * (1.0 - 0.06 * t / 0.55) * (1.0 + 0.01 * std::sin(two_pi * 4 * t)) /
             s.rate();  // E4 sagging
    mix[from + i] += note_envelope(t, 0.55f) * s.at(Wave::triangle, phase);
  }
  return finish("lose", s.rate(), mix, effect_peak);
}

struct TuneRecipe {
  std::string_view name;
  float bpm;
  Wave lead, bass;
  bool kick;
  std::string_view melody;     // one step per eighth note
  std::string_view bass_line;  // one step per quarter note
};

// Four bars each; they end on rests so the loop point falls on silence.
constexpr TuneRecipe tunes[] = {
    {"tune_hub", 120, Wave::square, Wave::triangle, false,
     "E5 - G5 - C6 - G5 E5 | F5 - A5 - G5 - E5 - | D5 E5 F5 D5 G5 - B4 - | C5 - E5 D5 C5 - . .",
     "C3 G2 C3 G2 | F2 C3 F2 C3 | G2 D3 G2 B2 | C3 G2 C3 ."},
    {"tune_slap", 150, Wave::square, Wave::square, true,
     "A4 . A4 C5 E5 . D5 C5 | B4 . B4 D5 G5 . F5 E5 | A4 . C5 E5 A5 G5 E5 C5 | D5 - B4 - A4 - . .",
     "A2 A3 A2 A3 | G2 G3 G2 G3 | F2 F3 F2 F3 | E2 E3 E2 ."},
    {"tune_tail", 132, Wave::triangle, Wave::square, false,
     "G5 D5 B4 D5 G5 - A5 B5 | C6 B5 A5 G5 A5 - D5 - | E5 F#5 G5 E5 D5 - B4 G4 | A4 B4 C5 A4 G4 - "
     ". .",
     "G2 D3 G2 D3 | C3 G2 A2 D3 | E2 B2 C3 D3 | G2 D3 G2 ."},
    {"tune_toy", 112, Wave::triangle, Wave::triangle, false,
     "F5 . F5 . A5 . C6 . | Bb5 - A5 - G5 - . . | G5 . G5 . Bb5 . D6 . | C6 - A5 - F5 - . .",
     "F2 C3 F2 C3 | Bb2 F2 Bb2 F2 | C3 G2 C3 G2 | F2 C3 F2 ."},
    {"tune_snowball", 100, Wave::triangle, Wave::sine, false,
     "F#5 - A5 - D6 - A5 - | G5 - B5 - E6 - B5 - | F#5 A5 D6 A5 G5 B5 E6 B5 | A5 - - - D5 - . .",
     "D3 A2 D3 A2 | G2 D3 G2 D3 | D3 A2 G2 A2 | D3 A2 D2 ."},
    {"tune_knockout", 144, Wave::square, Wave::square, true,
     "E5 E5 . E5 G5 . E5 D5 | E5 E5 . E5 B5 . A5 G5 | C5 C5 . C5 E5 . D5 C5 | B4 - D5 - F#5 - . .",
     "E2 E2 E3 E2 | E2 E2 E3 E2 | C2 C2 C3 C2 | B1 B1 B2 ."},
    {"tune_throw", 126, Wave::triangle, Wave::square, false,
     "D5 F5 A5 F5 D5 - C5 - | Bb4 D5 F5 D5 Bb4 - A4 - | G4 Bb4 D5 G5 F5 E5 D5 C#5 | D5 - A4 - D5 - "
     ". .",
     "D2 A2 D3 A2 | Bb1 F2 Bb2 F2 | G2 D3 A2 E3 | D2 A2 D2 ."},
    {"tune_jump", 160, Wave::square, Wave::triangle, true,
     "C5 E5 G5 C6 G5 E5 C5 E5 | D5 F5 A5 D6 A5 F5 D5 F5 | E5 G5 B5 E6 D6 B5 G5 B5 | C6 - G5 - C6 - "
     ". .",
     "C3 C3 G2 G2 | D3 D3 A2 A2 | E3 E3 G2 G2 | C3 G2 C3 ."},
};

Clip make_tune(const Synth& s, const TuneRecipe& r, std::uint32_t seed) {
  const double eighth = 30.0 / r.bpm;
  int melody_steps = 0, bass_steps = 0;
  auto melody = parse_line(r.melody, melody_steps);
  auto bass = parse_line(r.bass_line, bass_steps);
  assert(melody_steps == 2 * bass_steps && "a tune's bass line must last as long as its melody");
  // The length is a whole number of eighths, so the loop keeps the beat.
  std::vector<float> mix(s.frames(eighth * melody_steps));
  for (const Note& n : melody)
    if (n.midi >= 0)
      s.add_note(mix, s.frames(eighth * n.start), static_cast<float>(eighth * n.length),
                 note_hz(n.midi), r.lead, 0.35f, n.length > 2 ? 0.004f : 0.0f);
  for (const Note& n : bass)
    if (n.midi >= 0)
      s.add_note(mix, s.frames(2 * eighth * n.start), static_cast<float>(2 * eighth * n.length),
                 note_hz(n.midi), r.bass, 0.35f);
  // Percussion: a soft hat on every off-beat eighth, a kick on beats 1 and 3.
  Noise noise(seed);
  for (int step = 0; step < melody_steps; ++step) {
    int from = s.frames(eighth * step);
    if (step % 2 == 1) {
      float last = 0;
      for (int i = 0, n = s.frames(0.03); i < n && from + i < static_cast<int>(mix.size()); ++i) {
        float x = noise.next();
        float t = static_cast<float>(i) / s.rate();
        mix[from + i] += 0.06f * (x - last) * std::exp(-t / 0.008f) * (n - 1 - i) / n;
        last = x;
      }
    }
    if (r.kick && step % 4 == 0) {
      double phase = 0;
      for (int i = 0, n = s.frames(0.12); i < n && from + i < static_cast<int>(mix.size()); ++i) {
        float t = static_cast<float>(i) / s.rate();
        phase += (50.0 + 90.0 * std::exp(-t / 0.03)) / s.rate();
        mix[from + i] += 0.3f * static_cast<float>(std::sin(two_pi * phase)) *
                         std::exp(-t / 0.05f) * (n - 1 - i) / n;
      }
    }
  }
  return finish(r.name, s.rate(), mix, tune_peak);
}

}  // namespace

std::vector<Clip> synthesize_clips(int sample_rate) {
  assert(sample_rate >= 8000 && sample_rate <= 96000 &&
         "clips are synthesized at 8000..96000 Hz; pass a rate in that range");
  sample_rate = std::clamp(sample_rate, 8000, 96000);
  Synth s(sample_rate);
  std::vector<Clip> clips;
  clips.push_back(make_slap(s));
  clips.push_back(make_whoosh(s));
  clips.push_back(make_hit(s));
  clips.push_back(make_coin(s));
  clips.push_back(make_click(s));
  clips.push_back(make_win(s));
  clips.push_back(make_lose(s));
  std::uint32_t seed = 101;
  for (const auto& r : tunes) clips.push_back(make_tune(s, r, seed++));
  return clips;
}

Clip resample(const Clip& clip, float rate) {
  assert(rate > 0 && "resample needs a rate above zero");
  Clip out{.name = clip.name, .sample_rate = clip.sample_rate, .samples = {}};
  const size_t n = clip.samples.size();
  if (n == 0 || !(rate > 0)) return out;
  const size_t m = static_cast<size_t>((n - 1) / static_cast<double>(rate)) + 1;
  out.samples.resize(m);
  for (size_t i = 0; i < m; ++i) {
    double pos = i * static_cast<double>(rate);
    size_t k = static_cast<size_t>(pos);
    double f = pos - k;
    double a = clip.samples[std::min(k, n - 1)];
    double b = clip.samples[std::min(k + 1, n - 1)];
    out.samples[i] = static_cast<std::int16_t>(std::lround(a + (b - a) * f));
  }
  return out;
}

}  // namespace eng
