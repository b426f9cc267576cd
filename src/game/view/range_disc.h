#pragma once
// A translucent filled disc with a darker rim lying on the ground: how far a tower reaches (or a barracks may
// send its soldiers) while the player weighs an option. Drawn over the props, so trees never hide it.
#include <memory>

#include "engine/core/node3d.h"
#include "engine/scene/material.h"

namespace pw {

class MeshInstance3D;

class RangeDisc : public Node3D {
 public:
  // Rim width in world units; the rim is drawn inside the radius.
  static constexpr float RIM = 0.14f, EDGE = 0.05f;
  RangeDisc();

  // World units; 0 or less hides the disc. The rim and a light line inside it are drawn within the radius.
  void set_radius(float r);
  float radius() const { return _r; }
  const StandardMaterial& fill_material() const { return *_fill_mat; }
  const StandardMaterial& rim_material() const { return *_rim_mat; }

 private:
  float _r = 0.0f;
  std::shared_ptr<StandardMaterial> _fill_mat, _rim_mat, _edge_mat;
  MeshInstance3D* _fill = nullptr;
  MeshInstance3D* _rim = nullptr;
  MeshInstance3D* _edge = nullptr;
};

}  // namespace pw
