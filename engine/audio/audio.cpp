/*
 * Plays named clips on a fixed set of channels, each described by a slot. A play call looks up or
 * resamples the clip, picks a channel, fills its slot and starts the backend; the Voice it returns
 * pairs the channel with the slot's serial, so later calls can ignore a handle whose slot has
 * moved on. Gains are worked out from the slot, the master volume and the mutes whenever one of
 * them changes. Each frame advances the backend first and then frees the slots whose clips have
 * ended. Slots and cached copies that use a clip must be dropped before the clip is replaced.
 */
#include "engine/audio/audio.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "engine/audio/backend.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace eng {
namespace {

constexpr size_t record_keep = 4096;
constexpr float min_pitch = 0.25f, max_pitch = 4.0f;

// Pitches are cached in hundredths: finer steps cannot be heard, and a game
// that varies pitch at random would otherwise grow the cache without end.
int pitch_step(float pitch) {
  if (!(pitch > 0)) pitch = 1;  // NaN and non-positive pitches play as recorded
  // Clamping comes before the multiplication, so even an infinite pitch gives a step from 25 to
  // 400. A pitch of 1.501 becomes 150.1, rounds to 150 and shares the copy made for 1.5.
  return static_cast<int>(std::lround(std::clamp(pitch, min_pitch, max_pitch) * 100));
}

// NaN fails the comparison and so comes out as 0, like any negative volume.
float clamp_volume(float v) {
  return v > 0 ? std::min(v, 1.0f) : 0.0f;
}

// The built-in clips are a pure function of the rate and never change, so
// one process makes them once per rate and every Audio shares them: a test
// program with many worlds pays the synthesis once.
std::shared_ptr<const std::vector<Clip>> builtin_clips(int rate) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<const std::vector<Clip>>> made;
  // The lock is held through the synthesis, so a second thread that asks for the same rate waits
  // for the result instead of making its own.
  std::lock_guard lock(mutex);
  auto& slot = made[rate];
  if (!slot) slot = std::make_shared<const std::vector<Clip>>(synthesize_clips(rate));
  return slot;
}

}  // namespace

struct Audio::Impl {
  struct Slot {
    // Must equal the serial in a Voice for that handle to act on this slot.
    std::uint32_t serial = 0;
    bool used = false;  // started, neither stopped nor seen to end
    // The value of `starts` when this sound began; the smaller number is the older sound.
    std::uint64_t started = 0;
    std::string name;
    float volume = 1;
    bool muted = false;
    bool loop = false;
    // In hundredths, as pitch_step returns it: 150 is a pitch of 1.5.
    int pitch = 100;
    bool held = false;
  };

  Impl(Log& l, Def d) : log(l), def(d) {}
  ~Impl() {
    // The stops go unrecorded, since the record is destroyed along with the slots.
    for (size_t ch = 0; ch < slots.size(); ++ch) stop_channel(static_cast<int>(ch), false);
    backend.reset();  // frees what it made from the clips while they still exist
  }

  // Volume 0.5 under master 0.5 gives 0.25. Either mute gives 0 but leaves the stored volume
  // alone, so unmuting brings the old level back.
  float gain(const Slot& s) const { return muted || s.muted ? 0.0f : s.volume * master; }

  // The result owns a copy of the clip's name, so an event in the record stays correct after the
  // slot goes to another clip.
  VoiceState state(int ch) const {
    const Slot& s = slots[ch];
    return {.channel = ch,
            .clip = s.name,
            .gain = gain(s),
            .loop = s.loop,
            .pitch = s.pitch / 100.0f,
            .held = s.held};
  }

  // The range check must come first, since a default Voice has channel -1. The serial alone is not
  // enough: a stopped slot keeps its serial until the next play, so `used` is tested too.
  bool valid(Voice v) const {
    return v.channel >= 0 && v.channel < static_cast<int>(slots.size()) &&
           slots[v.channel].serial == v.serial && slots[v.channel].used;
  }

  // Takes a snapshot of the slot as it is now, so callers change the slot first and push
  // afterwards.
  void push(AudioEvent::Kind kind, int ch) {
    if (!is_null) return;
    record.push_back({kind, state(ch)});
    if (record.size() > record_keep) record.pop_front();
  }

