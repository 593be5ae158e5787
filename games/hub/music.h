// Keep-alive music players: one live player of each kind plays its game's
// tune across scene loads. A scene that is entered again makes a new copy,
// which gives way at once (before it makes a sound) to the player that
// already lives. The bridge's exit routing destroys a kind's player when the
// player leaves its game (service.h).
//
//   w.create("BGMusic").add<hub::BGMusic>(hub::KeepAliveMusic::Def{.clip = "hub"});
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class AudioSource;
class World;
}  // namespace eng

namespace hub {

class KeepAliveMusic : public eng::Component {
 public:
  struct Def {
    std::string clip;  ///< a looping tune of the audio system
    float volume = 1;
  };
  explicit KeepAliveMusic(Def def) : def_(std::move(def)) {}

  /// The source this player sounds through (null on a copy that gave way).
  eng::AudioSource* source() const;
  void on_create() override;

 protected:
  virtual eng::Ref<KeepAliveMusic>& instance() = 0;
  /// Called once on the surviving player, after its source started.
  virtual void on_became_instance() {}

 private:
  Def def_;
};

/// The hub's menu music (destroyed on leaving the snowball arena). One tune
/// at a time: while a game's own music sounds (any other looping clip,
/// heard or turned down), the hub's is paused where it is, and it plays on
/// from there once that music has ended, as on the way back to the hub.
class BGMusic final : public KeepAliveMusic {
 public:
  using KeepAliveMusic::KeepAliveMusic;
  /// The live player of this kind, or null.
  static BGMusic* live(eng::World& w);
  void on_frame(float dt) override;

 protected:
  eng::Ref<KeepAliveMusic>& instance() override;

 private:
  bool gave_way_ = false;  // a game's own music plays, so this one is paused where it was
};

/// The tail arena's music.
class GameBGM final : public KeepAliveMusic {
 public:
  using KeepAliveMusic::KeepAliveMusic;
  static GameBGM* live(eng::World& w);

 protected:
  eng::Ref<KeepAliveMusic>& instance() override;
};

/// The toy arena's music.
class MNGameBGM final : public KeepAliveMusic {
 public:
  using KeepAliveMusic::KeepAliveMusic;
  static MNGameBGM* live(eng::World& w);

 protected:
  eng::Ref<KeepAliveMusic>& instance() override;
};

/// The jump duel's music: silent while all sound is off, and on its stages.
class JYGameBGM final : public KeepAliveMusic {
 public:
  using KeepAliveMusic::KeepAliveMusic;
  static JYGameBGM* live(eng::World& w);
  /// Sets the volume for the active scene: 1 in the jump duel's three menus,
  /// 0 elsewhere, 0 whenever all sound is off.
  void Music();

 protected:
  eng::Ref<KeepAliveMusic>& instance() override;
  void on_became_instance() override;
};

/// Destroys the live player of kind T, when there is one.
template <class T>
void destroy_music(eng::World& w) {
  if (T* p = T::live(w)) p->node().destroy();
}

}  // namespace hub
