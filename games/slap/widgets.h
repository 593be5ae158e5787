// The slap duel builds its screens with the engine's UI builders.
#pragma once

#include "engine/ui/build.h"

namespace slap {
namespace ui = eng::ui;
}  // namespace slap
