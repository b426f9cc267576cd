/*
 * Copies the vertices and indices of separate shapes out of their own VAOs into one shared vertex
 * buffer and one index buffer, so that a list of them can be drawn by a single indirect
 * multi-draw. A set is built by begin, then add for each shape, then finish: add gathers data on
 * the CPU in pos_ and idx_ and notes each shape's place in pending_, while finish uploads it and
 * moves the notes to ranges_. draw turns each entry of its list into one indirect command through
 * ranges_.
 */
#include "engine/render/still_casters.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/render/gl_util.h"

namespace pw {

// Deleting GL objects needs a live context; once it is gone, the handles are simply dropped.
StillCasters::~StillCasters() {
  if (gl::context_alive()) release();
}

bool StillCasters::supported() {
  // Asked once and remembered; the first call needs a current GL context.
  static const bool yes = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect");
  return yes;
}

void StillCasters::release() {
  if (vao_) glDeleteVertexArrays(1, &vao_);
  GLuint bufs[3] = {vbo_, ibo_, cmd_buf_};
  for (GLuint b : bufs)
    if (b) glDeleteBuffers(1, &b);
  // Zeroed handles and capacities make the next finish() create everything afresh.
  vao_ = vbo_ = ibo_ = cmd_buf_ = 0;
  cmd_cap_ = gpu_bytes_ = vcap_ = icap_ = vused_ = iused_ = 0;
  ranges_.clear();
  pending_.clear();
}

const StillCasters::Range* StillCasters::find(uint64_t id) const {
  // Binary search, so ranges_ must stay sorted by id. The pointer returned goes into ranges_ and
  // does not outlast the next finish() or release().
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), id, [](const Range& r, uint64_t v) { return r.id < v; });
  return it != ranges_.end() && it->id == id ? &*it : nullptr;
}

bool StillCasters::has(uint64_t id) const { return find(id) != nullptr; }

void StillCasters::begin(bool append) {
  // Appending to an empty set becomes a replacement, so vused_ and iused_ left from a set that was
  // dropped are not counted as kept data.
  append_ = append && !ranges_.empty();
  pending_.clear();
  pos_.clear();
  idx_.clear();
  failed_ = false;
}

