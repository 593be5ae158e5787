// The mixer backend: SDL2_mixer channels fed with our clips as raw PCM in the
// device's own format, converted once per clip and kept until it is freed.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/backend.h"
#include "engine/core/log.h"

namespace eng {
namespace {

// ALSA prints its own error lines to stderr (a machine without a sound card
// gets a screenful of them before SDL gives up) unless it is handed a
// handler. SDL loads the library only as it opens its ALSA driver; loading
// it here first (the same copy: one per process) lets us hand it ours.
// What ALSA says while a thread opens the device is kept for the log; what
// it says later, on the mixer's own thread, is dropped, as our log is not
// for other threads.
thread_local std::vector<std::string>* alsa_said = nullptr;

void keep_alsa_line(const char* file, int line, const char* function, int err, const char* fmt,
                    ...) {
  if (!alsa_said || !fmt) return;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  alsa_said->push_back(std::string(function ? function : "") + ": " + text);
}

void quiet_alsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  static const bool done = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept loaded for good
    if (!alsa) return true;                                        // no ALSA here: nothing to quiet
    auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(&keep_alsa_line);
    return true;
  }();
  (void)done;
}

// SDL_mixer drives one device for the whole process; a second Audio sharing
// it would fight the first over channels, so it is held by one at a time.
std::atomic<bool> device_held{false};

class MixerBackend final : public Audio::Backend {
 public:
  MixerBackend(int rate, int channels_out, int channels)
      : rate_(rate), channels_out_(channels_out), held_(size_t(channels), 0) {}

  ~MixerBackend() override {
    Mix_HaltChannel(-1);
    for (auto& [clip, c] : chunks_) Mix_FreeChunk(c.chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_held = false;
  }

  const char* name() const override { return "mixer"; }

  bool start(int channel, const Clip& clip, bool loop, float gain) override {
    Mix_Chunk* chunk = chunk_for(clip);
    if (!chunk) return false;
    // The gain is set before the channel starts, so the first buffer mixed
    // is already at the right level.
    Mix_Volume(channel, to_mixer(gain));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) return false;
    held_[size_t(channel)] = false;
    if (paused_) Mix_Pause(channel);
    return true;
  }
  void stop(int channel) override {
    Mix_HaltChannel(channel);
    held_[size_t(channel)] = false;
  }
  void set_gain(int channel, float gain) override { Mix_Volume(channel, to_mixer(gain)); }
  bool busy(int channel) const override { return Mix_Playing(channel) != 0; }
  void pause(bool paused) override {
    paused_ = paused;
    if (paused) {
      Mix_Pause(-1);
      return;
    }
    // Channel by channel, so a held one never plays a buffer in between.
    for (size_t ch = 0; ch < held_.size(); ++ch)
      if (!held_[ch]) Mix_Resume(static_cast<int>(ch));
  }
  void hold(int channel, bool on) override {
    held_[size_t(channel)] = on;
    if (on)
      Mix_Pause(channel);
    else if (!paused_)
      Mix_Resume(channel);
  }

  void forget(const Clip& clip) override {
    auto it = chunks_.find(&clip);
    if (it == chunks_.end()) return;
    Mix_FreeChunk(it->second.chunk);  // halts any channel still playing it
    chunks_.erase(it);
  }

 private:
  struct Chunk {
    std::vector<Sint16> pcm;
    Mix_Chunk* chunk = nullptr;
  };

  static int to_mixer(float gain) {
    return static_cast<int>(std::lround(std::clamp(gain, 0.0f, 1.0f) * MIX_MAX_VOLUME));
  }

  Mix_Chunk* chunk_for(const Clip& clip) {
    if (auto it = chunks_.find(&clip); it != chunks_.end()) return it->second.chunk;
    Clip converted;
    const Clip* src = &clip;
    if (clip.sample_rate != rate_) {
      converted = resample(clip, static_cast<float>(clip.sample_rate) / rate_);
      src = &converted;
    }
    Chunk c;
    c.pcm.reserve(src->samples.size() * channels_out_);
    for (auto s : src->samples)
      for (int k = 0; k < channels_out_; ++k) c.pcm.push_back(s);
    if (c.pcm.empty()) return nullptr;
    c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.pcm.data()),
                                static_cast<Uint32>(c.pcm.size() * sizeof(Sint16)));
    if (!c.chunk) return nullptr;
    // The vector's buffer does not move when the Chunk itself is moved.
    return chunks_.emplace(&clip, std::move(c)).first->second.chunk;
  }

  int rate_;
  int channels_out_;
  bool paused_ = false;
  std::vector<char> held_;  // by channel
  std::unordered_map<const Clip*, Chunk> chunks_;
};

}  // namespace

std::unique_ptr<Audio::Backend> make_mixer_backend(int channels, int sample_rate, std::string& why,
                                                   Log& log) {
  if (device_held.exchange(true)) {
    why = "the sound device is held by another world";
    return nullptr;
  }
  quiet_alsa();
  std::vector<std::string> said;
  alsa_said = &said;
  struct Told {  // ALSA's own words, for --verbose, once the open is over
    std::vector<std::string>& said;
    Log& log;
    ~Told() {
      alsa_said = nullptr;
      for (const std::string& line : said) log.debug("audio: ALSA {}", line);
    }
  } told{said, log};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    device_held = false;
    return nullptr;
  }
  // No changes allowed: SDL converts to the hardware's format itself, so the
  // mixer runs at exactly this rate, 16-bit stereo, and our raw chunks match.
  if (Mix_OpenAudioDevice(sample_rate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_held = false;
    return nullptr;
  }
  Mix_AllocateChannels(channels);
  // The mixer stamps a paused channel with the tick count and takes a stamp
  // of 0 for "not paused": a pause within SDL's first millisecond is lost.
  while (SDL_GetTicks() == 0) SDL_Delay(1);
  return std::make_unique<MixerBackend>(sample_rate, 2, channels);
}

}  // namespace eng