  // An unused slot is left alone, so stopping the same voice twice records one stop.
  void stop_channel(int ch, bool recorded = true) {
    Slot& s = slots[ch];
    if (!s.used) return;
    backend->stop(ch);
    s.used = false;
    if (recorded) push(AudioEvent::Kind::stop, ch);
  }

  void apply_gain(int ch) {
    backend->set_gain(ch, gain(slots[ch]));
    push(AudioEvent::Kind::volume, ch);
  }

  // A free channel; else the oldest that does not loop is cut short, since a
  // new sound matters more than the tail of an old one. -1 when all loop.
  int free_channel() {
    int oldest = -1;
    for (int ch = 0; ch < static_cast<int>(slots.size()); ++ch) {
      Slot& s = slots[ch];
      // A clip may have ended since the last on_frame while its slot is still marked used, so the
      // backend is asked as well.
      if (!s.used || !backend->busy(ch)) return ch;
      if (!s.loop && (oldest < 0 || s.started < slots[oldest].started)) oldest = ch;
    }
    // This runs before play overwrites the slot, so the stop event still names the clip that was
    // cut.
    if (oldest >= 0) stop_channel(oldest);
    return oldest;
  }

  // The key joins message and clip, as in "no clip named:trumpet", so another problem with the
  // same clip still gets its own line. A game that asks for a bad clip every frame logs it once
  // per Audio.
  void warn_once(std::string_view what, std::string_view clip) {
    std::string key = std::string(what) + ":" + std::string(clip);
    if (warned.insert(key).second) log.warn("audio: {} '{}'", what, clip);
  }

  // Stops whatever plays `clip` or a pitched copy of it, and frees the copies.
  void drop(std::string_view name) {
    auto base = clips.find(name);
    for (size_t ch = 0; ch < slots.size(); ++ch)
      if (slots[ch].used && slots[ch].name == name) stop_channel(static_cast<int>(ch));
    for (auto it = pitched.begin(); it != pitched.end();) {
      if (it->first.first == name) {
        // The backend is told while the copy still exists; the erase on the next line destroys it.
        backend->forget(*it->second);
        it = pitched.erase(it);
      } else {
        ++it;
      }
    }
    // The base clip stays in the map here; add_clip puts the new one in its place. A name that is
    // new has no base to forget.
    if (base != clips.end()) backend->forget(*base->second);
  }

  Log& log;
  Def def;
  // Shared pointers let a built-in clip point into the vector that all Audios share, while an
  // added clip is owned here alone. The transparent comparison allows lookup by string_view
  // without building a string.
  std::map<std::string, std::shared_ptr<const Clip>, std::less<>> clips;
  // Keyed by clip name and pitch step. Step 100 does not occur, since pitched() returns the base
  // clip for it.
  std::map<std::pair<std::string, int>, std::unique_ptr<Clip>> pitched;
  std::unique_ptr<Backend> backend;
  bool is_null = true;
  std::vector<Slot> slots;
  // Skips 0 when it wraps, so 0 is not given to a voice.
  std::uint32_t next_serial = 1;
  std::uint64_t starts = 0;
  bool muted = false;
  float master = 1;
  std::deque<AudioEvent> record;
  std::set<std::string, std::less<>> warned;
};

Audio::Audio(Log& log, Def def) {
  assert(def.voices > 0 && "Audio needs at least one voice");
  assert(def.sample_rate >= 8000 && def.sample_rate <= 96000 &&
         "Audio runs at 8000..96000 Hz; pick a sample_rate in that range");
  // Asserts vanish when NDEBUG is defined, so the values are also forced into range, before Impl
  // takes its copy.
  def.voices = std::max(def.voices, 1);
  def.sample_rate = std::clamp(def.sample_rate, 8000, 96000);
  impl_ = std::make_unique<Impl>(log, def);
  auto builtin = builtin_clips(def.sample_rate);
  // This shared_ptr points at one clip but owns a share of the whole vector, so the samples are
  // not copied and stay alive even if other names are replaced.
  for (const Clip& c : *builtin) impl_->clips[c.name] = std::shared_ptr<const Clip>(builtin, &c);
  if (def.use_mixer) {
    std::string why;
    impl_->backend = make_mixer_backend(def.voices, def.sample_rate, why, log);
    impl_->is_null = !impl_->backend;
    if (!impl_->backend) log.warn("audio: no sound ({}); using the silent null backend", why);
  }
  // Reached both when the mixer was not asked for and when it did not open, so the rest of the
  // class can use the backend without a null check.
  if (!impl_->backend) impl_->backend = make_null_backend(def.voices);
  impl_->slots.resize(def.voices);
  log.debug("audio: {} backend, {} voices at {} Hz", impl_->backend->name(), def.voices,
            def.sample_rate);
}

