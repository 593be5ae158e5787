/*
 * Forwards a clip and its volume to the one-shot player, aimed at `sfx_node`.
 */
#include "games/knockout/sound.h"

#include "games/effects/effects.h"

namespace knockout {

void play_sound(eng::World& w, std::string_view clip, float volume) {
  effects::play_one_shot(w, sfx_node, clip, volume);
}

}  // namespace knockout
