// What a run leaves behind, for --dump-state and replay checks: the active
// scene, every stored value with its type, the host calls, the links asked
// to open, and every node of the scene and the keep-alive nodes: where it
// is, the text it shows, the colour its picture and its text are drawn in
// (so fades and dimmed buttons show), the state of its animator, and the
// fields its components add (Component::state_fields).
#pragma once

#include <cstdint>
#include <string>

namespace eng {
class World;
}

namespace app {

/// The world as a JSON document (pretty-printed, keys in a fixed order).
std::string dump_state(eng::World& w);

}  // namespace app
