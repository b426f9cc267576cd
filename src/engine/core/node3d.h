#pragma once
// A node with a place in the 3D world: position, rotation (Euler, radians, Y then X then Z), scale, visibility.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/node.h"

namespace pw {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Color = glm::vec4;
using Mat4 = glm::mat4;

class Node3D : public Node {
 public:
  explicit Node3D(std::string name = "") : Node(std::move(name)) { _is3d = true; }

  Vec3 position{0.0f};
  // Euler angles in radians, applied as yaw (y), then pitch (x), then roll (z).
  Vec3 rotation{0.0f};
  Vec3 scale{1.0f};
  bool visible = true;
  // Set when the node's rotation is given as a quaternion (imported models); overrides `rotation`.
  bool use_quat = false;
  glm::quat quat{1.0f, 0.0f, 0.0f, 0.0f};

  Mat4 transform() const;
  // World transform: the chain of Node3D ancestors (non-3D nodes pass through).
  Mat4 global_transform() const;
  Vec3 global_position() const;
  void set_global_position(const Vec3& p);
  // Visible here and in every Node3D ancestor.
  bool is_visible_in_tree() const;
  // Turns the node about y so its +z axis (where figures face) points at target.
  void face_towards(const Vec3& target);
  // Rotate so the node's -z axis points at target, like a camera.
  void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

  Node3D* parent3d() const;
};

}  // namespace pw
