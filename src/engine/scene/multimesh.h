#pragma once
// One mesh drawn once per transform in a single instanced draw.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/scene/mesh.h"
#include "engine/scene/visual_instance.h"

namespace pw {

class MultiMesh {
 public:
  MeshPtr mesh;
  std::vector<glm::mat4> transforms;
  // Per-instance colours multiplying the material's albedo; used when `use_colors` is set.
  bool use_colors = false;
  std::vector<glm::vec4> colors;
  uint64_t version = 1;  // bump after editing transforms or colours
  mutable std::shared_ptr<void> gpu;
  mutable uint64_t gpu_version = 0;

  int instance_count() const { return (int)transforms.size(); }
  void set_instance_count(int n);
  void set_instance_transform(int i, const glm::mat4& m);
  void set_instance_color(int i, const glm::vec4& c);
  void changed() { version++; }
  // Bounds of the mesh at every instance transform.
  Aabb get_aabb() const;
};

class MultiMeshInstance3D : public GeometryInstance3D {
 public:
  using GeometryInstance3D::GeometryInstance3D;
  std::shared_ptr<MultiMesh> multimesh;
  Aabb get_aabb() const override { return multimesh ? multimesh->get_aabb() : Aabb(); }
};

}  // namespace pw
