#pragma once
// The scenery's shadow casters put together: every still caster's triangles, placed in the world, in one vertex
// buffer, so that the cached scenery shadow map is redrawn in one draw when a piece of scenery moves or goes
// (drawn shape by shape, the redraw added some forty calls to a single frame of a late battle).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

namespace pw {

class StillCasters {
 public:
  StillCasters() = default;
  ~StillCasters();
  StillCasters(const StillCasters&) = delete;
  StillCasters& operator=(const StillCasters&) = delete;

  // Whether the buffer was made for exactly this set of casters (sorted keys).
  bool holds(const std::vector<uint64_t>& keys) const { return made_ && keys == keys_; }
  // A new set: add() each shape with its places, then finish().
  void begin();
  // A shape as drawn through `vao` (positions in attribute 0; `count` vertices from the first, or `count` indices
  // from the VAO's element buffer) at each of the `n` places in `worlds`. Its vertex data is read back from the
  // driver once per set.
  void add(GLuint vao, GLsizei count, bool indexed, const glm::mat4* worlds, size_t n);
  // The set, placed, to the GPU; nothing of it stays on the CPU. False (and nothing to draw) when it is empty or
  // does not fit 32-bit indices.
  bool finish(const std::vector<uint64_t>& keys);
  // The whole set in one call, with the depth program bound (its per-instance matrix held at the identity).
  void draw() const;
  bool ready() const { return made_ && count_ > 0; }
  long long triangles() const { return count_ / 3; }
  size_t gpu_bytes() const { return gpu_bytes_; }
  // Frees the GL objects (the context is going, or the shadow maps are remade).
  void release();

 private:
  struct Shape {
    std::vector<glm::vec3> pos;
    std::vector<uint32_t> idx;  // empty: the vertices in order
    std::vector<glm::mat4> worlds;
  };
  std::vector<Shape> shapes_;
  std::vector<uint8_t> read_;  // scratch for read-backs
  std::vector<uint64_t> keys_;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLsizei count_ = 0;
  size_t gpu_bytes_ = 0;
  bool made_ = false;
};

}  // namespace pw
