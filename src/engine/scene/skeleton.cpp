/*
 * Holds each skeleton copy's local pose and turns it into matrices relative to the skeleton node.
 * A driver may leave the pose owed: bone_globals() has it written first and then caches all
 * matrices under the pose version, while bone_global() asks the driver for a single bone.
 */
#include "engine/scene/skeleton.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/animation.h"

namespace pw {

int SkeletonData::find_bone(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); i++)
    if (bones[i].name == name) return (int)i;
  return -1;
}

void Skeleton3D::set_data(std::shared_ptr<const SkeletonData> d) {
  _data = std::move(d);
  reset_pose();
}

void Skeleton3D::reset_pose() {
  int n = bone_count();
  pose_position.resize(n);
  pose_rotation.resize(n);
  pose_scale.resize(n);
  for (int i = 0; i < n; i++) {
    auto& b = _data->bones[i];
    pose_position[i] = b.rest_position;
    pose_rotation[i] = b.rest_rotation;
    pose_scale[i] = b.rest_scale;
  }
  pose_changed();
}

AnimationPlayer* Skeleton3D::driver() const { return _driver.get(); }

void Skeleton3D::sync_pose() const {
  if (!_owed) return;
  // Cleared before the driver writes, so a read of the pose from inside that call does not start
  // it again.
  _owed = false;
  if (AnimationPlayer* p = _driver.get()) p->write_pose();
}

static glm::mat4 local_of(const glm::vec3& p, const glm::quat& r, const glm::vec3& s) {
  return glm::scale(glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r), s);
}

// An index out of range gives the identity. Otherwise the parents are walked up to the root, e.g.
// 5, 2, 0, and multiplied back as 0, 2, 5.
glm::mat4 Skeleton3D::bone_global(int bone) const {
  if (bone < 0 || bone >= bone_count()) return glm::mat4(1.0f);
  if (_owed)
    if (AnimationPlayer* p = _driver.get()) return p->bone_global(this, bone);
  std::vector<int> chain;
  for (int b = bone; b >= 0; b = _data->bones[b].parent) chain.push_back(b);
  int n = (int)chain.size();
  // Root first, in the same order of products as bone_globals().
  glm::mat4 m = local_of(pose_position[chain[n - 1]], pose_rotation[chain[n - 1]], pose_scale[chain[n - 1]]);
  for (int k = n - 2; k >= 0; k--)
    m = m * local_of(pose_position[chain[k]], pose_rotation[chain[k]], pose_scale[chain[k]]);
  return m;
}

const std::vector<glm::mat4>& Skeleton3D::bone_globals() const {
  sync_pose();
  if (_globals_version == _pose_version) return _globals;
  int n = bone_count();
  _globals.resize(n);
  for (int i = 0; i < n; i++) {
    // T * R * S, composed by hand (non-uniform scale must not leak into the rotation).
    glm::mat4 m = glm::translate(glm::mat4(1.0f), pose_position[i]) * glm::mat4_cast(pose_rotation[i]);
    m = glm::scale(m, pose_scale[i]);
    int p = _data->bones[i].parent;
    // Parents have lower indices, so the parent's matrix is already the new one here.
    _globals[i] = p >= 0 ? _globals[p] * m : m;
  }
  _globals_version = _pose_version;
  return _globals;
}

}  // namespace pw
