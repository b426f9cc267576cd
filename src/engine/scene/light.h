#pragma once
// Lights and the environment the renderer shades with. The sun shines along its node's -z axis.
#include "engine/core/node3d.h"

namespace pw {

class DirectionalLight3D : public Node3D {
 public:
  explicit DirectionalLight3D(std::string name = "Sun") : Node3D(std::move(name)) {}
  ~DirectionalLight3D() override;
  Color color{1.0f, 0.95f, 0.85f, 1.0f};
  float energy = 1.0f;
  bool shadow = true;
  // Shadows are cast inside this distance around the point the camera looks at.
  float shadow_distance = 70.0f;
  // Darkness of the shadowed side: 1 takes all sunlight away.
  float shadow_opacity = 0.75f;
  // World direction the light travels in.
  Vec3 direction() const;
  // The first sun in the tree (the renderer lights with one).
  static DirectionalLight3D* first();
  void enter_tree() override;
  void exit_tree() override;
};

// Sky, ambient light and the edge/toon settings for the whole view. The last one to enter the tree wins.
class Environment3D : public Node3D {
 public:
  explicit Environment3D(std::string name = "Environment") : Node3D(std::move(name)) {}
  ~Environment3D() override;
  Color sky_top{0.45f, 0.68f, 0.92f, 1.0f};
  Color sky_horizon{0.86f, 0.91f, 0.95f, 1.0f};
  // Hemisphere ambient: light from above and bounced light from the ground.
  Color ambient_sky{0.62f, 0.72f, 0.90f, 1.0f};
  Color ambient_ground{0.55f, 0.48f, 0.38f, 1.0f};
  float ambient_energy = 0.5f;
  // Edge lines drawn where depth jumps (silhouettes); 0 turns them off.
  float outline_strength = 0.55f;
  Color outline_color{0.12f, 0.08f, 0.06f, 1.0f};
  // Soft rim light on the edges of lit shapes.
  float rim_strength = 0.28f;
  static Environment3D* current();
  void enter_tree() override;
  void exit_tree() override;
};

}  // namespace pw
