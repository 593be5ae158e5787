// The null backend: no sound, only time. Each channel knows how far into its
// clip it is, so a clip that does not loop ends when it would have ended.
#include <cmath>
#include <vector>

#include "engine/audio/backend.h"

namespace eng {
namespace {

class NullBackend final : public Audio::Backend {
 public:
  explicit NullBackend(int channels) : channels_(channels) {}

  const char* name() const override { return "null"; }

  bool start(int channel, const Clip& clip, bool loop, float gain) override {
    channels_[channel] = {.clip = &clip, .loop = loop, .position = 0, .on = true};
    return true;
  }
  void stop(int channel) override { channels_[channel].on = false; }
  void set_gain(int channel, float gain) override {}
  bool busy(int channel) const override { return channels_[channel].on; }
  void pause(bool paused) override { paused_ = paused; }
  void hold(int channel, bool held) override { channels_[channel].held = held; }

  void advance(double seconds) override {
    if (paused_) return;
    for (auto& c : channels_) {
      if (!c.on || c.held) continue;
      c.position += seconds;
      double length = c.clip->seconds();
      if (c.position < length) continue;
      if (c.loop && length > 0)
        c.position = std::fmod(c.position, length);
      else
        c.on = false;
    }
  }

  void forget(const Clip& clip) override {
    for (auto& c : channels_)
      if (c.clip == &clip) c = {};
  }

 private:
  struct Channel {
    const Clip* clip = nullptr;
    bool loop = false;
    double position = 0;  // seconds into the clip
    bool on = false;
    bool held = false;
  };
  std::vector<Channel> channels_;
  bool paused_ = false;
};

}  // namespace

std::unique_ptr<Audio::Backend> make_null_backend(int channels) {
  return std::make_unique<NullBackend>(channels);
}

}  // namespace eng
