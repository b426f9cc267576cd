// The marks of an armed spell under the pointer.
#include "game/view/aim_marks.h"

#include "engine/scene/material.h"
#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/sim/battle.h"

namespace pw {

// Works out where an armed spell would act and draws that on the ground. spell_aim turns a spell
// id and a ground point into a SpellAim, and AimMarks::show moves the node there, rebuilds the
// meshes whose size changed and recolours the shared materials. show has to be called again and
// again while the spell is armed, because process hides the marks once the calls stop.
SpellAim spell_aim(const Battle& b, const std::string& spell, const Vec3& g) {
  SpellAim a;
  const Progress& pr = b.setup.progress;
  if (spell == "meteor") {
    const json& m = jget(DB::get().spells, "meteor");
    a.radius = DB::r(jnum(m, "radius", 0.0)) * pr.up_param("rain_bigger_and_meaner", "range_factor", 1.0);
    a.scatter = Battle::meteor_scatter();
  } else if (spell == "reinforce") {
    // The tap rule: reinforcements land only on a road; they stand side by side across the tap point.
    a.ok = b.on_road(g, 40.0);
    int count = jint(jget(DB::get().spells, "reinforce"), "count", 0);
    // Places are 0.9 apart: a count of 2 gives x offsets of -0.45 and 0.45, and the radius below
    // becomes 1.2. At most 16 places are listed.
    for (int i = 0; i < count && i < 16; i++) a.stand.push_back(g + Vec3((float)(-0.45 + 0.9 * i), 0.0f, 0.0f));
    a.radius = count > 0 ? 0.45 * count + 0.3 : 0.6;
  }
  // Any other spell id keeps the defaults: castable, with zero radius and scatter, so no disc or
  // brackets are built.
  return a;
}

namespace {

std::shared_ptr<StandardMaterial> mark_material(const Color& c) {
  auto m = std::make_shared<StandardMaterial>();
  m->unshaded = true;
  m->transparency = StandardMaterial::Transparency::ALPHA;
  m->albedo_color = c;
  m->no_toon = true;
  m->cast_shadow = false;
  // Above props and the ground's bumps: the marks read everywhere.
  m->no_depth_test = true;
  // The corner strips wind one way or the other depending on the signs of their corner, so culling
  // one side would drop half of them.
  m->cull_mode = StandardMaterial::Cull::DISABLED;
  return m;
}

const Color FILL_OK(1.0f, 0.85f, 0.35f, 0.22f), RIM_OK(1.0f, 0.78f, 0.2f, 0.85f);
const Color FILL_NO(0.95f, 0.2f, 0.15f, 0.25f), RIM_NO(0.9f, 0.15f, 0.1f, 0.9f);

}  // namespace

// Disc, rim and standing marks have a material each, and the corner brackets share the rim's.
// Recolouring these three in show therefore tints all the marks without a rebuild.
AimMarks::AimMarks() : Node3D("AimMarks") {
  _fill = mark_material(FILL_OK);
  _rim = mark_material(RIM_OK);
  _spot = mark_material(Color(0.55f, 1.0f, 0.55f, 0.75f));
}

void AimMarks::_build(double r) {
  for (Ref<Node3D>* n : {&_disc, &_ring})
    if (Node3D* p = n->get()) p->queue_free();
  // Stored before the early return, so that a zero radius also counts as built and show does not
  // come back here for it each time.
  _radius = r;
  if (!(r > 0.0)) return;
  auto* disc =
      make_child<MeshInstance3D>("AimDisc", primitives::cylinder((float)r, (float)r, 0.02f, 48, true, false, _fill));
  disc->cast_shadow = false;
  disc->add_tag("no_toon");
  _disc = Ref<Node3D>(disc);
  // The rim thins with small discs: a radius of 1 gives 0.08, and from 1.5 upwards it stays at
  // 0.12.
  float w = (float)std::min(0.12, r * 0.08);
  auto* ring = make_child<MeshInstance3D>("AimRim", primitives::torus((float)r - w, (float)r + w, 64, 6, _rim));
  ring->scale = Vec3(1.0f, 0.05f, 1.0f);
  ring->position.y = 0.02f;
  ring->cast_shadow = false;
  ring->add_tag("no_toon");
  _ring = Ref<Node3D>(ring);
}

// Four corner brackets, one mesh: the rocks fall anywhere inside, the disc shows one rock's blast.
void AimMarks::_build_scatter(double h) {
  if (Node3D* p = _scatter.get()) p->queue_free();
  _scatter_w = h;
  if (!(h > 0.0)) return;
  Surface s;
  const float H = (float)h, w = (float)std::min(0.1, h * 0.05), arm = (float)(h * 0.28);
  // Adds a flat rectangle from two opposite corners as four vertices and two triangles; i offsets
  // the indices past the strips already there.
  auto strip = [&](glm::vec2 a, glm::vec2 b) {
    uint32_t i = (uint32_t)s.positions.size();
    for (glm::vec2 p : {a, glm::vec2(b.x, a.y), b, glm::vec2(a.x, b.y)}) {
      s.positions.push_back(glm::vec3(p.x, 0.0f, p.y));
      s.normals.push_back(glm::vec3(0.0f, 1.0f, 0.0f));
    }
    for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) s.indices.push_back(i + k);
  };
  for (float sx : {-1.0f, 1.0f})
    for (float sz : {-1.0f, 1.0f}) {
      // Each corner gets two arms running inwards from it. For h = 2 the arms are 0.56 long and
      // 0.1 wide.
      strip(glm::vec2(sx * H, sz * H), glm::vec2(sx * (H - arm), sz * (H - w)));
      strip(glm::vec2(sx * H, sz * H), glm::vec2(sx * (H - w), sz * (H - arm)));
    }
  s.material = _rim;
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(s));
  auto* n = make_child<MeshInstance3D>("AimScatter", mesh);
  n->position.y = 0.02f;
  n->cast_shadow = false;
  n->add_tag("no_toon");
  _scatter = Ref<Node3D>(n);
}

