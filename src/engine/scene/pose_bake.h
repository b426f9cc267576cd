#pragma once
// Every clip of a skinned model sampled at a fixed rate into skinning matrices, shared by all copies of the model,
// so a figure is posed on the GPU from its clip, time and fade alone.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/animation.h"
#include "engine/scene/skeleton.h"

namespace pw {

class MeshInstance3D;

struct PoseBake {
  struct Clip {
    uint32_t first = 0;  // matrix index of the clip's frame 0
    int frames = 1;      // evenly spaced over the clip, first and last key included
    float length = 0.0f;
  };
  int joints = 0;  // matrices per frame, one per skin bind
  std::vector<Clip> clips;
  std::vector<glm::mat4> mats;  // to_mesh * bone * inverse bind, frame after frame
  glm::mat4 to_mesh{1.0f};      // the mesh node's place under the skeleton when baked

  // Frames a figure shows at clip time t: matrix index of frame a (and of the next, a + joints) and the blend.
  void locate(int clip, float t, uint32_t* a, float* f) const;
  // Matrix j of the pose at time t, blended between the two frames as the vertex shader does.
  glm::mat4 sample(int clip, float t, int j) const;

  static constexpr double RATE = 60.0;  // frames per second of clip time at least

  // The bake a skinned mesh draws from, made on first use; null when its figure cannot be posed from one (plain
  // nodes animated, no player posing on demand, a mesh placed otherwise than the copy it was baked from).
  static const PoseBake* for_mesh(const MeshInstance3D& mi);
  // Bakes and memory of all bakes so far (for the stats overlay and tests).
  static size_t total_bytes();
  // Where GPU posing stands: on unless PW_CPU_POSE=1 in the environment; a renderer flag may turn it off.
  static bool enabled();
  static void set_enabled(bool on);
};

}  // namespace pw
