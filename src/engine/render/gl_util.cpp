#include "engine/render/gl_util.h"

#include <cstdio>
#include <vector>

namespace pw::gl {

static bool g_alive = false;
bool context_alive() { return g_alive; }
void set_context_alive(bool on) { g_alive = on; }

Program::~Program() {
  if (_id && context_alive()) glDeleteProgram(_id);
}

static GLuint compile(GLenum type, const std::string& src, const std::string& name) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(len + 1);
    glGetShaderInfoLog(s, len, nullptr, log.data());
    std::fprintf(stderr, "render: shader %s (%s) failed:\n%s\n", name.c_str(),
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

bool Program::build(const std::string& name, const char* vs, const char* fs, const std::string& defines) {
  std::string head = "#version 330 core\n" + defines + "\n";
  GLuint v = compile(GL_VERTEX_SHADER, head + vs, name);
  GLuint f = compile(GL_FRAGMENT_SHADER, head + fs, name);
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return false;
  }
  _id = glCreateProgram();
  glAttachShader(_id, v);
  glAttachShader(_id, f);
  glLinkProgram(_id);
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(_id, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048];
    glGetProgramInfoLog(_id, sizeof log, nullptr, log);
    std::fprintf(stderr, "render: program %s failed to link:\n%s\n", name.c_str(), log);
    glDeleteProgram(_id);
    _id = 0;
    return false;
  }
  return true;
}

GLint Program::loc(const char* name) {
  auto it = _locs.find(std::string_view(name));
  if (it != _locs.end()) return it->second;
  GLint l = glGetUniformLocation(_id, name);
  _locs.emplace(name, l);
  return l;
}

}  // namespace pw::gl
