/*
 * Builds view and projection matrices from a node's world transform and lens settings, and maps
 * between world points and viewport pixels with them. The pixel and ray functions settle the
 * viewport size through _vp first, then work from the matrix functions, so shake reaches picking
 * as well as drawing. The current camera is one file-wide Ref.
 */
#include "engine/scene/camera3d.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/platform/viewport.h"

namespace pw {

namespace {
Ref<Camera3D> g_current;
}

Camera3D::~Camera3D() = default;  // Ref answers null by itself once the node is gone

Camera3D* Camera3D::current() { return g_current.get(); }

void Camera3D::make_current() { g_current = Ref<Camera3D>(this); }

void Camera3D::enter_tree() {
  if (!g_current) make_current();
}

void Camera3D::exit_tree() {
  // No other camera takes over here; current() is null until one enters the tree or is made
  // current.
  if (g_current.get() == this) g_current.reset();
}

glm::ivec2 Camera3D::_vp(glm::ivec2 vp) const {
  // Clamping after the lookup keeps the aspect division away from zero when the main viewport has
  // no size either.
  if (vp.x <= 0 || vp.y <= 0) vp = Viewport::main().size();
  return glm::max(vp, glm::ivec2(1));
}

Mat4 Camera3D::view_matrix() const {
  Mat4 world = global_transform();
  // Added before the inverse, so the offset runs along world axes, not the camera's own.
  world[3] += glm::vec4(shake_offset, 0.0f);
  // Drop any scale so the view stays a rigid motion.
  for (int i = 0; i < 3; i++) {
    glm::vec3 c(world[i]);
    float l = glm::length(c);
    if (l > 1e-8f) world[i] = glm::vec4(c / l, 0.0f);
  }
  return glm::inverse(world);
}

Vec2 Camera3D::view_extents(glm::ivec2 vp) const {
  vp = _vp(vp);
  float aspect = float(vp.x) / float(vp.y);
  // With size 24 in a 1600x800 viewport, KEEP_HEIGHT gives half extents of 24 by 12 and KEEP_WIDTH
  // 12 by 6.
  if (keep_aspect == KeepAspect::KEEP_HEIGHT) return {size * 0.5f * aspect, size * 0.5f};
  return {size * 0.5f, size * 0.5f / aspect};
}

Mat4 Camera3D::projection_matrix(glm::ivec2 vp) const {
  vp = _vp(vp);
  if (projection == Projection::ORTHOGONAL) {
    Vec2 e = view_extents(vp);
    return glm::ortho(-e.x, e.x, -e.y, e.y, near, far);
  }
  float aspect = float(vp.x) / float(vp.y);
  float f = glm::radians(fov);
  // glm::perspective wants the vertical angle: a kept width of 90 degrees at aspect 2 becomes
  // about 53.
  if (keep_aspect == KeepAspect::KEEP_WIDTH) f = 2.0f * std::atan(std::tan(f * 0.5f) / aspect);
  return glm::perspective(f, aspect, near, far);
}

Vec2 Camera3D::unproject_position(const Vec3& world, glm::ivec2 vp) const {
  vp = _vp(vp);
  glm::vec4 c = projection_matrix(vp) * view_matrix() * glm::vec4(world, 1.0f);
  if (std::abs(c.w) < 1e-12f) return Vec2(0.0f);
  glm::vec3 ndc = glm::vec3(c) / c.w;
  return {(ndc.x * 0.5f + 0.5f) * vp.x, (0.5f - ndc.y * 0.5f) * vp.y};
}

bool Camera3D::is_position_behind(const Vec3& world) const {
  glm::vec4 v = view_matrix() * glm::vec4(world, 1.0f);
  return v.z > -near;
}

Vec3 Camera3D::project_ray_origin(const Vec2& screen, glm::ivec2 vp) const {
  vp = _vp(vp);
  Mat4 world = glm::inverse(view_matrix());
  if (projection == Projection::PERSPECTIVE) return Vec3(world[3]);
  Vec2 e = view_extents(vp);
  float nx = screen.x / vp.x * 2.0f - 1.0f, ny = 1.0f - screen.y / vp.y * 2.0f;
  return Vec3(world * glm::vec4(nx * e.x, ny * e.y, -near, 1.0f));
}

Vec3 Camera3D::project_ray_normal(const Vec2& screen, glm::ivec2 vp) const {
  vp = _vp(vp);
  Mat4 world = glm::inverse(view_matrix());
  if (projection == Projection::ORTHOGONAL) return glm::normalize(-Vec3(world[2]));
  // A far-plane point taken back to view space is also a direction, since the eye is the origin
  // there.
  glm::vec4 ndc(screen.x / vp.x * 2.0f - 1.0f, 1.0f - screen.y / vp.y * 2.0f, 1.0f, 1.0f);
  glm::vec4 v = glm::inverse(projection_matrix(vp)) * ndc;
  Vec3 dir = glm::vec3(v) / v.w;
  return glm::normalize(Vec3(world * glm::vec4(dir, 0.0f)));
}

bool Camera3D::screen_to_ground(const Vec2& screen, Vec3& out, float height, glm::ivec2 vp) const {
  Vec3 o = project_ray_origin(screen, vp), d = project_ray_normal(screen, vp);
  if (std::abs(d.y) < 1e-6f) return false;
  // t may be negative, so a plane behind the ray's start also yields a point.
  float t = (height - o.y) / d.y;
  out = o + d * t;
  return true;
}

}  // namespace pw
