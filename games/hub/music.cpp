/*
 * Starts one looping tune per kind of player and decides when it is heard. Each kind keeps a
 * reference to its live player in the world's state, and `on_create` hands that reference to
 * `keep_single`; a player that passes gets its audio source and then the `on_became_instance`
 * call. From there the hub's player compares the audio system's voices with its own clip every
 * frame to pause or resume, while the jump duel's sets its volume once at the start and again on
 * each call of `Music`.
 */
#include "games/hub/music.h"

#include <algorithm>

#include "engine/audio/audio.h"
#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/keep_alive.h"
#include "engine/scene/scene.h"
#include "games/hub/global_value.h"
#include "games/hub/scene_names.h"

namespace hub {

namespace {
// One `instance` static per kind.
template <class T>
struct Instance {
  eng::Ref<KeepAliveMusic> player;
};
template <class T>
T* live_of(eng::World& w) {
  // A player whose node is already being destroyed counts as absent. The cast holds because each
  // kind's `instance()` hands out its own `Instance<T>` slot.
  KeepAliveMusic* p = w.state<Instance<T>>().player.get();
  return p && !p->node().destroying() ? static_cast<T*>(p) : nullptr;
}
}  // namespace

eng::AudioSource* KeepAliveMusic::source() const {
  return node().get<eng::AudioSource>();
}

void KeepAliveMusic::on_create() {
  // Gives way before it has a source, so a copy never sounds.
  if (!eng::keep_single<KeepAliveMusic>(*this, instance())) return;
  node().add<eng::AudioSource>(eng::AudioSource::Def{
      .clip = def_.clip, .volume = def_.volume, .loop = true, .autoplay = true});
  on_became_instance();
}

BGMusic* BGMusic::live(eng::World& w) {
  return live_of<BGMusic>(w);
}
eng::Ref<KeepAliveMusic>& BGMusic::instance() {
  return world().state<Instance<BGMusic>>().player;
}
void BGMusic::on_frame(float) {
  eng::AudioSource* own = source();
  auto* audio = world().find_system<eng::Audio>();
  if (!own || !audio) return;
  // Its own loop is told apart by clip, and sounds that don't loop never pause it.
  const bool other = std::ranges::any_of(
      audio->voices(), [own](const eng::VoiceState& v) { return v.loop && v.clip != own->clip(); });
  if (other == gave_way_) return;
  gave_way_ = other;
  own->set_paused(other);
}

GameBGM* GameBGM::live(eng::World& w) {
  return live_of<GameBGM>(w);
}
eng::Ref<KeepAliveMusic>& GameBGM::instance() {
  return world().state<Instance<GameBGM>>().player;
}
MNGameBGM* MNGameBGM::live(eng::World& w) {
  return live_of<MNGameBGM>(w);
}
eng::Ref<KeepAliveMusic>& MNGameBGM::instance() {
  return world().state<Instance<MNGameBGM>>().player;
}
JYGameBGM* JYGameBGM::live(eng::World& w) {
  return live_of<JYGameBGM>(w);
}
eng::Ref<KeepAliveMusic>& JYGameBGM::instance() {
  return world().state<Instance<JYGameBGM>>().player;
}

void JYGameBGM::on_became_instance() {
  // True from `AllSoundPlay` means silence here, and the volume from `Def` is replaced either way.
  if (auto* s = source()) s->set_volume(GlobalValue(world()).AllSoundPlay() ? 0.0f : 1.0f);
}

void JYGameBGM::Music() {
  auto* s = source();
  if (!s) return;
  if (GlobalValue(world()).AllSoundPlay()) {
    s->set_volume(0);
    return;
  }
  const std::string& active = world().get<eng::Scenes>().active();
  bool menu = active == scene::JYMainMenu || active == scene::OnePlayerModeMenu ||
              active == scene::TwoPlayerModeMenu;
  s->set_volume(menu ? 1.0f : 0.0f);
}

}  // namespace hub
