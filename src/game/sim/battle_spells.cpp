// The two spells: meteor rain (rocks, blasts, burning ground) and reinforcements.
#include <cmath>

#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/whole.h"

namespace pw {

namespace {
const json& meteor_rec() { return jget(DB::get().spells, "meteor"); }

}  // namespace

// Both reductions are subtracted in seconds and add up: a base of 60 with reductions of 10 and 5
// gives 45.
double Battle::meteor_cd() const {
  return jnum(meteor_rec(), "cooldown", 0.0) -
         setup.progress.up_param("rain_bigger_and_meaner", "cooldown_reduction", 0.0) -
         setup.progress.up_param("rain_blazing_earth", "cooldown_reduction", 0.0);
}

// This is the largest offset on one axis, so cast_meteor scatters rocks over a square with sides
// twice this long.
double Battle::meteor_scatter() { return DB::r(jnum(meteor_rec(), "spread", 0.0)) * 2.0; }

// Starts the cooldown without testing it, so the caller decides whether a cast is allowed.
// Targets, radius and damage range are fixed here, at the cast; only the falls are spread over
// time.
void Battle::cast_meteor(const Vec3& at) {
  const json& m = meteor_rec();
  spell_cd["meteor"] = meteor_cd();
  int n = jint(m, "count", 0) + whole(setup.progress.up_param("rain_blazing_skies", "fireball_count_increase", 0.0));
  double bonus = setup.progress.up_param("rain_blazing_skies", "damage_increase", 0.0) +
                 setup.progress.up_param("rain_bigger_and_meaner", "damage_increase", 0.0) +
                 setup.progress.up_param("rain_cataclysm", "damage_increase", 0.0);
  double radius =
      DB::r(jnum(m, "radius", 0.0)) * setup.progress.up_param("rain_bigger_and_meaner", "range_factor", 1.0);
  double spread = meteor_scatter();
  std::vector<Vec3> spots;
  for (int i = 0; i < n; i++) {
    Vec3 p = at;
    p.x += (float)(rng.randf_range(-1.0, 1.0) * spread);
    p.z += (float)(rng.randf_range(-1.0, 1.0) * spread);
    spots.push_back(p);
  }
  // Adds up to five rocks at the positions of randomly drawn enemies. The same enemy can be drawn
  // twice, and since the position is copied the rock does not follow it.
  if (setup.progress.has_up("rain_cataclysm"))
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
    // Captures by value because spots is gone when the timer fires. With an interval of 0.2 the
    // first rock is due at 0 and the fifth at 0.8.
    later(gap * (double)i, [this, p, radius, mn, mx] { _meteor_fall(p, radius, mn, mx); });
  }
  BattleEvent& ev = emit(BattleEvent::Kind::SPELL_CAST);
  ev.id = "meteor";
  ev.at = at;
}

// The projectile carries no damage; the delayed blast below does the harm. The 0.55 given to
// launch and the one given to later must change together, or the blast comes apart from the rock.
void Battle::_meteor_fall(const Vec3& p, double radius, double mn, double mx) {
  Projectile* rock = make_child<Projectile>();
  rock->meteor = true;
  rock->launch(this, "rock", p + Vec3(-3.0f, 12.0f, 4.0f), nullptr, p, 0.55);
  rock->dmg = 0.0;
  rock->scale = Vec3(2.2f);
  BattleEvent& fall = emit(BattleEvent::Kind::METEOR_FALLING);
  fall.at = p;
  fall.scale = radius;
  later(0.55, [this, p, radius, mn, mx] {
    BattleEvent& ev = emit(BattleEvent::Kind::METEOR_LANDED);
    ev.at = p;
    ev.scale = radius;
    std::vector<Enemy*> hit;
    // Victims are looked up at landing, so an enemy that walked out is spared and one that walked
    // in is hit. Each rolls its own damage, which as "true" skips armour but can still be absorbed
    // by a shield.
    enemies_near(p, radius, hit);
    for (Enemy* e : hit)
      if (!e->dead) e->take(rng.randf_range(mn, mx), "true", nullptr, true);
    if (setup.progress.has_up("rain_scorched_earth")) {
      // The blazing upgrade only swaps the record used; without rain_scorched_earth the ground
      // does not burn at all. The dps is rolled once for the whole patch.
      const json& sc = jget(meteor_rec(), setup.progress.has_up("rain_blazing_earth") ? "scorch_blazing" : "scorch");
      double lo = jnum(sc, "dmg_min", 0.0), hi = jnum(sc, "dmg_max", lo);
      Scorch s;
      s.c = p;
      s.r = radius;
      s.dps = rng.randf_range(lo, hi);
      s.t = jnum(sc, "secs", 0.0);
      s.t0 = s.t;
      s.id = new_id();
      scorches.push_back(s);
      BattleEvent& burn = emit(BattleEvent::Kind::GROUND_BURNING);
      burn.at = p;
      burn.scale = radius;
      burn.total = s.t;
    }
  });
}

// The highest level owned wins and gaps do not matter: owning 1 and 3 gives "re_3", owning none
// gives "re_0".
std::string Battle::reinforce_id() const {
  int best = 0;
  for (int i = 1; i <= 5; i++)
    if (setup.progress.has_up("reinforcement_level_" + std::to_string(i))) best = i;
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
    // Soldiers stand 0.9 apart along x starting at -0.45, so a pair lands at -0.45 and 0.45 around
    // the point. A third would stand at 1.35, off centre.
    s->setup(this, rid, rid, at + Vec3((float)(-0.45 + 0.9 * i), 0.0f, 0.0f), "re");
    s->life_t = life;
    add_soldier(s);
    fx("dust", s->position + Vec3(0.0f, 0.4f, 0.0f), Color(1, 1, 1, -1), 1.2);
    pop(s->uid);
  }
  BattleEvent& ev = emit(BattleEvent::Kind::SPELL_CAST);
  ev.id = "reinforce";
  ev.at = at;
}

}  // namespace pw
