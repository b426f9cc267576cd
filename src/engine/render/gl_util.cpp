/*
 * Builds GLSL programs and keeps linked binaries on disk so that later builds can skip compiling.
 * Program::build() hashes the driver's strings and both complete shader texts into a key and tries
 * the cache file of that key; failing that, it compiles, links and saves the result. A cached file
 * must pass checks of its header, length and checksum before GL receives it, and a failed load
 * falls back to compiling. Building and uniform lookups need a current GL context.
 */
#include "engine/render/gl_util.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/files.h"

namespace pw::gl {

// Lets a Program destroyed after its context skip the GL call; the flag is only as right as the
// calls to set_context_alive().
static bool g_alive = false;
bool context_alive() { return g_alive; }
void set_context_alive(bool on) { g_alive = on; }

Program::~Program() {
  if (_id && context_alive()) glDeleteProgram(_id);
}

// Returns 0 after printing the log; on success the caller owns the shader.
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
    // The extra byte keeps the text terminated even if the driver reports a length of 0.
    std::vector<char> log(len + 1);
    glGetShaderInfoLog(s, len, nullptr, log.data());
    std::fprintf(stderr, "render: shader %s (%s) failed:\n%s\n", name.c_str(),
                 type == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
    glDeleteShader(s);
    return 0;
  }
  return s;
}

namespace {

// FNV-1a over the bytes, then one more round with 0xff as a separator, so that chaining "ab", "c"
// hashes different input from "a", "bc". `h` carries the hash so far.
uint64_t fnv(uint64_t h, const char* s, size_t n) {
  for (size_t i = 0; i < n; i++) h = (h ^ (unsigned char)s[i]) * 0x100000001b3ull;
  return (h ^ 0xff) * 0x100000001b3ull;
}

uint64_t fnv(uint64_t h, const std::string& s) { return fnv(h, s.data(), s.size()); }

std::string gl_text(GLenum what) {
  const char* s = (const char*)glGetString(what);
  // glGetString returns null on an error, which must not reach std::string.
  return s ? s : "";
}

constexpr char BIN_MAGIC[8] = {'P', 'W', 'P', 'R', 'O', 'G', '0', '1'};
// Written and read as raw memory, so changing the fields changes the file format and calls for a
// new magic.
struct BinHead {
  char magic[8];
  uint64_t key, sum;
  uint32_t format, size;
};
// 64 MiB. It bounds the allocation that a damaged size field could ask for.
constexpr uint32_t MAX_BINARY = 64u << 20;

// The cache file's name comes from the key, which covers the driver, its version and both stages' text.
std::string binary_path(uint64_t key) {
  char name[40];
  std::snprintf(name, sizeof name, "/prog-%016llx.bin", (unsigned long long)key);
  return program_cache_dir + name;
}

bool binary_formats() {
  GLint n = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &n);
  return n > 0;
}

// A linked program from the cache file of `key`, or 0: missing, cut short, damaged, of another key, or refused.
GLuint load_binary(uint64_t key) {
  std::ifstream in(binary_path(key), std::ios::binary);
  BinHead hd{};
  if (!in.read(reinterpret_cast<char*>(&hd), sizeof hd)) return 0;
  if (std::memcmp(hd.magic, BIN_MAGIC, 8) != 0 || hd.key != key || hd.size == 0 || hd.size > MAX_BINARY) return 0;
  std::vector<char> blob(hd.size);
  // The peek demands that the file end exactly after the blob; trailing bytes count as damage.
  if (!in.read(blob.data(), (std::streamsize)blob.size()) || in.peek() != std::char_traits<char>::eof()) return 0;
  if (fnv(0xcbf29ce484222325ull, blob.data(), blob.size()) != hd.sum) return 0;
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
  }  // errors left by others must not count against the blob (a lost context keeps reporting one)
  GLuint id = glCreateProgram();
  // A driver may refuse a binary it no longer accepts; this shows as a GL error or a failed link
  // status.
  glProgramBinary(id, hd.format, blob.data(), (GLsizei)blob.size());
  GLint ok = 0;
  glGetProgramiv(id, GL_LINK_STATUS, &ok);
  if (glGetError() != GL_NO_ERROR || !ok) {
    glDeleteProgram(id);
    return 0;
  }
  return id;
}

