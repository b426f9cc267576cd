#pragma once
// Every clip of a skinned model sampled at 60 frames a second or more into skinning matrices, shared by all copies of
// the model, so a figure is posed on the GPU from its clip and time alone. A figure in the middle of a cross-fade is
// posed on the CPU, which blends each bone's own rotation: blending whole-body frames would bend limbs differently.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/animation.h"
#include "engine/scene/skeleton.h"

namespace pw {

class MeshInstance3D;

struct PoseBake {
  // One skinning matrix (to_mesh * bone * inverse bind) as a rotation and translation (a unit dual quaternion)
  // after a symmetric stretch: frames blend along the arc a bone swings, not across it, and a rig's scaled
  // bones keep their exact shape.
  struct Joint {
    glm::vec4 real, dual;  // quaternions as x, y, z, w
    glm::vec4 stretch_a;   // xx, yy, zz, xy
    glm::vec4 stretch_b;   // xz, yz, unused
  };
  static_assert(sizeof(Joint) == 64, "four texels");
  struct Clip {
    uint32_t first = 0;  // joint index of the clip's frame 0 in the whole bake's layout
    int frames = 1;      // frame k shows clip time k / rate
    float rate = 0.0f;
    // Baked on first use (most figures play a few of their clips): frames * joints, or empty.
    mutable std::vector<Joint> data;
    mutable int8_t state = 0;  // 0 not yet, 1 baked, -1 cannot be (a joint that mirrors)
  };
  int joints = 0;  // per frame, one per skin bind
  std::vector<Clip> clips;
  uint32_t total = 0;       // joints in the whole layout
  glm::mat4 to_mesh{1.0f};  // the mesh node's place under the skeleton when baked
  // What the frames are made from; they outlive the bake (the cache holds them).
  const AnimationLibrary* lib = nullptr;
  const SkeletonData* skel = nullptr;
  const Skin* skin = nullptr;

  // Bakes a clip's frames on first use; false when it cannot be posed from frames.
  bool ready(int clip) const;
  // Frames a figure shows at clip time t: joint index of frame a (the next is a + joints) and the blend.
  void locate(int clip, float t, uint32_t* a, float* f) const;
  // Joint j at clip time t as the vertex shader computes it, blended between the two frames.
  glm::mat4 joint(int clip, float t, int j) const;

  static constexpr double RATE = 60.0;  // frames per second of clip time at least

  // The bake a skinned mesh draws from, made on first use; null when its figure cannot be posed from one (plain
  // nodes animated, no player posing on demand, a mesh placed under its skeleton in more than a few ways).
  static const PoseBake* for_mesh(const MeshInstance3D& mi);
  // A new bake for a skin posed by a skeleton of `sd` (clips baked as they are first made ready).
  static std::unique_ptr<PoseBake> make(const AnimationLibrary& lib, const SkeletonData& sd, const Skin& skin,
                                        const glm::mat4& to_mesh);
  // Where GPU posing stands: on unless PW_CPU_POSE=1 in the environment; a renderer flag may turn it off.
  static bool enabled();
  static void set_enabled(bool on);
};

}  // namespace pw
