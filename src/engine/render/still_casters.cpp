#include "engine/render/still_casters.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/render/gl_util.h"

namespace pw {

StillCasters::~StillCasters() {
  if (gl::context_alive()) release();
}

void StillCasters::release() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  vao_ = vbo_ = ibo_ = 0;
  count_ = 0;
  gpu_bytes_ = 0;
  made_ = false;
  keys_.clear();
  shapes_.clear();
}

void StillCasters::begin() {
  shapes_.clear();
  made_ = false;
}

void StillCasters::add(GLuint vao, GLsizei count, bool indexed, const glm::mat4* worlds, size_t n) {
  if (!vao || count <= 0 || n == 0) return;
  glBindVertexArray(vao);
  GLint vbo = 0, stride = 0, ibo = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &vbo);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  void* at = nullptr;
  glGetVertexAttribPointerv(0, GL_VERTEX_ATTRIB_ARRAY_POINTER, &at);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibo);
  glBindVertexArray(0);
  if (!vbo || (indexed && !ibo)) return;
  if (stride == 0) stride = 3 * sizeof(float);
  const size_t offset = (size_t)(uintptr_t)at;
  Shape s;
  size_t verts = (size_t)count;
  if (indexed) {
    GLint64 have = 0;
    glBindBuffer(GL_COPY_READ_BUFFER, (GLuint)ibo);
    glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &have);
    if ((size_t)have < (size_t)count * 4) return;
    s.idx.resize((size_t)count);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)count * 4, s.idx.data());
    verts = (size_t)*std::max_element(s.idx.begin(), s.idx.end()) + 1;
  }
  GLint64 have = 0;
  glBindBuffer(GL_COPY_READ_BUFFER, (GLuint)vbo);
  glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &have);
  // The last vertex needs only its position inside the buffer.
  const size_t need = offset + (verts - 1) * (size_t)stride + 3 * sizeof(float);
  if ((size_t)have < need) return;
  read_.resize(need - offset);
  glGetBufferSubData(GL_COPY_READ_BUFFER, (GLintptr)offset, (GLsizeiptr)read_.size(), read_.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  s.pos.resize(verts);
  for (size_t i = 0; i < verts; i++) std::memcpy(&s.pos[i], read_.data() + i * (size_t)stride, sizeof(glm::vec3));
  s.worlds.assign(worlds, worlds + n);
  shapes_.push_back(std::move(s));
}

bool StillCasters::finish(const std::vector<uint64_t>& keys) {
  size_t verts = 0, indices = 0;
  for (const Shape& s : shapes_) {
    verts += s.pos.size() * s.worlds.size();
    indices += (s.idx.empty() ? s.pos.size() : s.idx.size()) * s.worlds.size();
  }
  std::vector<uint8_t>().swap(read_);
  keys_ = keys;
  made_ = true;
  count_ = 0;
  if (verts == 0 || verts > std::numeric_limits<uint32_t>::max() ||
      indices > (size_t)std::numeric_limits<GLsizei>::max()) {
    shapes_.clear();
    return false;
  }
  if (!vao_) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  } else {
    glBindVertexArray(vao_);
  }
  // Written straight into the driver's memory: the placed copy can be megabytes, and it is needed only there.
  const size_t vbytes = verts * sizeof(glm::vec3), ibytes = indices * sizeof(uint32_t);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)vbytes, nullptr, GL_STATIC_DRAW);
  auto* vp = static_cast<glm::vec3*>(
      glMapBufferRange(GL_ARRAY_BUFFER, 0, (GLsizeiptr)vbytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)ibytes, nullptr, GL_STATIC_DRAW);
  auto* ip = static_cast<uint32_t*>(glMapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, (GLsizeiptr)ibytes,
                                                     GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  bool ok = vp && ip;
  if (ok) {
    uint32_t base = 0;
    for (const Shape& s : shapes_)
      for (const glm::mat4& w : s.worlds) {
        for (const glm::vec3& p : s.pos) *vp++ = glm::vec3(w * glm::vec4(p, 1.0f));
        if (s.idx.empty())
          for (uint32_t i = 0; i < (uint32_t)s.pos.size(); i++) *ip++ = base + i;
        else
          for (uint32_t i : s.idx) *ip++ = base + i;
        base += (uint32_t)s.pos.size();
      }
  }
  // Contents lost while mapped (GL_FALSE) would draw garbage: left empty then, and the shapes draw one by one.
  if (vp && glUnmapBuffer(GL_ARRAY_BUFFER) == GL_FALSE) ok = false;
  if (ip && glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) == GL_FALSE) ok = false;
  glBindVertexArray(0);
  shapes_.clear();
  shapes_.shrink_to_fit();
  if (!ok) return false;
  count_ = (GLsizei)indices;
  gpu_bytes_ = vbytes + ibytes;
  return true;
}

void StillCasters::draw() const {
  if (!ready()) return;
  glBindVertexArray(vao_);
  // Attributes without an array read these values: the instance matrix of the depth program is the identity.
  glVertexAttrib4f(6, 1, 0, 0, 0);
  glVertexAttrib4f(7, 0, 1, 0, 0);
  glVertexAttrib4f(8, 0, 0, 1, 0);
  glVertexAttrib4f(9, 0, 0, 0, 1);
  glDrawElements(GL_TRIANGLES, count_, GL_UNSIGNED_INT, nullptr);
}

}  // namespace pw
