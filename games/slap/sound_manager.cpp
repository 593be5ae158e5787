/*
 * Plays the duel's sounds through the audio sources on one node and its descendants, with the
 * switches held in per-world state. on_create claims the single instance and fills the switches
 * from the store; after that play_sound finds the instance and goes through Play_Sound, which
 * checks soundOn. The music methods skip that check, so only muting silences them.
 */
#include "games/slap/sound_manager.h"

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/keep_alive.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/tween/tween.h"
#include "games/hub/keys.h"

namespace slap {

SoundManagerStatics& SoundManager::statics(eng::World& w) {
  return w.state<SoundManagerStatics>();
}

SoundManager* SoundManager::Instance(eng::World& w) {
  SoundManagerStatics& s = statics(w);
  // A search that finds nothing records null, so the next call searches again.
  if (SoundManager* live = s.instance.get()) return live;
  eng::Node* n = w.find("SoundManager");
  SoundManager* found = n ? n->get<SoundManager>() : nullptr;
  s.instance = found;
  return found;
}

void SoundManager::Play_MenuMusic() {
  if (auto* m = menuMusic.get()) m->play();
}
void SoundManager::Stop_MenuMusic() {
  if (auto* m = menuMusic.get()) m->stop();
}
void SoundManager::Play_GameplayMusic() {
  if (auto* m = gameplayMusic.get()) m->play();
}
void SoundManager::Stop_GameplayMusic() {
  if (auto* m = gameplayMusic.get()) m->stop();
}

void SoundManager::Play_Sound(const Source& sound) {
  if (statics(world()).soundOn != 1) return;
  if (auto* s = sound.get()) s->play();
}

void SoundManager::FadeOut(const Source& sound, float time) {
  eng::AudioSource* s = sound.get();
  if (!s) return;
  // Without tweens or a positive time there is nothing to fade over, so the sound stops at once
  // with its volume untouched.
  if (!world().find_system<eng::Tweens>() || time <= 0) {
    s->stop();
    return;
  }
  // Kept for the end of the fade: a source at 0.8 sinks to 0, stops, then returns to 0.8, or its
  // next play would be silent.
  const float volume = s->volume();
  eng::tween::tween_float(
      *s, volume, 0, time, [s](float v) { s->set_volume(v); },
      {.ease = eng::Ease::linear, .real_time = true, .on_complete = [s, volume] {
         s->stop();
         s->set_volume(volume);
       }});
}

std::vector<eng::AudioSource*> SoundManager::sources() const {
  std::vector<eng::AudioSource*> out;
  std::vector<eng::Node*> stack{&node()};
  while (!stack.empty()) {
    eng::Node* n = stack.back();
    stack.pop_back();
    for (auto* s : n->get_all<eng::AudioSource>()) out.push_back(s);
    for (size_t i = 0; i < n->child_count(); ++i) stack.push_back(n->child(i));
  }
  return out;
}

void SoundManager::MuteAllSounds() {
  for (auto* s : sources()) s->set_mute(true);
}
void SoundManager::UnmuteAllSounds() {
  for (auto* s : sources()) s->set_mute(false);
}

void SoundManager::on_create() {
  eng::World& w = world();
  SoundManagerStatics& s = statics(w);
  // Leaving here keeps a surplus player from touching the live one's switches.
  if (!eng::keep_single(*this, s.instance)) return;  // the duel's player already lives

  eng::Store& store = eng::store(w);
  // SoundOn alone marks a first start; both keys are then written as 1.
  if (!store.has(hub::keys::SoundOn)) {
    s.soundOn = 1;
    s.musicOn = 1;
    store.set_int(hub::keys::SoundOn, 1);
    store.set_int(hub::keys::MusicOn, 1);
    store.flush();
  } else {
    s.musicOn = store.get_int(hub::keys::MusicOn);
    s.soundOn = store.get_int(hub::keys::SoundOn);
    // Either switch at 0 mutes every source, effects and music alike.
    if (s.musicOn == 0 || s.soundOn == 0) MuteAllSounds();
  }
}

void play_sound(eng::World& w, SoundManager::Source SoundManager::*field) {
  if (SoundManager* sm = SoundManager::Instance(w)) sm->Play_Sound(sm->*field);
}

}  // namespace slap
