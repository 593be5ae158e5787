// SoundManager: the slap duel's sound player. One keep-alive node named
// "SoundManager" whose children carry one AudioSource per sound; the duel
// names its sounds by the fields below. Effects play only while the duel's
// sound switch (`soundOn`) is on; the switch and "SoundOn"/"MusicOn" are
// read when the player starts.
//
//   play_sound(world, &SoundManager::slap);
//
// A second SoundManager made while one lives removes its own node at once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class World;
}

namespace slap {

class SoundManager;

/// The static fields: 1 = on.
struct SoundManagerStatics {
  int32_t musicOn = 1;
  int32_t soundOn = 1;
  eng::Ref<SoundManager> instance;
};

class SoundManager final : public eng::Component {
 public:
  using Source = eng::Ref<eng::AudioSource>;

  bool forceTurnOff = false;
  Source buttonClick, menuMusic, gameplayMusic, showPopup, hidePopup, handSelected, loadingArrive,
      loadingDepart, changeSides, dodge, slap, slapDouble, doubleSlapActivate, minusPoint,
      shieldActivate, shieldPop, trapActivate, chickeeen, winnerSound, loserSound;

  static SoundManagerStatics& statics(eng::World& w);
  /// The live player; when none is recorded, the first one in the scene is
  /// recorded and returned. Null when there is none.
  static SoundManager* Instance(eng::World& w);

  void Play_ButtonClick() { Play_Sound(buttonClick); }
  void Play_MenuMusic();
  void Stop_MenuMusic();
  void Play_GameplayMusic();
  void Stop_GameplayMusic();
  /// Plays `sound` from its start, only while `soundOn` is 1.
  void Play_Sound(const Source& sound);
  /// Lowers `sound` to silence over `time` seconds of real time, then stops
  /// it and gives it back its volume.
  void FadeOut(const Source& sound, float time);
  /// Silences (or gives back) every source under the player.
  void MuteAllSounds();
  void UnmuteAllSounds();

  void on_create() override;

 private:
  std::vector<eng::AudioSource*> sources() const;
};

/// Plays the player's sound `field` when a player lives.
void play_sound(eng::World& w, SoundManager::Source SoundManager::*field);

}  // namespace slap
