// The two spells: meteor rain (rocks, blasts, burning ground) and reinforcements.
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"

namespace pw {

namespace {
const json& meteor_rec() { return jget(DB::get().spells, "meteor"); }
double up(const char* id, const char* key, double fb) { return Meta::get().up_param(id, key, fb); }

// Burning ground would otherwise hurt enemies invisibly: a glowing patch the size of the blast that fades out
// with the fire. Pure decoration, no draws from the battle's generator.
void burn_mark(Battle* b, const Vec3& p, double radius, double secs) {
  if (!b || secs <= 0.0 || radius <= 0.0) return;
  auto mat = std::make_shared<StandardMaterial>();
  mat->unshaded = true;
  mat->no_toon = true;
  mat->cast_shadow = false;
  mat->transparency = StandardMaterial::Transparency::ALPHA;
  const float a0 = 0.5f;
  mat->albedo_color = Color(1.0f, 0.38f, 0.08f, a0);
  const float r = (float)radius;
  auto* disc = b->make_child<MeshInstance3D>("Burn", primitives::cylinder(r, r, 0.02f, 28, true, false, mat));
  disc->position = Vec3(p.x, 0.04f, p.z);
  disc->cast_shadow = false;
  disc->add_tag("no_toon");
  Ref<Node> ref(disc);
  SceneTree* tree = SceneTree::current();
  if (!tree) return;
  Tween& tw = tree->create_tween(b);
  tw.tween_method(
      [mat, a0](const double& v) {
        mat->albedo_color.a = (float)v;
        mat->changed();
      },
      a0, 0.0, secs);
  tw.tween_callback([ref] {
    if (Node* n = ref.get()) n->queue_free();
  });
}
}  // namespace

double Battle::meteor_cd() const {
  return jnum(meteor_rec(), "cooldown", 0.0) - up("rain_bigger_and_meaner", "cooldown_reduction", 0.0) -
         up("rain_blazing_earth", "cooldown_reduction", 0.0);
}

void Battle::cast_meteor(const Vec3& at) {
  const json& m = meteor_rec();
  spell_cd["meteor"] = meteor_cd();
  int n = jint(m, "count", 0) + (int)std::trunc(up("rain_blazing_skies", "fireball_count_increase", 0.0));
  double bonus = up("rain_blazing_skies", "damage_increase", 0.0) +
                 up("rain_bigger_and_meaner", "damage_increase", 0.0) + up("rain_cataclysm", "damage_increase", 0.0);
  double radius = DB::r(jnum(m, "radius", 0.0)) * up("rain_bigger_and_meaner", "range_factor", 1.0);
  double spread = DB::r(jnum(m, "spread", 0.0)) * 2.0;
  std::vector<Vec3> spots;
  for (int i = 0; i < n; i++) {
    Vec3 p = at;
    p.x += (float)(rng.randf_range(-1.0, 1.0) * spread);
    p.z += (float)(rng.randf_range(-1.0, 1.0) * spread);
    spots.push_back(p);
  }
  if (Meta::get().has_up("rain_cataclysm"))
    for (int k = 0; k < 5; k++) {
      if (enemies.empty()) break;
      size_t idx = (size_t)(rng.randi() % (uint32_t)enemies.size());
      Enemy* e = enemies[idx].get();
      if (e) spots.push_back(e->position);
    }
  double mn = jnum(m, "dmg_min", 0.0) + bonus, mx = jnum(m, "dmg_max", 0.0) + bonus;
  double gap = jnum(m, "interval", 0.0);
  for (size_t i = 0; i < spots.size(); i++) {
    Vec3 p = spots[i];
    later(gap * (double)i, [this, p, radius, mn, mx] { _meteor_fall(p, radius, mn, mx); });
  }
  Kit::get().sound->play("spell");
}

void Battle::_meteor_fall(const Vec3& p, double radius, double mn, double mx) {
  Projectile* rock = make_child<Projectile>();
  rock->launch(this, "rock", p + Vec3(-3.0f, 12.0f, 4.0f), nullptr, p, 0.55);
  rock->dmg = 0.0;
  rock->scale = Vec3(2.2f);
  {
    static StandardMaterialPtr glow;
    if (!glow) {
      auto base = Projectile::mesh_for("rock").second;
      glow = base ? base->duplicate_standard() : std::make_shared<StandardMaterial>();
      glow->albedo_color = Color(1.0f, 0.45f, 0.15f, 1.0f);
      glow->emission_enabled = true;
      glow->emission = Color(1.0f, 0.4f, 0.1f, 1.0f);
    }
    if (rock->model) rock->model->material_override = glow;
  }
  later(0.55, [this, p, radius, mn, mx] {
    Kit::get().fx->burst(this, p + Vec3(0.0f, 0.3f, 0.0f), "explode", Color(1, 1, 1, -1), 2.0f);
    Kit::get().fx->burst(this, p + Vec3(0.0f, 0.2f, 0.0f), "smoke", Color(1, 1, 1, -1), 1.4f);
    shake(0.3);
    Kit::get().sound->play("meteor", -2.0, 0.1);
    std::vector<Enemy*> hit;
    enemies_near(p, radius, hit);
    for (Enemy* e : hit)
      if (!e->dead) e->take(rng.randf_range(mn, mx), "true", nullptr, true);
    if (Meta::get().has_up("rain_scorched_earth")) {
      const json& sc = jget(meteor_rec(), Meta::get().has_up("rain_blazing_earth") ? "scorch_blazing" : "scorch");
      double lo = jnum(sc, "dmg_min", 0.0), hi = jnum(sc, "dmg_max", lo);
      Scorch s;
      s.c = p;
      s.r = radius;
      s.dps = rng.randf_range(lo, hi);
      s.t = jnum(sc, "secs", 0.0);
      scorches.push_back(s);
      burn_mark(this, p, radius, s.t);
    }
  });
}

std::string Battle::reinforce_id() const {
  int best = 0;
  for (int i = 1; i <= 5; i++)
    if (Meta::get().has_up("reinforcement_level_" + std::to_string(i))) best = i;
  return "re_" + std::to_string(best);
}

void Battle::cast_reinforce(const Vec3& at) {
  const json& r = jget(DB::get().spells, "reinforce");
  spell_cd["reinforce"] = jnum(r, "cooldown", 0.0);
  std::string rid = reinforce_id();
  int count = jint(r, "count", 0);
  double life = jnum(jget(DB::get().soldiers, rid.c_str()), "duration", 0.0);
  for (int i = 0; i < count; i++) {
    Soldier* s = make_child<Soldier>();
    s->setup(this, rid, rid, at + Vec3((float)(-0.45 + 0.9 * i), 0.0f, 0.0f), "re");
    s->life_t = life;
    add_soldier(s);
    Kit::get().fx->burst(this, s->position + Vec3(0.0f, 0.4f, 0.0f), "dust", Color(1, 1, 1, -1), 1.2f);
    Kit::get().fx->pop(s);
  }
  Kit::get().sound->play("sword", -4.0);
}

}  // namespace pw
