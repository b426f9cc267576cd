/*
 * Composes local matrices as translation, rotation, then scale, and gets world values by walking
 * up through parent3d() on each call. Nothing is cached, so a changed ancestor shows at once and
 * deep chains cost more.
 */
#include "engine/core/node3d.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/matrix_decompose.hpp>

namespace pw {

Mat4 Node3D::transform() const {
  Mat4 m = glm::translate(Mat4(1.0f), position);
  // Most nodes are not turned or scaled (the battle, pivots): skip the trigonometry for them.
  if (use_quat)
    m *= glm::mat4_cast(quat);
  else if (rotation != Vec3(0.0f))
    m *= glm::eulerAngleYXZ(rotation.y, rotation.x, rotation.z);
  if (scale != Vec3(1.0f)) m = glm::scale(m, scale);
  return m;
}

Vec3 Node3D::global_position() const {
  // Positions only need the parents' transforms applied to a point.
  glm::vec4 p(position, 1.0f);
  for (Node3D* a = parent3d(); a; a = a->parent3d()) {
    // An ancestor that is neither turned nor scaled only shifts the point, so adding its position
    // gives the same result as its matrix.
    if (!a->use_quat && a->rotation == Vec3(0.0f) && a->scale == Vec3(1.0f))
      p += glm::vec4(a->position, 0.0f);
    else
      p = a->transform() * p;
  }
  return Vec3(p);
}

Node3D* Node3D::parent3d() const {
  Node* p = parent();
  while (p) {
    if (p->_is3d) return static_cast<Node3D*>(p);
    p = p->parent();
  }
  return nullptr;
}

Mat4 Node3D::global_transform() const {
  Mat4 m = transform();
  for (Node3D* p = parent3d(); p; p = p->parent3d()) m = p->transform() * m;
  return m;
}

void Node3D::set_global_position(const Vec3& p) {
  Node3D* par = parent3d();
  if (!par) {
    position = p;
    return;
  }
  // Converts the world point into the parent's space; this needs non-zero scales in the ancestors,
  // or the matrix has no inverse.
  position = Vec3(glm::inverse(par->global_transform()) * glm::vec4(p, 1.0f));
}

bool Node3D::is_visible_in_tree() const {
  for (const Node3D* n = this; n; n = n->parent3d())
    if (!n->visible) return false;
  return true;
}

void Node3D::face_towards(const Vec3& target) {
  Vec3 d = target - global_position();
  // A target straight above or below gives no heading, so the rotation stays as it was.
  if (d.x * d.x + d.z * d.z < 1e-10f) return;
  use_quat = false;
  // From the origin, a target at (1, 0, 0) gives atan2(1, 0), a quarter turn that carries +z onto
  // +x.
  rotation.y = std::atan2(d.x, d.z);
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
  Vec3 eye = global_position();
  Vec3 f = target - eye;
  if (glm::length(f) < 1e-6f) return;
  Mat4 view = glm::lookAt(eye, target, up);
  // lookAt maps world to camera space; its inverse places the node in the world.
  Mat4 world = glm::inverse(view);
  Node3D* par = parent3d();
  if (par) world = glm::inverse(par->global_transform()) * world;
  glm::vec3 s, t, sk;
  glm::vec4 persp;
  glm::quat q;
  glm::decompose(world, s, q, t, sk, persp);
  use_quat = true;
  quat = q;
  position = t;
}

}  // namespace pw
