#include "games/knockout/sound.h"

#include "engine/audio/audio_source.h"
#include "engine/core/node.h"
#include "engine/core/world.h"

namespace knockout {

void play_sound(eng::World& w, std::string_view clip, float volume) {
  eng::Node* n = w.find(sfx_node);
  if (auto* source = n ? n->get<eng::AudioSource>() : nullptr) source->play_one_shot(clip, volume);
}

}  // namespace knockout