// Defined here because unique_ptr needs the complete Impl type to delete it.
Audio::~Audio() = default;

const char* Audio::backend_name() const {
  return impl_->backend->name();
}
bool Audio::has_mixer() const {
  return !impl_->is_null;
}

const Clip* Audio::clip(std::string_view name) const {
  auto it = impl_->clips.find(name);
  return it == impl_->clips.end() ? nullptr : it->second.get();
}

void Audio::add_clip(Clip clip) {
  if (clip.sample_rate <= 0) {
    impl_->log.warn("audio: clip '{}' has no sample rate; not added", clip.name);
    return;
  }
  if (clip.sample_rate != impl_->def.sample_rate) {
    std::string name = clip.name;
    // The factor is the clip's rate over the system's: 44100 over 22050 gives 2, so half as many
    // samples remain and the length in seconds is unchanged. The name is saved beforehand because
    // the whole clip is assigned over, and name and rate are then set again.
    clip = resample(clip, static_cast<float>(clip.sample_rate) / impl_->def.sample_rate);
    clip.name = std::move(name);
    clip.sample_rate = impl_->def.sample_rate;
  }
  // Must come before the replacement: voices may still be playing the old samples, and the pitched
  // copies were made from them.
  impl_->drop(clip.name);
  // A separate copy for the key, since the next line moves the clip and its name away.
  std::string name = clip.name;
  impl_->clips[name] = std::make_shared<const Clip>(std::move(clip));
}

// Names come out sorted, in the order of the map.
std::vector<std::string> Audio::clip_names() const {
  std::vector<std::string> names;
  for (auto& [name, c] : impl_->clips) names.push_back(name);
  return names;
}

// The returned pointer belongs to the clip map or the cache and holds until add_clip replaces that
// name. An unknown name returns before the cache is touched, so it leaves no entry behind.
const Clip* Audio::pitched(std::string_view name, float pitch) {
  const Clip* base = clip(name);
  int step = pitch_step(pitch);
  if (!base || step == 100) return base;
  auto key = std::make_pair(std::string(name), step);
  auto& slot = impl_->pitched[key];
  if (!slot) slot = std::make_unique<Clip>(resample(*base, step / 100.0f));
  return slot.get();
}

Voice Audio::play(std::string_view name, const PlayDef& def) {
  Impl& m = *impl_;
  const Clip* c = pitched(name, def.pitch);
  if (!c) {
    m.warn_once("no clip named", name);
    return {};
  }
  if (c->samples.empty()) {
    m.warn_once("nothing to play in the empty clip", name);
    return {};
  }
  // A channel is sought only once the clip is known to be playable, because the search may cut
  // another sound short.
  int ch = m.free_channel();
  if (ch < 0) {
    m.warn_once("every voice is held by a loop; not playing", name);
    return {};
  }
  Impl::Slot& s = m.slots[ch];
  // Assigning the whole slot also resets `held`, so a new sound does not inherit the pause of the
  // one before it.
  s = {.serial = m.next_serial++,
       .used = true,
       .started = ++m.starts,
       .name = std::string(name),
       .volume = clamp_volume(def.volume),
       .muted = def.muted,
       .loop = def.loop,
       .pitch = pitch_step(def.pitch)};
  if (m.next_serial == 0) m.next_serial = 1;
  // On failure the slot is given back, no play event is recorded and the caller gets an invalid
  // Voice.
  if (!m.backend->start(ch, *c, def.loop, m.gain(s))) {
    m.log.warn("audio: '{}' did not start on voice {}", name, ch);
    s.used = false;
    return {};
  }
  m.push(AudioEvent::Kind::play, ch);
  return {ch, s.serial};
}

