#include "game/view/range_disc.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"

namespace pw {

namespace {
constexpr int SEGMENTS = 72;

std::shared_ptr<StandardMaterial> overlay(const glm::vec4& c, int priority) {
  auto m = std::make_shared<StandardMaterial>();
  m->unshaded = true;
  m->transparency = StandardMaterial::Transparency::ALPHA;
  m->albedo_color = c;
  m->no_depth_test = true;  // above trees, rocks and houses
  m->cull_mode = StandardMaterial::Cull::DISABLED;
  m->cast_shadow = false;
  m->no_toon = true;
  m->render_priority = priority;
  return m;
}

// A flat ring between radii a and b in the xz plane, facing up (a = 0: a filled disc).
MeshPtr annulus(float a, float b, MaterialPtr mat) {
  Surface s;
  for (int i = 0; i <= SEGMENTS; i++) {
    float t = 6.2831853f * (float)i / SEGMENTS;
    glm::vec3 d(std::cos(t), 0.0f, std::sin(t));
    s.positions.push_back(d * a);
    s.positions.push_back(d * b);
    s.normals.push_back({0, 1, 0});
    s.normals.push_back({0, 1, 0});
  }
  for (uint32_t i = 0; i < (uint32_t)SEGMENTS; i++) {
    uint32_t k = i * 2;
    for (uint32_t j : {k, k + 1, k + 3, k, k + 3, k + 2}) s.indices.push_back(j);
  }
  s.material = std::move(mat);
  auto m = std::make_shared<Mesh>();
  m->name = "RangeDisc";
  m->add_surface(std::move(s));
  return m;
}
}  // namespace

RangeDisc::RangeDisc() : Node3D("RangeDisc") {
  _fill_mat = overlay({1.0f, 0.93f, 0.55f, 0.3f}, 1);
  _rim_mat = overlay({0.28f, 0.14f, 0.02f, 0.85f}, 2);
  _edge_mat = overlay({1.0f, 0.96f, 0.8f, 0.8f}, 2);
  _fill = make_child<MeshInstance3D>("Fill", annulus(0.0f, 1.0f, _fill_mat));
  _fill->add_tag("no_toon");
  _fill->cast_shadow = false;
  _rim = make_child<MeshInstance3D>("Rim", annulus(0.9f, 1.0f, _rim_mat));
  _rim->add_tag("no_toon");
  _rim->cast_shadow = false;
  // A light line inside the dark rim: one of the two always stands out, on dark ash as on snow.
  _edge = make_child<MeshInstance3D>("Edge", annulus(0.85f, 0.9f, _edge_mat));
  _edge->add_tag("no_toon");
  _edge->cast_shadow = false;
  visible = false;
}

void RangeDisc::set_radius(float r) {
  if (r == _r) return;
  _r = r;
  visible = r > 0.0f;
  if (!visible) return;
  float in = std::max(0.0f, r - RIM), edge = std::max(0.0f, in - EDGE);
  _fill->scale = Vec3(edge, 1.0f, edge);
  // The rim keeps its width whatever the radius, so it is made anew rather than scaled.
  _rim->mesh = annulus(in, r, _rim_mat);
  _edge->mesh = annulus(edge, in, _edge_mat);
}

}  // namespace pw
