// What Audio asks of a sound backend: numbered channels that each play one
// clip at a gain. Audio chooses the channel itself, so a backend never picks
// or reuses one behind its back. Internal to engine/audio.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio.h"

namespace eng {

class Audio::Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* name() const = 0;
  /// Starts `clip` on `channel` (idle) at `gain` 0..1. `clip` outlives the
  /// play: Audio calls forget() before it frees one.
  virtual bool start(int channel, const Clip& clip, bool loop, float gain) = 0;
  virtual void stop(int channel) = 0;
  virtual void set_gain(int channel, float gain) = 0;
  /// Playing or paused, not yet ended.
  virtual bool busy(int channel) const = 0;
  /// Pauses or resumes every channel (the world's pause); channels held on
  /// their own stay held.
  virtual void pause(bool paused) = 0;
  /// Holds one channel where it is, or lets it go on; a channel started or
  /// stopped is no longer held.
  virtual void hold(int channel, bool held) = 0;
  /// Real seconds passed (the mixer keeps its own time).
  virtual void advance(double seconds) {}
  /// `clip` is about to be freed; nothing plays it any more.
  virtual void forget(const Clip& clip) {}
};

std::unique_ptr<Audio::Backend> make_null_backend(int channels);
/// Null when no device opens or another Audio holds it; says why in `why`.
/// The sound library's own messages go to `log` (debug lines), not stderr.
std::unique_ptr<Audio::Backend> make_mixer_backend(int channels, int sample_rate, std::string& why,
                                                   Log& log);

}  // namespace eng
