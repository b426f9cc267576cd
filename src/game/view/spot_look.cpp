// What a build spot looks like: a stone-rimmed dirt pad with a flag while it is free.
#include "game/view/spot_look.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "game/view/terrain.h"

#include <cmath>

namespace pw {

std::map<std::string, StandardMaterialPtr>& SpotLook::_mats() {
  static std::map<std::string, StandardMaterialPtr> mats;
  return mats;
}

// A new colour needs a new key, which is why dress appends the theme's hex text to "dirt". Alpha
// becomes 1 whatever c carries.
StandardMaterialPtr SpotLook::_mat(const std::string& key, const Color& c) {
  auto& mats = _mats();
  auto it = mats.find(key);
  if (it != mats.end()) return it->second;
  auto m = std::make_shared<StandardMaterial>();
  m->albedo_color = Color(c.r, c.g, c.b, 1.0f);
  m->roughness = 0.9f;
  mats[key] = m;
  return m;
}

namespace {
// The material goes on the instance, not the mesh, so pieces can share one mesh as the ten stones
// do.
MeshInstance3D* piece(Node3D* parent, const char* name, MeshPtr mesh, MaterialPtr mat, Vec3 at) {
  auto* mi = parent->make_child<MeshInstance3D>(name, std::move(mesh));
  mi->material_override = std::move(mat);
  mi->position = at;
  return mi;
}
}  // namespace

Node3D* SpotLook::dress(Holder& h, const Theme* theme) {
  Node3D* pad = h.make_child<Node3D>("Pad");
  auto rim_m = _mat("rim", Color(0.62f, 0.6f, 0.56f, 1.0f));
  StandardMaterialPtr dirt_m;
  if (theme && theme->has_pad)
    dirt_m = _mat("dirt" + theme->pad_hex, theme->pad);
  else
    dirt_m = _mat("dirt", Color(0.66f, 0.53f, 0.37f, 1.0f));
  auto stone_m = _mat("stone", Color(0.72f, 0.7f, 0.66f, 1.0f));
  auto pole_m = _mat("pole", Color(0.42f, 0.3f, 0.2f, 1.0f));
  auto cloth_m = _mat("cloth", Color(0.85f, 0.2f, 0.18f, 1.0f));

  piece(pad, "Rim", primitives::cylinder(1.32f, 1.42f, 0.22f, 28), rim_m, Vec3(0.0f, 0.06f, 0.0f));
  // With meshes centred on their origin, the rim's top lies at 0.06 + 0.11 = 0.17 and the fill's
  // at 0.07 + 0.12 = 0.19, so the dirt stands clear of the rim instead of sharing its plane.
  piece(pad, "Fill", primitives::cylinder(1.12f, 1.12f, 0.24f, 28), dirt_m, Vec3(0.0f, 0.07f, 0.0f));
  // One stone mesh serves the ring; the stones keep their own axes.
  auto stone_mesh = primitives::sphere(0.16f, 0.2f);
  // Steps of 36 degrees from an offset of 0.2 rad: stone 0 lands near x 1.27, z 0.26.
  for (int i = 0; i < 10; i++) {
    double a = 2.0 * M_PI * i / 10.0 + 0.2;
    auto* s =
        piece(pad, "Stone", stone_mesh, stone_m, Vec3((float)(1.3 * std::cos(a)), 0.17f, (float)(1.3 * std::sin(a))));
    s->scale = Vec3(1.2f, 0.8f, 1.0f);
  }

  Node3D* _flag = pad->make_child<Node3D>("Flag");
  _flag->position = Vec3(0.75f, 0.15f, -0.55f);
  piece(_flag, "Pole", primitives::cylinder(0.035f, 0.035f, 1.0f), pole_m, Vec3(0.0f, 0.5f, 0.0f));
  auto* cloth = piece(_flag, "Cloth", primitives::prism(Vec3(0.42f, 0.3f, 0.04f)), cloth_m, Vec3(0.18f, 0.85f, 0.0f));
  // The quarter turn points the prism's apex along +x, away from the pole; its 0.3 height then
  // spans x 0.03 to 0.33.
  cloth->rotation = Vec3(0.0f, 0.0f, (float)(-M_PI / 2.0));
  _flag->visible = !h.tower.valid();
  return pad;
}

// Finds the flag by the name dress gave it, so the two must match. Call it after h.tower changes,
// or the flag keeps its old state.
void SpotLook::sync(Holder& h, Node3D* pad) {
  if (!pad) return;
  if (Node* f = pad->find_child("Flag"))
    if (auto* flag = dynamic_cast<Node3D*>(f)) flag->visible = !h.tower.valid();
}

}  // namespace pw