void AimMarks::process(double) {
  // show resets the count, so the marks vanish on the third process call without one. The slack
  // keeps them from flickering if the two calls do not alternate exactly.
  if (++_unseen > 2) visible = false;
}

void AimMarks::show(const SpellAim& aim, const Vec3& ground) {
  _unseen = 0;
  visible = true;
  position = ground + Vec3(0.0f, 0.12f, 0.0f);
  // The sizes start at -1, so the first call goes through both builders even when the aim has no
  // radius or scatter.
  if (std::abs(aim.radius - _radius) > 1e-6) _build(aim.radius);
  if (std::abs(aim.scatter - _scatter_w) > 1e-6) _build_scatter(aim.scatter);
  _ok = aim.ok;
  _fill->albedo_color = _ok ? FILL_OK : FILL_NO;
  _rim->albedo_color = _ok ? RIM_OK : RIM_NO;
  while (_stands.size() > aim.stand.size()) {
    if (Node3D* n = _stands.back().get()) n->queue_free();
    _stands.pop_back();
  }
  while (_stands.size() < aim.stand.size()) {
    auto* s = make_child<MeshInstance3D>("AimStand", primitives::cylinder(0.28f, 0.28f, 0.03f, 20, true, false, _spot));
    s->cast_shadow = false;
    s->add_tag("no_toon");
    _stands.push_back(Ref<Node3D>(s));
  }
  // The places are given in the same space as the ground point, but the marks are children of this
  // node, so the ground point is taken off again.
  for (size_t i = 0; i < aim.stand.size(); i++)
    if (Node3D* n = _stands[i].get()) n->position = aim.stand[i] - ground + Vec3(0.0f, 0.03f, 0.0f);
  _spot->albedo_color = _ok ? Color(0.55f, 1.0f, 0.55f, 0.75f) : Color(0.9f, 0.3f, 0.25f, 0.6f);
}

}  // namespace pw
