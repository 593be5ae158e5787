/*
 * Compiles and links shader programs, keeps the GL objects of an instanced pass, and sets the
 * scissor test. Order matters for a pass: init leaves its vertex array and instance buffer bound,
 * per_instance records attributes against those bindings, and upload later refills the same buffer
 * before a draw.
 */
#include "engine/render/gl_util.h"

#include <algorithm>

namespace eng {

namespace {

GLuint compile(GLenum kind, const char* src, std::string& error) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error += log;
  }
  // A shader that failed is returned too: linking it fails in turn, so link_program checks only
  // the link.
  return s;
}

}  // namespace

GLuint link_program(const char* vs, const char* fs, std::string& error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error), f = compile(GL_FRAGMENT_SHADER, fs, error);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  // GL keeps an attached shader until its program goes, so these only give up our hold.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error += log;
    glDeleteProgram(p);
    return 0;
  }
  return p;
}

// GL ignores the name 0, so an outline whose init failed or never ran passes through here without
// harm.
InstancedOutline::~InstancedOutline() {
  GLuint buffers[] = {corners, instances};
  glDeleteBuffers(2, buffers);
  glDeleteVertexArrays(1, &vao);
  glDeleteProgram(program);
}

bool InstancedOutline::init(const char* vertex_source, const char* fragment_source,
                            const std::vector<float>& corners_xy, std::string& error) {
  program = link_program(vertex_source, fragment_source, error);
  if (!program) return false;
  glGenVertexArrays(1, &vao);
  glGenBuffers(1, &corners);
  glGenBuffers(1, &instances);
  glBindVertexArray(vao);
  glBindBuffer(GL_ARRAY_BUFFER, corners);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(corners_xy.size() * sizeof(float)), corners_xy.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  // Attribute 0 has already captured the corners buffer, so this binding leaves it alone and
  // serves the per_instance calls that follow.
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  // Two floats a corner: 16 floats make 8 corners.
  corner_count = GLsizei(corners_xy.size() / 2);
  return true;
}

void InstancedOutline::per_instance(GLuint location, int floats, size_t offset, GLsizei stride) {
  glEnableVertexAttribArray(location);
  // A divisor of 1 moves the attribute on once per instance instead of once per corner.
  glVertexAttribDivisor(location, 1);
  glVertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, stride, (void*)offset);
}

void InstancedOutline::upload(const void* data, size_t bytes) const {
  glBindBuffer(GL_ARRAY_BUFFER, instances);
  // The store is replaced but the buffer's name stays, so the attribute pointers in the vertex
  // array still hold.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
}

void clip_to(bool clipped, const Rect& clip) {
  if (!clipped) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // glScissor rejects a negative size, so one becomes 0 and nothing is drawn.
  glScissor(GLint(std::floor(clip.x)), GLint(std::floor(clip.y)),
            GLsizei(std::max(0.0f, std::ceil(clip.w))), GLsizei(std::max(0.0f, std::ceil(clip.h))));
}

}  // namespace eng