void StillCasters::add(uint64_t id, GLuint vao, GLsizei count, bool indexed) {
  if (failed_) return;
  // Each early return below leaves this set, which makes later add() calls do nothing and finish()
  // return false.
  failed_ = true;  // until read whole
  if (!vao || count <= 0) return;
  // Attribute 0, then 4 and 5 for a skinned shape: 3, 4 and 4 floats, all in one buffer.
  const int attrs[3] = {0, 4, 5};
  const int want[3] = {3, 4, 4};
  const int n_attrs = skinned_ ? 3 : 1;
  glBindVertexArray(vao);
  GLint vbo = 0, stride = 0, ibo = 0;
  size_t offs[3] = {0, 0, 0};
  bool usable = true;
  for (int a = 0; a < n_attrs; a++) {
    GLint buf = 0, st = 0, comps = 0, type = 0, on = 0;
    glGetVertexAttribiv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    glGetVertexAttribiv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buf);
    glGetVertexAttribiv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_STRIDE, &st);
    glGetVertexAttribiv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_SIZE, &comps);
    glGetVertexAttribiv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    void* at = nullptr;
    glGetVertexAttribPointerv(attrs[a], GL_VERTEX_ATTRIB_ARRAY_POINTER, &at);
    // Attribute 0 sets the buffer and stride that the other attributes must share, since one
    // read-back has to cover them all.
    if (a == 0) vbo = buf, stride = st;
    offs[a] = (size_t)(uintptr_t)at;
    usable = usable && on && buf && buf == vbo && st == stride && comps == want[a] && type == GL_FLOAT;
  }
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibo);
  glBindVertexArray(0);
  if (!usable || (indexed && !ibo)) return;
  const size_t per = skinned_ ? 11 : 3;
  // In GL a stride of 0 means tightly packed: 12 bytes for three floats.
  if (stride == 0) stride = (GLint)(want[0] * sizeof(float));
  const size_t first = idx_.size();  // in this set's indices; the buffer's own start comes after what it keeps
  size_t verts = (size_t)count;
  if (indexed) {
    GLint64 have = 0;
    glBindBuffer(GL_COPY_READ_BUFFER, (GLuint)ibo);
    glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &have);
    // Indices are read as 32-bit: 36 of them need 144 bytes in the buffer.
    if ((size_t)have < (size_t)count * 4) {
      glBindBuffer(GL_COPY_READ_BUFFER, 0);
      return;
    }
    idx_.resize(first + (size_t)count);
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, (GLsizeiptr)count * 4, idx_.data() + first);
    // The highest index tells how many vertices to copy: indices 0 to 23 mean 24 vertices.
    verts = (size_t)*std::max_element(idx_.begin() + (long)first, idx_.end()) + 1;
  } else {
    // A shape without indices gets 0, 1, 2 and so on, so that it fits the same indexed multi-draw
    // as the rest.
    for (uint32_t i = 0; i < (uint32_t)count; i++) idx_.push_back(i);
  }
  // From the first attribute's start to the last vertex's last attribute.
  const size_t lo = *std::min_element(offs, offs + n_attrs);
  size_t hi = 0;
  for (int a = 0; a < n_attrs; a++) hi = std::max(hi, offs[a] + want[a] * sizeof(float));
  // The last vertex counts only up to the end of its last attribute. With positions at offset 0
  // and a stride of 32, ten vertices need 9 * 32 + 12 = 300 bytes, not 320.
  const size_t need = (verts - 1) * (size_t)stride + hi;
  GLint64 have = 0;
  glBindBuffer(GL_COPY_READ_BUFFER, (GLuint)vbo);
  glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &have);
  const size_t kept = append_ ? vused_ / per : 0;
  // The base vertex of an indirect command is a signed 32-bit number, so kept and new vertices
  // together must stay within that range.
  if ((size_t)have < need || kept + pos_.size() / per + verts > (size_t)std::numeric_limits<int32_t>::max()) {
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    // Takes back the indices already added for this shape.
    idx_.resize(first);
    return;
  }
  read_.resize(need - lo);
  glGetBufferSubData(GL_COPY_READ_BUFFER, (GLintptr)lo, (GLsizeiptr)read_.size(), read_.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  const size_t base = pos_.size() / per;
  pos_.resize(pos_.size() + verts * per);
  float* out = &pos_[base * per];
  // Repacks each vertex to 3 or 11 floats without gaps. read_ starts at byte lo of the source
  // buffer, hence the offsets less lo.
  for (size_t i = 0; i < verts; i++) {
    for (int a = 0; a < n_attrs; a++) {
      std::memcpy(out, read_.data() + i * (size_t)stride + (offs[a] - lo), want[a] * sizeof(float));
      out += want[a];
    }
  }
  // The base vertex already counts the kept vertices, but the first index is still relative to
  // idx_; finish() shifts it.
  pending_.push_back(Range{id, (uint32_t)count, (uint32_t)first, (int32_t)(kept + base)});
  failed_ = false;
}

// A buffer of at least `need` elements of 4 bytes holding the first `keep` of the old one: grown (by half again at
// least) or, when far larger than needed, made smaller.
static void fit_buffer(GLuint& buf, size_t& cap, size_t keep, size_t need) {
  // With data to keep, a buffer that is large enough stays. With none, it must also not be
  // oversized: for a need of 1000, a capacity of 3000 stays (the limit is 3024), but 4000 is
  // replaced by 1250.
  if (buf && need <= cap && (keep > 0 || cap <= 2 * need + 1024)) return;
  size_t grown = keep > 0 ? std::max(need, cap + cap / 2) : need + need / 4;
  GLuint fresh = 0;
  glGenBuffers(1, &fresh);
  glBindBuffer(GL_COPY_WRITE_BUFFER, fresh);
  glBufferData(GL_COPY_WRITE_BUFFER, (GLsizeiptr)(grown * 4), nullptr, GL_STATIC_DRAW);
  if (keep > 0 && buf) {
    glBindBuffer(GL_COPY_READ_BUFFER, buf);
    // The kept part is copied between the buffers by GL, without a trip through CPU memory.
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, (GLsizeiptr)(keep * 4));
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (buf) glDeleteBuffers(1, &buf);
  buf = fresh;
  cap = grown;
}

