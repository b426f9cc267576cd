#pragma once
// The view onto the world: orthographic (the game's) or perspective, one of them current at a time.
#include "engine/core/node3d.h"

namespace pw {

class Camera3D : public Node3D {
 public:
  enum class Projection { ORTHOGONAL, PERSPECTIVE };
  // Which side of the view keeps its size when the aspect changes.
  enum class KeepAspect { KEEP_HEIGHT, KEEP_WIDTH };

  explicit Camera3D(std::string name = "Camera3D") : Node3D(std::move(name)) {}
  ~Camera3D() override;

  Projection projection = Projection::ORTHOGONAL;
  KeepAspect keep_aspect = KeepAspect::KEEP_HEIGHT;
  float size = 24.0f;  // orthographic: the kept side in world units
  float fov = 50.0f;   // perspective: the kept side's angle in degrees
  float near = 1.0f, far = 200.0f;
  // Added to the camera's position when drawing (camera shake); not part of the node's transform.
  Vec3 shake_offset{0.0f};

  // The camera the renderer draws with. A camera entering the tree becomes current when none is.
  static Camera3D* current();
  void make_current();
  bool is_current() const { return current() == this; }
  void enter_tree() override;
  void exit_tree() override;

  // Matrices for a viewport of the given pixel size (the main viewport's when zero).
  Mat4 view_matrix() const;
  Mat4 projection_matrix(glm::ivec2 vp = glm::ivec2(0)) const;
  // Half extents of the orthographic view in world units.
  Vec2 view_extents(glm::ivec2 vp = glm::ivec2(0)) const;

  // World point -> viewport pixels (origin top-left, y down).
  Vec2 unproject_position(const Vec3& world, glm::ivec2 vp = glm::ivec2(0)) const;
  bool is_position_behind(const Vec3& world) const;
  // The ray through a viewport pixel: where it starts (on the near plane) and its unit direction.
  Vec3 project_ray_origin(const Vec2& screen, glm::ivec2 vp = glm::ivec2(0)) const;
  Vec3 project_ray_normal(const Vec2& screen, glm::ivec2 vp = glm::ivec2(0)) const;
  // Where the ray through a pixel meets the plane y = height (false when it runs parallel).
  bool screen_to_ground(const Vec2& screen, Vec3& out, float height = 0.0f, glm::ivec2 vp = glm::ivec2(0)) const;

 private:
  glm::ivec2 _vp(glm::ivec2 vp) const;
};

}  // namespace pw
