// The meshes of shots in flight: one shared mesh and material per kind.
#include "game/view/shot_look.h"

#include "engine/scene/mesh_instance.h"
#include "game/sim/projectile.h"

namespace pw {

namespace {

StandardMaterialPtr lit(float r, float g, float b) {
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_color = Color(r, g, b, 1.0f);
  m->cast_shadow = false;
  return m;
}

// Turns a mesh lying along y so that its top points down -z: the look-at rotation of the flight turns -z
// into the direction of travel, so a missile's nose leads.
void lay_along_z(Mesh& m) {
  for (auto& s : m.surfaces) {
    for (auto& p : s.positions) p = Vec3(p.x, p.z, -p.y);
    for (auto& n : s.normals) n = Vec3(n.x, n.z, -n.y);
  }
  m.commit();
}

// Appends the surfaces of `part`, raised by `y` along the mesh's length.
void add_part(Mesh& m, const MeshPtr& part, float y) {
  for (Surface sf : part->surfaces) {
    for (auto& p : sf.positions) p.y += y;
    m.add_surface(std::move(sf));
  }
}

}  // namespace

std::map<std::string, std::pair<MeshPtr, StandardMaterialPtr>>& ShotLook::meshes() {
  static std::map<std::string, std::pair<MeshPtr, StandardMaterialPtr>> m;
  return m;
}

std::pair<MeshPtr, StandardMaterialPtr> ShotLook::mesh_for(const std::string& kind) {
  const std::string key = kind == "frag" ? "shell" : kind;
  auto it = meshes().find(key);
  if (it != meshes().end()) return it->second;
  StandardMaterialPtr mat;
  MeshPtr mesh;
  if (key == "arrow") {
    // A bare shaft reads as a hairline from the battle camera: a steel head and pale fletching make it an arrow.
    mat = lit(0.45f, 0.3f, 0.18f);
    mesh = primitives::cylinder(0.035f, 0.035f, 0.7f, 8, true, true, mat);
    add_part(*mesh, primitives::cylinder(0.0f, 0.08f, 0.2f, 8, false, true, lit(0.78f, 0.8f, 0.85f)), 0.45f);
    StandardMaterialPtr feather = lit(0.95f, 0.92f, 0.85f);
    add_part(*mesh, primitives::box(Vec3(0.16f, 0.18f, 0.015f), feather), -0.26f);
    add_part(*mesh, primitives::box(Vec3(0.015f, 0.18f, 0.16f), feather), -0.26f);
    lay_along_z(*mesh);
  } else if (key == "bullet") {
    mat = lit(0.25f, 0.25f, 0.28f);
    mesh = primitives::sphere(0.07f, 0.14f, 12, 6, mat);
  } else if (key == "bolt") {
    mat = lit(0.75f, 0.45f, 1.0f);
    mat->emission_enabled = true;
    mat->emission = Color(0.6f, 0.3f, 1.0f, 1.0f);
    mat->emission_energy = 0.8f;
    mesh = primitives::sphere(0.2f, 0.4f, 16, 8, mat);
  } else if (key == "axe") {
    mat = lit(0.7f, 0.72f, 0.78f);
    mesh = primitives::box(Vec3(0.32f, 0.06f, 0.22f), mat);
  } else if (key == "missile") {
    mat = lit(0.85f, 0.35f, 0.2f);
    mesh = primitives::cylinder(0.05f, 0.11f, 0.6f, 10, true, true, mat);
    lay_along_z(*mesh);
  } else if (key == "rock") {
    mat = lit(0.45f, 0.4f, 0.35f);
    mesh = primitives::sphere(0.22f, 0.4f, 12, 6, mat);
  } else {
    mat = lit(0.15f, 0.15f, 0.17f);
    mesh = primitives::sphere(0.2f, 0.4f, 16, 8, mat);
  }
  auto entry = std::make_pair(mesh, mat);
  meshes()[key] = entry;
  return entry;
}

MeshInstance3D* ShotLook::dress(Projectile& p) {
  auto [mesh, mat] = mesh_for(p.kind);
  auto* model = p.make_child<MeshInstance3D>("Model", mesh);
  model->cast_shadow = false;
  if (p.meteor) {
    static StandardMaterialPtr glow;
    if (!glow) {
      glow = mat ? mat->duplicate_standard() : std::make_shared<StandardMaterial>();
      glow->albedo_color = Color(1.0f, 0.45f, 0.15f, 1.0f);
      glow->emission_enabled = true;
      glow->emission = Color(1.0f, 0.4f, 0.1f, 1.0f);
    }
    model->material_override = glow;
  }
  return model;
}

}  // namespace pw
