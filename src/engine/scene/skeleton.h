#pragma once
// Bones of a skinned model. Bone names, parents and rest poses are shared by all copies of a model; each copy
// has its own pose. Bone matrices are computed on demand, once per pose change.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node3d.h"

namespace pw {

class AnimationPlayer;

struct Bone {
  std::string name;
  int parent = -1;  // always lower than the bone's own index
  glm::vec3 rest_position{0.0f};
  glm::quat rest_rotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 rest_scale{1.0f};
};

struct SkeletonData {
  std::vector<Bone> bones;
  int find_bone(const std::string& name) const;
};

// Which skeleton bones a skinned mesh binds to, with the inverse bind matrix of each (mesh space -> bone space).
struct Skin {
  std::vector<int> bind_bones;
  std::vector<glm::mat4> inverse_binds;
};

class Skeleton3D : public Node3D {
 public:
  using Node3D::Node3D;

  void set_data(std::shared_ptr<const SkeletonData> d);
  const std::shared_ptr<const SkeletonData>& data() const { return _data; }
  int bone_count() const { return _data ? (int)_data->bones.size() : 0; }
  int find_bone(const std::string& name) const { return _data ? _data->find_bone(name) : -1; }
  void reset_pose();

  // Local pose per bone, written by the animation player; call pose_changed() after writing. A player that poses
  // on demand writes them only when they are read: call sync_pose() before reading them directly.
  std::vector<glm::vec3> pose_position;
  std::vector<glm::quat> pose_rotation;
  std::vector<glm::vec3> pose_scale;
  void pose_changed() { _pose_version++; }
  uint64_t pose_version() const { return _pose_version; }

  // Each bone's transform relative to the skeleton node for the current pose.
  const std::vector<glm::mat4>& bone_globals() const;
  // One bone's transform relative to the skeleton node, without posing the whole skeleton when it is owed.
  glm::mat4 bone_global(int bone) const;
  void sync_pose() const;
  // The player posing this skeleton on demand (null when poses are written on every step).
  AnimationPlayer* driver() const;

 private:
  friend class AnimationPlayer;
  Ref<AnimationPlayer> _driver;
  mutable bool _owed = false;  // the driver has stepped since the pose was last written
  std::shared_ptr<const SkeletonData> _data;
  uint64_t _pose_version = 1;
  mutable uint64_t _globals_version = 0;
  mutable std::vector<glm::mat4> _globals;
};

}  // namespace pw
