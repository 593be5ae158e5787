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
  return s;
}

}  // namespace

GLuint link_program(const char* vs, const char* fs, std::string& error) {
  GLuint v = compile(GL_VERTEX_SHADER, vs, error), f = compile(GL_FRAGMENT_SHADER, fs, error);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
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

void clip_to(bool clipped, const Rect& clip) {
  if (!clipped) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(GLint(std::floor(clip.x)), GLint(std::floor(clip.y)),
            GLsizei(std::max(0.0f, std::ceil(clip.w))), GLsizei(std::max(0.0f, std::ceil(clip.h))));
}

}  // namespace eng
