// Small GL helpers the renderer's passes share. Internal to engine/render.
#pragma once

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/render/draw2d.h"

namespace eng {

/// The program of one vertex and one fragment source; 0 with the compiler's
/// and linker's messages appended to `error` when either fails.
GLuint link_program(const char* vertex_source, const char* fragment_source, std::string& error);

/// Limits drawing to `clip` (pixels) when `clipped`, else lets it reach everywhere.
void clip_to(bool clipped, const Rect& clip);

/// A colour channel 0..1 as a byte of a vertex.
inline uint8_t to_byte(float v) {
  return uint8_t(std::lround(clamp01(v) * 255));
}

}  // namespace eng
