#pragma once
// Small helpers over raw GL: programs built from one source with #define variants, uniform lookups cached.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

namespace pw::gl {

// False while no GL context owns our objects (after the renderer shut down): destructors skip GL calls then.
bool context_alive();
void set_context_alive(bool on);

// Where linked programs are kept between runs (empty: nowhere), one file per driver and source text. A file
// that does not match, is damaged or is refused by the driver is compiled over.
inline std::string program_cache_dir;

class Program {
 public:
  Program() = default;
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // `defines` is a block of "#define X" lines put after the version line of both stages.
  bool build(const std::string& name, const char* vs, const char* fs, const std::string& defines);
  void use() const { glUseProgram(_id); }
  GLint loc(const char* name);
  void set(const char* n, float v) { glUniform1f(loc(n), v); }
  void set(const char* n, int v) { glUniform1i(loc(n), v); }
  void set(const char* n, const glm::vec2& v) { glUniform2fv(loc(n), 1, &v[0]); }
  void set(const char* n, const glm::vec3& v) { glUniform3fv(loc(n), 1, &v[0]); }
  void set(const char* n, const glm::vec4& v) { glUniform4fv(loc(n), 1, &v[0]); }
  void set(const char* n, const glm::mat4& v) { glUniformMatrix4fv(loc(n), 1, GL_FALSE, &v[0][0]); }
  GLuint id() const { return _id; }
  // The last build() took the driver's linked program from the cache folder instead of compiling.
  bool from_cache() const { return _from_cache; }

 private:
  GLuint _id = 0;
  bool _from_cache = false;
  // Looked up by the name as given: a uniform set builds no string.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> _locs;
};

}  // namespace pw::gl
