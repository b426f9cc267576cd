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
  static constexpr float RIM = 0.14f;
  RangeDisc();

  // World units; 0 or less hides the disc.
  void set_radius(float r);
  float radius() const { return _r; }
  // Fill and rim colours (the rim darker, so the edge reads on snow as well as on grass and ash).
  void set_colors(const glm::vec4& fill, const glm::vec4& rim);
  const StandardMaterial& fill_material() const { return *_fill_mat; }
  const StandardMaterial& rim_material() const { return *_rim_mat; }

 private:
  float _r = 0.0f;
  std::shared_ptr<StandardMaterial> _fill_mat, _rim_mat;
  MeshInstance3D* _fill = nullptr;
  MeshInstance3D* _rim = nullptr;
};

}  // namespace pw
