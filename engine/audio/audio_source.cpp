/*
 * Turns a component's calls into calls on the world's Audio and keeps the voices it gets back: one
 * main voice and a list of one-shots. The system is looked up on each call, so no pointer to it is
 * stored. Becoming live may start the main clip; ceasing to be live stops everything.
 */
#include "engine/audio/audio_source.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/world.h"

namespace eng {

Audio* AudioSource::audio() {
  Audio* a = world().find_system<Audio>();
  if (!a && !warned_) {
    warned_ = true;  // once per source: a world built without sound stays quiet
    world().log().warn("audio: {} plays nothing: no Audio system in this world", node().path());
  }
  return a;
}

void AudioSource::play() {
  if (!live()) {
    world().log().debug("audio: {} asked to play '{}' while not live", node().path(), def_.clip);
    return;
  }
  Audio* a = audio();
  if (!a) return;
  // A default or stale handle is ignored by Audio, so the first play needs no special case.
  a->stop(main_);
  main_ =
      a->play(def_.clip,
              {.volume = def_.volume, .pitch = def_.pitch, .loop = def_.loop, .muted = def_.mute});
}

void AudioSource::set_paused(bool paused) {
  // Looks the system up directly instead of through audio(), so only attempts to play log the
  // warning.
  if (Audio* a = world().find_system<Audio>()) a->hold(main_, paused);
}

bool AudioSource::paused() const {
  const Audio* a = world().find_system<Audio>();
  return a && a->held(main_);
}

void AudioSource::stop() {
  Audio* a = world().find_system<Audio>();
  if (a) {
    a->stop(main_);
    for (auto& o : one_shots_) a->stop(o.voice);
  }
  main_ = {};
  one_shots_.clear();
}

void AudioSource::play_one_shot(std::string_view clip, float volume_scale) {
  if (!live()) return;
  Audio* a = audio();
  if (!a) return;
  // Forget the one-shots that have ended, so the list stays as short as
  // what actually sounds.
  std::erase_if(one_shots_, [&](const OneShot& o) { return !a->playing(o.voice); });
  float scale = std::clamp(volume_scale, 0.0f, 1.0f);
  // Loop is left at false, so one-shots end by themselves and can be forgotten.
  Voice v = a->play(clip, {.volume = def_.volume * scale, .pitch = def_.pitch, .muted = def_.mute});
  // The scale is kept so that apply_volume can work the gain out afresh: source volume 0.5 with
  // scale 0.5 gives 0.25.
  if (v) one_shots_.push_back({v, scale});
}

bool AudioSource::is_playing() const {
  Audio* a = world().find_system<Audio>();
  return a && a->playing(main_);
}

void AudioSource::set_volume(float volume) {
  def_.volume = std::clamp(volume, 0.0f, 1.0f);
  apply_volume();
}

void AudioSource::set_mute(bool mute) {
  def_.mute = mute;
  apply_volume();
}

void AudioSource::apply_volume() {
  Audio* a = world().find_system<Audio>();
  if (!a) return;
  a->set_volume(main_, def_.volume, def_.mute);
  for (auto& o : one_shots_) a->set_volume(o.voice, def_.volume * o.scale, def_.mute);
}

void AudioSource::on_enable() {
  if (def_.autoplay) play();
}

void AudioSource::on_disable() {
  stop();
}

}  // namespace eng