// Written to a side file and renamed over; a cache that cannot be written only means compiling next time.
void save_binary(uint64_t key, GLuint id) {
  GLint len = 0;
  glGetProgramiv(id, GL_PROGRAM_BINARY_LENGTH, &len);
  if (len <= 0 || (uint32_t)len > MAX_BINARY || !files::make_dirs(program_cache_dir)) return;
  std::vector<char> blob((size_t)len);
  GLenum format = 0;
  GLsizei got = 0;
  glGetProgramBinary(id, len, &got, &format, blob.data());
  if (got <= 0 || glGetError() != GL_NO_ERROR) return;
  // The driver may write less than it announced, so the checksum and size are taken from the
  // trimmed blob.
  blob.resize((size_t)got);
  BinHead hd{};
  std::memcpy(hd.magic, BIN_MAGIC, 8);
  hd.key = key, hd.sum = fnv(0xcbf29ce484222325ull, blob.data(), blob.size());
  hd.format = format, hd.size = (uint32_t)blob.size();
  const std::string path = binary_path(key), side = path + ".part";
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&hd), sizeof hd);
    out.write(blob.data(), (std::streamsize)blob.size());
    if (!out) {
      // Closed before removal, because some systems do not delete an open file.
      out.close();
      std::remove(side.c_str());
      return;
    }
  }
  if (std::rename(side.c_str(), path.c_str()) != 0) std::remove(side.c_str());
}

}  // namespace

bool Program::build(const std::string& name, const char* vs, const char* fs, const std::string& defines) {
  // GLSL wants #version ahead of everything else, so the defines follow it.
  std::string head = "#version 330 core\n" + defines + "\n";
  const std::string vs_text = head + vs, fs_text = head + fs;
  _from_cache = false;
  // Uniform locations belong to one linked program and mean nothing for the next.
  _locs.clear();
  const bool cached = !program_cache_dir.empty() && binary_formats();
  uint64_t key = 0;
  if (cached) {
    key = 0xcbf29ce484222325ull;
    for (GLenum what : {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION}) key = fnv(key, gl_text(what));
    // Changing the "program 1" text changes every key, which leaves existing cache files unused.
    key = fnv(fnv(fnv(key, "program 1"), vs_text), fs_text);
    if (GLuint id = load_binary(key)) {
      _id = id;
      _from_cache = true;
      return true;
    }
  }
  GLuint v = compile(GL_VERTEX_SHADER, vs_text, name);
  GLuint f = compile(GL_FRAGMENT_SHADER, fs_text, name);
  // Checked after both stages have compiled, so errors in either are printed in one run.
  if (!v || !f) {
    if (v) glDeleteShader(v);
    if (f) glDeleteShader(f);
    return false;
  }
  _id = glCreateProgram();
  // The hint takes effect at link time, so it has to be set before glLinkProgram.
  if (cached) glProgramParameteri(_id, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
  glAttachShader(_id, v);
  glAttachShader(_id, f);
  glLinkProgram(_id);
  // GL only marks attached shaders for deletion; they go when the program does.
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
  // The result of saving is not checked: the program is usable either way.
  if (cached) save_binary(key, _id);
  return true;
}

GLint Program::loc(const char* name) {
  auto it = _locs.find(std::string_view(name));
  if (it != _locs.end()) return it->second;
  GLint l = glGetUniformLocation(_id, name);
  // A location of -1, for a name that is not an active uniform, is remembered too, so GL is asked
  // once per name.
  _locs.emplace(name, l);
  return l;
}

}  // namespace pw::gl
