#pragma once
// Nodes that draw something and have a visual bounding box in their own space.
#include <cstdint>

#include "engine/core/node3d.h"
#include "engine/scene/aabb.h"
#include "engine/scene/material.h"

namespace pw {

class VisualInstance3D : public Node3D {
 public:
  explicit VisualInstance3D(std::string name = "") : Node3D(std::move(name)) { _count_as_drawable(); }
  // Local bounds (before this node's own transform).
  virtual Aabb get_aabb() const { return Aabb(); }
  uint32_t layers = 1;
};

class GeometryInstance3D : public VisualInstance3D {
 public:
  using VisualInstance3D::VisualInstance3D;
  // Replaces every surface's material when set.
  MaterialPtr material_override;
  bool cast_shadow = true;
};

// Bounds of every visual instance under `root` (root included when it is one) in root's own space: the root's
// own transform is left out, non-3D nodes pass their children through.
Aabb tree_aabb(const Node* root);

}  // namespace pw
