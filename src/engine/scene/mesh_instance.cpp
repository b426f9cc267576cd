/*
 * Chooses the material for each surface and computes the matrices that deform a skinned mesh.
 * joint_matrices syncs the skeleton's pose before comparing versions, then reuses its stored
 * result while the skeleton, pose version and bind count are unchanged.
 */
#include "engine/scene/mesh_instance.h"

namespace pw {

MaterialPtr MeshInstance3D::get_surface_override_material(int i) const {
  return (i >= 0 && i < (int)surface_override.size()) ? surface_override[i] : nullptr;
}

void MeshInstance3D::set_surface_override_material(int i, MaterialPtr m) {
  if (i < 0) return;
  if ((int)surface_override.size() <= i) surface_override.resize(i + 1);
  surface_override[i] = std::move(m);
}

MaterialPtr MeshInstance3D::get_active_material(int i) const {
  if (material_override) return material_override;
  if (auto m = get_surface_override_material(i)) return m;
  return mesh ? mesh->surface_get_material(i) : nullptr;
}

// The mesh node's transform relative to the skeleton node, when the skeleton is an ancestor (the usual case);
// otherwise through world space.
static glm::mat4 relative_to(const Node3D* from, const Node3D* skel) {
  // Each ancestor multiplies on the left. The skeleton's own transform stays out because the loop
  // returns on reaching it, and parents that are not Node3D add nothing.
  glm::mat4 m(1.0f);
  for (const Node* n = from; n; n = n->parent()) {
    if (n == skel) return m;
    if (auto* n3 = dynamic_cast<const Node3D*>(n)) m = n3->transform() * m;
  }
  return glm::inverse(skel->global_transform()) * from->global_transform();
}

const std::vector<glm::mat4>& MeshInstance3D::joint_matrices() const {
  Skeleton3D* sk = skeleton.get();
  if (!skin || !sk) {
    _joints.clear();
    return _joints;
  }
  sk->sync_pose();
  if (_joints_skel == sk && _joints_version == sk->pose_version() && _joints.size() == skin->bind_bones.size())
    return _joints;
  const auto& g = sk->bone_globals();
  glm::mat4 to_mesh = glm::inverse(relative_to(this, sk));
  size_t n = skin->bind_bones.size();
  _joints.resize(n);
  for (size_t i = 0; i < n; i++) {
    int b = skin->bind_bones[i];
    glm::mat4 bone = (b >= 0 && b < (int)g.size()) ? g[b] : glm::mat4(1.0f);
    // Read right to left: bind pose to bone, bone to skeleton, skeleton to this node. A bind whose
    // bone index is out of range uses an identity bone.
    _joints[i] = to_mesh * bone * skin->inverse_binds[i];
  }
  _joints_skel = sk;
  _joints_version = sk->pose_version();
  return _joints;
}

}  // namespace pw
