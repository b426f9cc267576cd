#pragma once
// Mesh data on the CPU: surfaces of triangles with their materials. The renderer uploads a mesh on first draw
// (into `gpu`) and again whenever `version` has moved on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/aabb.h"
#include "engine/scene/material.h"

namespace pw {

struct Surface {
  enum class Primitive { TRIANGLES, LINES };
  Primitive primitive = Primitive::TRIANGLES;
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;    // same count as positions, or empty
  std::vector<glm::vec2> uvs;        // same count as positions, or empty
  std::vector<glm::vec4> colors;     // optional vertex colours
  std::vector<glm::u16vec4> joints;  // skinning: four joint indices into the instance's Skin binds
  std::vector<glm::vec4> weights;    // skinning: four weights summing to 1
  std::vector<uint32_t> indices;     // empty: positions are drawn in order
  std::shared_ptr<Material> material;
  Aabb aabb;  // local bounds of this surface (refreshed by Mesh::commit)

  bool skinned() const { return !joints.empty() && joints.size() == positions.size(); }
  size_t triangle_count() const { return (indices.empty() ? positions.size() : indices.size()) / 3; }
};

class Mesh {
 public:
  std::string name;
  std::vector<Surface> surfaces;
  uint64_t version = 1;
  mutable std::shared_ptr<void> gpu;
  mutable uint64_t gpu_version = 0;

  int surface_count() const { return (int)surfaces.size(); }
  std::shared_ptr<Material> surface_get_material(int i) const {
    return (i >= 0 && i < (int)surfaces.size()) ? surfaces[i].material : nullptr;
  }
  void surface_set_material(int i, std::shared_ptr<Material> m) {
    if (i >= 0 && i < (int)surfaces.size()) surfaces[i].material = std::move(m);
  }
  // Adds a surface (computes its bounds) and returns its index.
  int add_surface(Surface s);
  // Call after editing vertex data: refreshes the bounds and bumps the version.
  void commit();
  // Local bounds of all surfaces.
  const Aabb& get_aabb() const { return _aabb; }
  bool skinned() const;

 private:
  Aabb _aabb;
};

using MeshPtr = std::shared_ptr<Mesh>;

// Primitive meshes, sized like the usual engine primitives. All are centred on the origin unless noted, with one
// surface carrying `mat` (may be null: the renderer's default material).
namespace primitives {
// Box of the given full size.
MeshPtr box(glm::vec3 size = glm::vec3(1.0f), MaterialPtr mat = nullptr);
// Sphere (or ellipsoid) of the given radius and full height; `height` = 2 * radius is round.
MeshPtr sphere(float radius = 0.5f, float height = 1.0f, int radial_segments = 24, int rings = 12,
               MaterialPtr mat = nullptr);
// Cylinder along y, or a truncated cone when the radii differ (a radius of 0 makes a cone).
MeshPtr cylinder(float top_radius = 0.5f, float bottom_radius = 0.5f, float height = 1.0f, int radial_segments = 16,
                 bool cap_top = true, bool cap_bottom = true, MaterialPtr mat = nullptr);
// Torus lying in the xz plane: inner and outer radius of the ring measured from the centre.
MeshPtr torus(float inner_radius = 0.5f, float outer_radius = 1.0f, int rings = 32, int ring_segments = 12,
              MaterialPtr mat = nullptr);
// Triangular prism of the given full size: triangle in xy (apex at `left_to_right` of the width), extruded along z.
MeshPtr prism(glm::vec3 size = glm::vec3(1.0f), float left_to_right = 0.5f, MaterialPtr mat = nullptr);
// Flat rectangle in the xy plane facing +z, shifted by `center_offset`.
MeshPtr quad(glm::vec2 size = glm::vec2(1.0f), glm::vec3 center_offset = glm::vec3(0.0f), MaterialPtr mat = nullptr);
// Flat rectangle in the xz plane facing +y (size.x along x, size.y along z), shifted by `center_offset`.
MeshPtr plane(glm::vec2 size = glm::vec2(2.0f), glm::vec3 center_offset = glm::vec3(0.0f), int subdivide_w = 0,
              int subdivide_d = 0, MaterialPtr mat = nullptr);
}  // namespace primitives

}  // namespace pw
