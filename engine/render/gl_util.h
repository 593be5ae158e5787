// Small GL helpers the renderer's passes share. Internal to engine/render.
#pragma once

#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/draw2d.h"

namespace eng {

/// The program of one vertex and one fragment source; 0 with the compiler's
/// and linker's messages appended to `error` when either fails.
GLuint link_program(const char* vertex_source, const char* fragment_source, std::string& error);

/// What an instanced pass owns: its program, and a vertex array holding a
/// fixed outline of corners (attribute 0, x and y) with a buffer for the
/// instances, which the pass describes from attribute 1 on.
struct InstancedOutline {
  GLuint program = 0, vao = 0, corners = 0, instances = 0;
  GLsizei corner_count = 0;

  InstancedOutline() = default;
  InstancedOutline(const InstancedOutline&) = delete;
  InstancedOutline& operator=(const InstancedOutline&) = delete;
  ~InstancedOutline();
  /// Links the program and uploads `corners_xy`; false with `error` set when
  /// the program fails. Leaves the vertex array and the instance buffer bound.
  bool init(const char* vertex_source, const char* fragment_source,
            const std::vector<float>& corners_xy, std::string& error);
  /// Describes `floats` floats at `offset` of each instance, a `T`, as
  /// attribute `location`, one value per instance. Call after init.
  template <class T>
  static void per_instance(GLuint location, int floats, size_t offset) {
    per_instance(location, floats, offset, GLsizei(sizeof(T)));
  }
  /// Fills the instance buffer with `bytes` from `data` for this frame's
  /// draws, leaving the buffer bound.
  void upload(const void* data, size_t bytes) const;

 private:
  static void per_instance(GLuint location, int floats, size_t offset, GLsizei stride);
};

/// Limits drawing to `clip` (pixels) when `clipped`, else lets it reach everywhere.
void clip_to(bool clipped, const Rect& clip);

/// A colour channel 0..1 as a byte of a vertex.
inline uint8_t to_byte(float v) {
  return uint8_t(std::lround(clamp01(v) * 255));
}

}  // namespace eng
