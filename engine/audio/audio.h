// Audio: the sound system of a world. It holds the synthesized clips (clip.h),
// plays them on a fixed set of voices, and applies the global mute and master
// volume. Game code plays sounds through AudioSource (audio_source.h); the
// voice calls here are what that component is built on.
//
// Two backends sit behind it. The mixer backend (SDL2_mixer) makes real
// sound. The null backend makes none: it keeps time with the world's real
// clock, ends clips when they would end, and records every start, stop,
// volume change and end, so tests and headless runs can see what would have
// been heard. Creation picks the mixer when a sound device opens and falls
// back to null with a log line. The mixer drives one process-wide device, so
// only one Audio at a time holds it; any other gets the null backend.
//
// Audio runs on real time: time scale 0 does not stop sound; pausing the
// app (World::set_paused) does. SDL_mixer has no pitch control, so a clip
// played at another pitch is resampled once per distinct pitch (in steps of
// 0.01, between 0.25 and 4) and kept.
//
//   world.install(std::make_unique<Audio>(world.log()));           // a window
//   world.install(std::make_unique<Audio>(world.log(), Audio::Def{.use_mixer = false}));
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/clip.h"
#include "engine/core/system.h"

namespace eng {

class Log;

/// A handle to one playing sound; stale once the voice is reused or stopped.
struct Voice {
  int channel = -1;
  std::uint32_t serial = 0;
  explicit operator bool() const { return channel >= 0; }
};

/// What one voice is playing.
struct VoiceState {
  int channel = -1;
  std::string clip;
  /// What reaches the speaker, 0..1: volume × master, 0 while muted.
  float gain = 0;
  bool loop = false;
  float pitch = 1;
  /// Held where it is by its own pause (Audio::hold), silent until let go.
  bool held = false;
};

/// One line of the null backend's record.
struct AudioEvent {
  enum class Kind { play, stop, volume, end, hold, resume };
  Kind kind;
  VoiceState voice;
};

class Audio final : public System {
 public:
  struct Def {
    /// False: the null backend without trying the device (headless runs).
    bool use_mixer = true;
    /// Rate of the clips and of the device, in Hz.
    int sample_rate = 22050;
    /// Sounds that can play at once.
    int voices = 32;
  };

  struct PlayDef {
    /// 0..1, before the master volume.
    float volume = 1;
    /// Playback rate: 2 is an octave up and twice as fast; 0.25..4.
    float pitch = 1;
    bool loop = false;
    /// Plays at gain 0 (the voice keeps its place in time).
    bool muted = false;
  };

  /// Synthesizes the clips and opens the backend. `log` must outlive it.
  explicit Audio(Log& log, Def def);
  explicit Audio(Log& log) : Audio(log, Def{}) {}
  ~Audio() override;

  /// "mixer" or "null".
  const char* backend_name() const;
  bool has_mixer() const;

  // Clips.
  /// The clip under `name`, or null. Valid until add_clip replaces it.
  const Clip* clip(std::string_view name) const;
  /// Adds a clip, or replaces one of the same name (its voices stop).
  /// Resampled to the system's rate when it has another.
  void add_clip(Clip clip);
  std::vector<std::string> clip_names() const;
  /// `name` as it sounds at `pitch` (cached per pitch), or null.
  const Clip* pitched(std::string_view name, float pitch);

  // Voices.
  /// Starts `clip` on a free voice (else on the oldest one that does not
  /// loop); an invalid Voice when the clip is unknown or every voice loops.
  Voice play(std::string_view clip, const PlayDef& def);
  void stop(Voice voice);
  /// True while `voice` still sounds (a clip that does not loop ends itself).
  bool playing(Voice voice) const;
  void set_volume(Voice voice, float volume, bool muted);
  /// Holds `voice` where it is, or lets it play on from there.
  void hold(Voice voice, bool held);
  bool held(Voice voice) const;
  /// Every voice that sounds now, by channel.
  std::vector<VoiceState> voices() const;
  void stop_all();

  // Global.
  /// Mutes every voice, playing and to come, until unmuted.
  void set_muted(bool muted);
  bool muted() const;
  /// 0..1, multiplies every voice.
  void set_master_volume(float volume);
  float master_volume() const;

  /// The null backend's record, oldest first (the last 4096 events); always
  /// empty with the mixer.
  const std::deque<AudioEvent>& record() const;
  void clear_record();

  /// The backend interface (backend.h, internal to this module).
  class Backend;

  void on_frame(World& w, float dt) override;
  void on_pause(World& w, bool paused) override;
  void on_quit(World& w) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

const char* to_string(AudioEvent::Kind kind);

}  // namespace eng
