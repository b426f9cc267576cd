#pragma once
// What a shot in flight looks like: the shared mesh of its kind, put on the shot by the view.
#include <map>
#include <string>
#include <utility>

#include "engine/scene/material.h"
#include "engine/scene/mesh.h"

namespace pw {

class Projectile;
class MeshInstance3D;

class ShotLook {
 public:
  // The shared mesh and material of a kind ("frag" shares the "shell" entry).
  static std::pair<MeshPtr, StandardMaterialPtr> mesh_for(const std::string& kind);
  // Gives the shot its model (a meteor's rock glows).
  static MeshInstance3D* dress(Projectile& p);
  static std::map<std::string, std::pair<MeshPtr, StandardMaterialPtr>>& meshes();
};

}  // namespace pw