bool StillCasters::finish(GLuint inst_vbo) {
  std::vector<uint8_t>().swap(read_);
  const size_t keep_v = append_ ? vused_ : 0, keep_i = append_ ? iused_ : 0;
  // On failure the GPU buffers are left alone, so when appending, the old ranges still match their
  // contents.
  if (failed_ || pending_.empty() || keep_i + idx_.size() > std::numeric_limits<uint32_t>::max()) {
    if (!append_) ranges_.clear();
    pending_.clear();
    std::vector<float>().swap(pos_);
    std::vector<uint32_t>().swap(idx_);
    return false;
  }
  if (!vao_) {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &cmd_buf_);
  }
  fit_buffer(vbo_, vcap_, keep_v, keep_v + pos_.size());
  fit_buffer(ibo_, icap_, keep_i, keep_i + idx_.size());
  // The attribute pointers are set on every finish(), because fit_buffer may have replaced the
  // buffers that the VAO refers to.
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = skinned_ ? 44 : 12;
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  if (skinned_) {
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, (void*)12);
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, (void*)28);
  }
  glBufferSubData(GL_ARRAY_BUFFER, (GLintptr)(keep_v * 4), (GLsizeiptr)(pos_.size() * 4), pos_.data());
  // The places: each draw's instances from its base instance on, as the instanced casters read them (the
  // matrix, then for a figure where its bones are: extra and pose).
  glBindBuffer(GL_ARRAY_BUFFER, inst_vbo);
  // k = 0 to 3 gives the matrix columns, attributes 6 to 9 at bytes 0 to 48; k = 4 and 5 give
  // attributes 12 and 13 at bytes 96 and 112.
  for (int k = 0; k < 6; k++) {
    if (k >= 4 && !skinned_) break;
    const int a = k < 4 ? 6 + k : 12 + (k - 4);
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, 128, (void*)(intptr_t)(k < 4 ? k * 16 : 96 + (k - 4) * 16));
    glVertexAttribDivisor(a, 1);
  }
  // The element buffer binding belongs to the VAO, so it must be made while vao_ is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, (GLintptr)(keep_i * 4), (GLsizeiptr)(idx_.size() * 4), idx_.data());
  glBindVertexArray(0);
  // From places in the new set to places in the whole buffer: with 300 indices kept, a first of 36
  // becomes 336.
  for (Range& r : pending_) r.first += (uint32_t)keep_i;
  if (!append_) ranges_.clear();
  ranges_.insert(ranges_.end(), pending_.begin(), pending_.end());
  // find() relies on this order.
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.id < b.id; });
  vused_ = keep_v + pos_.size();
  iused_ = keep_i + idx_.size();
  gpu_bytes_ = (vcap_ + icap_) * 4;
  pending_.clear();
  std::vector<float>().swap(pos_);
  std::vector<uint32_t>().swap(idx_);
  return true;
}

bool StillCasters::draw(const std::vector<Cast>& list, long long* triangles) {
  cmds_.clear();
  long long tris = 0;
  for (const Cast& c : list) {
    // Every shape is looked up before any GL call, so a missing one leaves nothing half drawn.
    const Range* r = find(c.shape);
    if (!r) return false;
    cmds_.push_back(Cmd{r->count, c.instances, r->first, (uint32_t)r->base, c.first_instance});
    // A shape of 36 indices at 5 places counts as 12 * 5 = 60 triangles.
    tris += (long long)(r->count / 3) * c.instances;
  }
  // An empty list succeeds, but leaves *triangles untouched.
  if (cmds_.empty()) return true;
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, cmd_buf_);
  const size_t bytes = cmds_.size() * sizeof(Cmd);
  if (bytes > cmd_cap_) {
    cmd_cap_ = std::max(bytes, cmd_cap_ * 2);
    glBufferData(GL_DRAW_INDIRECT_BUFFER, (GLsizeiptr)cmd_cap_, nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_DRAW_INDIRECT_BUFFER, 0, (GLsizeiptr)bytes, cmds_.data());
  glBindVertexArray(vao_);
  // The last 0 says that the commands are tightly packed, so Cmd must keep the five 32-bit fields
  // in the order that GL lays down. vao_ stays bound afterwards.
  glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr, (GLsizei)cmds_.size(), 0);
  glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
  if (triangles) *triangles = tris;
  return true;
}

}  // namespace pw
