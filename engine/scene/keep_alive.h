// One live copy of a keep-alive object. Music players, a game's shared state
// and its downloads live on keep-alive nodes that survive scene loads; the
// scene that made them is built again whenever it is re-entered, and every
// rebuild brings a new copy. The newcomer gives way to the copy that lives.
//
//   void SoundManager::on_create() {
//     if (!eng::keep_single(*this, statics(world()).instance)) return;
//     ...  // only the live copy gets here
//   }
#pragma once

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace eng {

/// Call from `c`'s on_create. When `live` holds another copy that is not on
/// its way out, `c`'s node is switched off (so it never sounds or draws) and
/// destroyed, and the answer is false. Otherwise `c` becomes the live copy:
/// `live` is set to it, its root is kept alive, and the answer is true.
template <class T>
bool keep_single(T& c, Ref<T>& live) {
  Node& node = c.node();
  if (T* other = live.get(); other && other != &c && !other->node().destroying()) {
    node.set_active(false);
    node.destroy();
    return false;
  }
  live = &c;
  c.world().keep_alive(node);
  return true;
}

}  // namespace eng
