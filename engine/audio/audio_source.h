// AudioSource: a component that plays clips of the world's Audio system.
//
// One main clip (play, stop, is_playing) plus any number of one-shots laid
// over it. Volume and mute apply at once to everything the source plays;
// pitch and loop apply from the next play. Everything it plays stops when
// the component stops being live (node destroyed or deactivated, component
// disabled or removed). A source on a keep-alive node goes on sounding
// across scene loads: that is how a game keeps its music playing.
//
//   auto& music = node.add<AudioSource>(AudioSource::Def{
//       .clip = "tune_hub", .loop = true, .autoplay = true});
//
// Without an Audio system in the world every call is a no-op (logged once
// per source).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/component.h"

namespace eng {

class AudioSource final : public Component {
 public:
  struct Def {
    std::string clip;
    /// 0..1, before the global master volume.
    float volume = 1;
    /// Playback rate, 0.25..4 (2: an octave up, half as long).
    float pitch = 1;
    bool loop = false;
    /// Silences this source alone; it keeps playing, unheard.
    bool mute = false;
    /// Plays the clip each time the source becomes live.
    bool autoplay = false;
  };

  AudioSource() = default;
  explicit AudioSource(Def def) : def_(std::move(def)) {}

  /// Starts the clip from its beginning (restarting it if it plays). Ignored
  /// while the source is not live.
  void play();
  /// Stops the main clip and every one-shot.
  void stop();
  /// Lays `clip` over whatever plays, at `volume_scale` × the source volume.
  void play_one_shot(std::string_view clip, float volume_scale = 1);
  /// The clip started by play() still sounds (one-shots do not count).
  bool is_playing() const;
  /// Holds the main clip where it is, unheard, or lets it play on from
  /// there; one-shots are not held. play() starts unpaused.
  void set_paused(bool paused);
  bool paused() const;

  const std::string& clip() const { return def_.clip; }
  void set_clip(std::string clip) { def_.clip = std::move(clip); }
  float volume() const { return def_.volume; }
  void set_volume(float volume);
  float pitch() const { return def_.pitch; }
  void set_pitch(float pitch) { def_.pitch = pitch; }
  bool loop() const { return def_.loop; }
  void set_loop(bool loop) { def_.loop = loop; }
  bool mute() const { return def_.mute; }
  void set_mute(bool mute);
  bool autoplay() const { return def_.autoplay; }
  void set_autoplay(bool autoplay) { def_.autoplay = autoplay; }

  void on_enable() override;
  void on_disable() override;

 private:
  struct OneShot {
    Voice voice;
    float scale = 1;
  };
  Audio* audio();
  void apply_volume();

  Def def_;
  Voice main_;
  std::vector<OneShot> one_shots_;
  bool warned_ = false;
};

}  // namespace eng
