#pragma once
// The scenery's shadow casters put together: the shapes of every still caster in one buffer of positions, so
// that the cached scenery shadow map is redrawn in one multi-draw call when a piece of scenery moves or goes
// (drawn shape by shape, a redraw added some forty calls to a single frame of a late battle). The places come
// from the frame's instance buffer as for any instanced draw; the shapes are copied once, not once per place
// (placed copies of a battle's scenery came to over four megabytes). The full tier's figures use a second one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <epoxy/gl.h>

namespace pw {

class StillCasters {
 public:
  // One shape at its places: `instances` from `first_instance` on in the bound instance buffer.
  struct Cast {
    uint64_t shape;
    uint32_t instances, first_instance;
  };

  // Skinned shapes keep their joints and weights (attributes 4 and 5) and read their pose through attributes 12
  // and 13 of the instance buffer.
  explicit StillCasters(bool skinned = false) : skinned_(skinned) {}
  ~StillCasters();
  StillCasters(const StillCasters&) = delete;
  StillCasters& operator=(const StillCasters&) = delete;

  // The driver draws a list of instanced draws in one call (4.3, or ARB_multi_draw_indirect).
  static bool supported();
  // Whether the shape `id` is in the buffer.
  bool has(uint64_t id) const;
  // Shapes to add: add() each, then finish(). `append`: after the ones held (else in their place). The held set
  // stays usable until finish().
  void begin(bool append);
  // A shape as drawn through `vao` (positions in attribute 0, with joints and weights in 4 and 5 if skinned, all
  // from one buffer; `count` vertices from the first, or `count` indices from the VAO's element buffer), read back
  // from the driver.
  void add(uint64_t id, GLuint vao, GLsizei count, bool indexed);
  // The new shapes to the GPU; the instance attributes read `inst_vbo` (an Inst of 128 bytes: matrix first).
  // False when a shape could not be read or the set does not fit 32-bit indices: then nothing new is held (and,
  // not appending, nothing at all).
  bool finish(GLuint inst_vbo);
  // The shapes at their places in one call, with the depth program bound. False, drawing nothing, when a shape
  // is missing.
  bool draw(const std::vector<Cast>& list, long long* triangles);
  size_t gpu_bytes() const { return gpu_bytes_; }
  size_t shapes() const { return ranges_.size(); }
  // Frees the GL objects (the context is going).
  void release();
  // The caller's mark for the last set of shapes that could not be read (0: none).
  uint64_t failed_set = 0;

 private:
  struct Range {
    uint64_t id;
    uint32_t count, first;  // indices, and where they start
    int32_t base;           // first vertex
  };
  struct Cmd {
    uint32_t count, instances, first, base, first_instance;
  };
  const Range* find(uint64_t id) const;
  std::vector<Range> ranges_, pending_;  // by id
  std::vector<float> pos_;               // the set being added: vertices (3 or 11 floats) and indices
  std::vector<uint32_t> idx_;
  std::vector<uint8_t> read_;  // scratch for read-backs
  std::vector<Cmd> cmds_;
  bool failed_ = false, append_ = false;
  const bool skinned_;
  GLuint vao_ = 0, vbo_ = 0, ibo_ = 0, cmd_buf_ = 0;
  size_t cmd_cap_ = 0, gpu_bytes_ = 0;
  size_t vcap_ = 0, icap_ = 0, vused_ = 0, iused_ = 0;  // in floats and indices
};

}  // namespace pw