void Audio::stop(Voice v) {
  if (impl_->valid(v)) impl_->stop_channel(v.channel);
}

bool Audio::playing(Voice v) const {
  // The slot stays marked used until the next on_frame, so the backend decides whether the clip
  // has ended meanwhile.
  return impl_->valid(v) && impl_->backend->busy(v.channel);
}

void Audio::hold(Voice v, bool held) {
  if (!impl_->valid(v)) return;
  Impl::Slot& s = impl_->slots[v.channel];
  if (s.held == held) return;
  s.held = held;
  impl_->backend->hold(v.channel, held);
  impl_->push(held ? AudioEvent::Kind::hold : AudioEvent::Kind::resume, v.channel);
}

bool Audio::held(Voice v) const {
  return impl_->valid(v) && impl_->slots[v.channel].held;
}

void Audio::set_volume(Voice v, float volume, bool muted) {
  if (!impl_->valid(v)) return;
  Impl::Slot& s = impl_->slots[v.channel];
  float before = impl_->gain(s);
  s.volume = clamp_volume(volume);
  s.muted = muted;
  // Compares what is heard, not what was asked for. Going from 0.5 to 0.8 under the global mute
  // stays at 0, so nothing is sent or recorded, but the stored 0.8 is heard after unmuting.
  if (impl_->gain(s) != before) impl_->apply_gain(v.channel);
}

std::vector<VoiceState> Audio::voices() const {
  std::vector<VoiceState> out;
  for (int ch = 0; ch < static_cast<int>(impl_->slots.size()); ++ch)
    if (impl_->slots[ch].used && impl_->backend->busy(ch)) out.push_back(impl_->state(ch));
  return out;
}

void Audio::stop_all() {
  for (int ch = 0; ch < static_cast<int>(impl_->slots.size()); ++ch) impl_->stop_channel(ch);
}

void Audio::set_muted(bool muted) {
  if (impl_->muted == muted) return;
  impl_->muted = muted;
  // Only sounds already started need the new gain; later ones pick up the flag when play computes
  // theirs.
  for (int ch = 0; ch < static_cast<int>(impl_->slots.size()); ++ch)
    if (impl_->slots[ch].used) impl_->apply_gain(ch);
}

bool Audio::muted() const {
  return impl_->muted;
}

void Audio::set_master_volume(float volume) {
  volume = clamp_volume(volume);
  if (impl_->master == volume) return;
  impl_->master = volume;
  for (int ch = 0; ch < static_cast<int>(impl_->slots.size()); ++ch)
    if (impl_->slots[ch].used) impl_->apply_gain(ch);
}

float Audio::master_volume() const {
  return impl_->master;
}

const std::deque<AudioEvent>& Audio::record() const {
  return impl_->record;
}
void Audio::clear_record() {
  impl_->record.clear();
}

void Audio::on_frame(World& w, float dt) {
  // Uses the unscaled delta rather than `dt`, so slow motion or a time scale of 0 does not hold
  // back the end of a clip.
  impl_->backend->advance(w.time().unscaled_delta);
  // Clips that ended by themselves free their voice.
  for (int ch = 0; ch < static_cast<int>(impl_->slots.size()); ++ch) {
    Impl::Slot& s = impl_->slots[ch];
    if (s.used && !impl_->backend->busy(ch)) {
      impl_->push(AudioEvent::Kind::end, ch);
      s.used = false;
    }
  }
}

void Audio::on_pause(World& w, bool paused) {
  // The slots are not touched, so each voice's own `held` flag outlasts the app's pause.
  impl_->backend->pause(paused);
}

void Audio::on_quit(World& w) {
  stop_all();
}

const char* to_string(AudioEvent::Kind kind) {
  switch (kind) {
    case AudioEvent::Kind::play:
      return "play";
    case AudioEvent::Kind::stop:
      return "stop";
    case AudioEvent::Kind::volume:
      return "volume";
    case AudioEvent::Kind::end:
      return "end";
    case AudioEvent::Kind::hold:
      return "hold";
    case AudioEvent::Kind::resume:
      return "resume";
  }
  // Reached only by a value outside the enum. With no default case, compilers that check enum
  // switches can point out a kind added later.
  return "?";
}

}  // namespace eng
