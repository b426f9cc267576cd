#include "game/sim/projectile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/kit/kit.h"
#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"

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

const float PI = 3.14159265358979f;

}  // namespace

std::map<std::string, std::pair<MeshPtr, StandardMaterialPtr>> Projectile::_meshes;

Projectile::Projectile() : Node3D("Projectile") {}

double Projectile::arc_of(const std::string& k) {
  if (k == "arrow") return 1.6;
  if (k == "bullet") return 0.0;
  if (k == "bolt") return 0.6;
  if (k == "axe") return 1.2;
  if (k == "missile" || k == "rock") return 2.5;
  if (k == "shell") return 3.5;
  if (k == "frag") return 2.0;
  return 1.0;
}

std::pair<MeshPtr, StandardMaterialPtr> Projectile::mesh_for(const std::string& kind) {
  const std::string key = kind == "frag" ? "shell" : kind;
  auto it = _meshes.find(key);
  if (it != _meshes.end()) return it->second;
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
  _meshes[key] = entry;
  return entry;
}

void Projectile::launch(Battle* battle, const std::string& k, const Vec3& from_pt, Enemy* tgt, const Vec3& to_pt,
                        double flight_s) {
  b = battle;
  kind = k;
  target = tgt;
  from = from_pt;
  to = to_pt;
  flight = std::max(flight_s, 0.08);
  arc = arc_of(k);
  auto [mesh, mat] = mesh_for(k);
  if (!model) {
    model = make_child<MeshInstance3D>("Model", mesh);
    model->cast_shadow = false;
  } else {
    model->mesh = mesh;
  }
  position = from;
  _last = from;
}

void Projectile::process(double dt) { step_flight(dt); }

void Projectile::step_flight(double dt) {
  if (_done) return;
  t += dt;
  if (Enemy* e = target.get())
    if (!e->dead) to = e->head_pos();
  double f = std::clamp(flight > 0 ? t / flight : 1.0, 0.0, 1.0);
  Vec3 p = from + (to - from) * (float)f;
  p.y += (float)(std::sin(f * PI) * arc * glm::distance(from, to) * 0.12);
  position = p;
  Vec3 dir = p - _last;
  if (glm::dot(dir, dir) > 0.00001f) {
    Vec3 n = glm::normalize(dir);
    Vec3 up = std::fabs(n.y) >= 0.99f ? Vec3(0, 0, -1) : Vec3(0, 1, 0);
    use_quat = true;
    quat = glm::quatLookAt(n, up);
    if (kind == "axe") quat = quat * glm::angleAxis((float)(t * 20.0), Vec3(1, 0, 0));
  }
  _last = p;
  if (f >= 1.0) _hit();
}

void Projectile::_hit() {
  if (_done) return;
  _done = true;
  Node* source = src.get();
  Node* fx_parent = b ? (Node*)b : parent();
  if (splash > 0) {
    Vec3 c(to.x, 0.0f, to.z);
    auto& kit = Kit::get();
    kit.fx->burst(fx_parent, c + Vec3(0, 0.3f, 0), "explode", Color(1, 1, 1, -1),
                  (float)std::clamp(splash / 1.6, 0.6, 1.8));
    kit.fx->burst(fx_parent, c + Vec3(0, 0.2f, 0), "smoke", Color(1, 1, 1, -1), 0.9f);
    if (b) {
      // A copy: a kill takes the enemy out of the battle's list while we walk it.
      b->enemies_near(c, splash, _hits);
      for (Enemy* e : _hits) {
        if (e->dead || (ground_only && e->flying)) continue;
        Vec3 ep = e->global_position();
        float dd = std::sqrt((ep.x - c.x) * (ep.x - c.x) + (ep.z - c.z) * (ep.z - c.z));
        double fall = 1.0 - 0.4 * std::clamp(dd / splash, 0.0, 1.0);
        e->take(dmg * fall, dtype, source, true, pierce);
      }
      if (splash > 1.6) b->shake(0.12);
    }
    kit.sound->play("boom", -6.0, 0.15);
  } else if (Enemy* e = target.get(); e && !e->dead) {
    e->take(dmg, dtype, source, true, pierce);
    if (poison > 0) {
      e->poison_t = jnum(jget(jget(jget(DB::get().towers, "ranger"), "powers"), "poison"), "duration", 0.0);
      e->poison_dps = poison;
    }
    if (kind == "bolt")
      Kit::get().fx->burst(fx_parent, to, "magic", Color(0.75f, 0.5f, 1.0f, 1.0f), 0.6f);
    else
      Kit::get().fx->burst(fx_parent, to, "hit", Color(1, 1, 1, -1), 0.5f);
    if (on_hit) on_hit(e);
  }
  queue_free();
}

}  // namespace pw
