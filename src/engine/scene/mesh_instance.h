#pragma once
// A node that draws a mesh, with material overrides for the whole node or per surface, optionally skinned.
#include <memory>
#include <vector>

#include "engine/scene/mesh.h"
#include "engine/scene/skeleton.h"
#include "engine/scene/visual_instance.h"

namespace pw {

struct PoseBake;

class MeshInstance3D : public GeometryInstance3D {
 public:
  using GeometryInstance3D::GeometryInstance3D;
  MeshInstance3D(std::string name, MeshPtr m) : GeometryInstance3D(std::move(name)), mesh(std::move(m)) {}

  MeshPtr mesh;
  // Per-surface overrides (index = surface); empty entries fall through to the mesh's own material.
  std::vector<MaterialPtr> surface_override;

  MaterialPtr get_surface_override_material(int i) const;
  void set_surface_override_material(int i, MaterialPtr m);
  // What the renderer draws surface i with: the node override, else the surface override, else the mesh's.
  MaterialPtr get_active_material(int i) const;

  // Skinning: the skin of this mesh and the skeleton (in the same model copy) that poses it.
  std::shared_ptr<const Skin> skin;
  Ref<Skeleton3D> skeleton;
  bool is_skinned() const { return skin && skeleton && mesh && mesh->skinned(); }
  // One matrix per skin bind for the current pose: maps a bind-pose vertex of the mesh into this node's space.
  // Recomputed only when the skeleton's pose changed. Empty when not skinned.
  const std::vector<glm::mat4>& joint_matrices() const;

  Aabb get_aabb() const override { return mesh ? mesh->get_aabb() : Aabb(); }

 private:
  friend struct PoseBake;
  mutable const void* _bake_lib = nullptr;
  mutable const void* _bake_skin = nullptr;
  mutable const void* _bake_skel = nullptr;
  mutable const PoseBake* _bake = nullptr;
  mutable std::vector<glm::mat4> _joints;
  mutable uint64_t _joints_version = 0;
  mutable const Skeleton3D* _joints_skel = nullptr;
};

}  // namespace pw
