#include "engine/scene/skeleton.h"

#include <glm/gtc/matrix_transform.hpp>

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

const std::vector<glm::mat4>& Skeleton3D::bone_globals() const {
  if (_globals_version == _pose_version) return _globals;
  int n = bone_count();
  _globals.resize(n);
  for (int i = 0; i < n; i++) {
    // T * R * S, composed by hand (non-uniform scale must not leak into the rotation).
    glm::mat4 m = glm::translate(glm::mat4(1.0f), pose_position[i]) * glm::mat4_cast(pose_rotation[i]);
    m = glm::scale(m, pose_scale[i]);
    int p = _data->bones[i].parent;
    _globals[i] = p >= 0 ? _globals[p] * m : m;
  }
  _globals_version = _pose_version;
  return _globals;
}

}  // namespace pw
