/*
 * Runs a foot soldier's life: setup places it and derives its figures, tick runs the timers and
 * leads to a fight or the walk home, and take_hit, _die and revive carry it through damage, death
 * and return. apply_stats rebuilds the figures from the data records but leaves hp to its callers.
 * Soldier and enemy point at each other through target and blocker, and release undoes both links.
 * Chance comes from the soldier's own rng, so the order of draws is part of the result. Targets
 * are chosen and dropped by their distance from slot, while throws measure from the soldier
 * itself.
 */
#include "game/sim/soldier.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/tower.h"

namespace pw {

namespace {

const json& power_rec(const char* tower_id, const char* pid) {
  return jget(jget(jget(DB::get().towers, tower_id), "powers"), pid);
}

// Bar colours are read once, not parsed on every hit.
const Color BLUE = Actor::color_from_hex("#4fb3ff");
const Color GOLD = Actor::color_from_hex("#ffd23f");

}  // namespace

Soldier::Soldier() : Actor("Soldier") {}

bool Soldier::_has_tower() const { return tower.valid(); }

int Soldier::_power(const char* pid) const {
  Tower* t = tower.get();
  if (!t) return 0;
  auto it = t->powers.find(pid);
  return it == t->powers.end() ? 0 : it->second;
}

// The order matters: kind decides which branch apply_stats takes, and hp_max must be known before
// hp and the bar. The tower reference has to be set before this call, or the tower's powers are
// missing from the first figures.
void Soldier::setup(Battle* battle, const std::string& soldier_id, const std::string& look_id, const Vec3& at,
                    const std::string& k) {
  b = battle;
  this->battle = battle;
  sid = soldier_id;
  kind = k;
  rng.set_seed(b ? b->entity_seed() : Rng::random_seed());
  slot = at;
  Vec3 p = at;
  p.x += (float)rng.randf_range(-0.2, 0.2);
  p.z += (float)rng.randf_range(-0.2, 0.2);
  position = p;
  apply_stats();
  hp = hp_max;
  setup_figure(look_id);
  make_bar(is_hero() ? 1.1 : 0.8);
  _update_bar();
  play("idle");
}

// Starts again from the records on each call, so repeated calls don't pile up bonuses. hp is left
// alone: setup and revive fill it, gain_xp rescales it.
void Soldier::apply_stats() {
  const Progress& meta = b ? b->setup.progress : Progress::none();
  if (is_hero()) {
    const json& h = DB::get().hero;
    const json& lv = jget(h, "levels");
    // Levels 1 to 10 map to indices 0 to 9, and a shorter list repeats its last entry: level 7
    // with five entries reads index 4.
    int i = std::clamp(level - 1, 0, 9);
    auto at = [&](const char* key, double fb) {
      const json& l = jget(lv, key);
      if (!l.is_array() || l.empty()) return fb;
      size_t j = std::min((size_t)i, l.size() - 1);
      return l[j].is_number() ? l[j].get<double>() : fb;
    };
    hp_max = at("hp_max", 50.0) * meta.diff_factor("soldier_hp");
    armor = at("armor", 0.0);
    dmg_min = at("melee_damage_min", 1.0);
    dmg_max = at("melee_damage_max", 3.0);
    regen = at("regen_health", 50.0) / 10.0;
    cooldown = jnum(h, "cooldown", 1.0);
    reach = jnum(h, "range", 60.0);
    engage = 110.0;
    speed = jnum(h, "speed", 75.0) * 1.4;
    respawn = jnum(h, "respawn", 10.0);
    if (!ranged.is_object() || !ranged.empty()) ranged = json::object();
    aoe = 0.0;
    return;
  }
  const json& d = jget(DB::get().soldiers, sid.c_str());
  hp_max = jnum(d, "hp", 50.0) * meta.diff_factor("soldier_hp");
  armor = jnum(d, "armor", 0.0);
  dmg_min = jnum(d, "dmg_min", 1.0);
  dmg_max = jnum(d, "dmg_max", 3.0);
  cooldown = jnum(d, "cooldown", 1.0);
  reach = jnum(d, "range", 60.0);
  engage = reach + 50.0;
  // The fallback divides by the same 1.3 that is applied afterwards, so a record without a speed
  // ends at exactly 75.
  speed = jnum(d, "speed", 75.0 / 1.3) * 1.3;
  regen = jnum(d, "regen", 5.0);
  respawn = jnum(d, "respawn", 10.0);
  const json& rg = jget(d, "ranged");
  // Every revive reads the record again; a copy (even of an empty record) allocates, so only a change is copied.
  if (!rg.is_object()) {
    if (!ranged.is_object() || !ranged.empty()) ranged = json::object();
  } else if (ranged != rg) {
    ranged = rg;
  }
  aoe = jnum(d, "aoe", 0.0);
  // The upgrade factors come before the tower's powers, so the flat increments added below are not
  // multiplied by them.
  if (kind == "barracks" || kind == "golem") {
    hp_max *= meta.up_param("barrack_survival", "health_factor", 1.0) *
              meta.up_param("barrack_survival_2", "health_factor", 1.0);
    armor += meta.up_param("barrack_better_armor", "armor_increase", 0.0);
    respawn *= meta.up_param("barrack_improved_deployment", "cooldown_factor", 1.0);
    engage *= meta.up_param("barrack_improved_deployment", "rally_range_factor", 1.0);
  }
  if (_has_tower()) {
    if (sid == "paladin" && _power("shield") > 0) armor += jnum(d, "armor_inc", 0.15);
    if (sid == "barbarian") {
      dmg_min += 10.0 * _power("dual");
      dmg_max += 10.0 * _power("dual");
    }
    if (sid == "elemental") {
      // Level 1 is the base figure and adds nothing; level 3 adds two increments. The max keeps
      // level 0 from subtracting one.
      int el = std::max(_power("elemental"), 1) - 1;
      hp_max += jnum(d, "hp_inc", 0.0) * el;
      dmg_min += jnum(d, "dmg_inc", 0.0) * el;
      dmg_max += jnum(d, "dmg_inc", 0.0) * el;
      armor += jnum(d, "armor_inc", 0.0) * el;
    }
  }
  // Capped after all bonuses, so at least 5% of a physical blow gets through.
  armor = std::min(armor, 0.95);
}

void Soldier::_update_bar() { set_bar(hp_max > 0 ? hp / hp_max : 0.0, is_hero() ? GOLD : BLUE); }

// A dead soldier does nothing but count down to its revival, which kind "re" doesn't get.
// Otherwise the timers run first, then a lost target is replaced, and the same tick already acts
// on the new one.
void Soldier::tick(double dt) {
  if (dead) {
    _dead_t -= dt;
    if (_dead_t <= 0 && kind != "re") revive();
    return;
  }
  // Zero or less, as in the default of -1, means no time limit. Running out bypasses _die: no
  // respawn time is set, and the battle hears soldier_gone instead of soldier_died.
  if (life_t > 0) {
    life_t -= dt;
    if (life_t <= 0) {
      release();
      dead = true;
      if (b) b->soldier_gone(this);
      die_fx(0.6);
      return;
    }
  }
  _cd -= dt;
  _rcd -= dt;
  if (is_hero()) _hero_step(dt);
  if (target.valid() && target->dead) target.reset();
  if (!target.valid()) {
    target.reset();
    _find_target();
  }
  if (target.valid())
    _fight(dt);
  else
    _go_home(dt);
}

// Picks the living ground enemy with the lowest score within engage of the slot, not of the
// soldier, so chasing doesn't shift the guarded area. With nobody to block, a soldier with a
// ranged record tries a throw.
void Soldier::_find_target() {
  if (!b) return;
  const float eng = (float)DB::r(engage);
  Enemy* best = nullptr;
  double best_score = 0.0;
  // An enemy's world place is its own plus the offsets of the battle and its ancestors, added in the order
  // global_position() adds them; that holds while none of them is turned or scaled.
  Vec3 offs[8];
  int n_offs = 0;
  bool plain = true;
  for (const Node3D* a = b; a && plain; a = a->parent3d()) {
    // One turned or scaled ancestor, or a chain longer than the eight entries of offs, switches
    // the whole search to global_position().
    plain = !a->use_quat && a->rotation == Vec3(0.0f) && a->scale == Vec3(1.0f) && n_offs < 8;
    if (plain) offs[n_offs++] = a->position;
  }
  // Far along x or z is far: only those near enough for the exact test below are measured. The slack covers
  // the rounding of the distance.
  const float lim = eng * 1.001f + 1e-4f;
  // The place is tested before the flags: far enemies (most of them) are then never read past their place.
  for (const auto& r : b->enemies) {
    Enemy* e = ptr_of(r);
    if (!e) continue;
    Vec3 at;
    // The summed offsets start at the battle, so they fit its direct children alone.
    if (plain && e->parent() == b) {
      glm::vec4 p(e->position, 1.0f);
      for (int k = 0; k < n_offs; k++) p += glm::vec4(offs[k], 0.0f);
      at = Vec3(p);
    } else {
      at = e->global_position();
    }
    if (std::fabs(at.x - slot.x) > lim || std::fabs(at.z - slot.z) > lim) continue;
    if (e->dead || e->flying) continue;
    float dd = glm::distance(at, slot);
    if (dd > eng) continue;
    // Lower is better, and an enemy already blocked costs 6 extra. With remaining() at 500 for
    // both, a free enemy at distance 3 scores 3 + 1 = 4 and beats a blocked one at distance 1 with
    // 1 + 6 + 1 = 8. On a tie the earlier in the list stays.
    double score = dd + (e->blocker.valid() ? 6.0 : 0.0) + e->remaining() * 0.002;
    if (!best || score < best_score) {
      best = e;
      best_score = score;
    }
  }
  if (best) {
    target = best;
    // An enemy held by someone else keeps its blocker; this soldier just joins the fight.
    if (!best->blocker.valid()) best->blocker = this;
  } else if (!ranged.empty()) {
    _throw(nullptr);
  }
}

void Soldier::_step_to(const Vec3& p, double dt) {
  Vec3 cur = global_position();
  Vec3 d = p - cur;
  float len = glm::length(d);
  float step = (float)std::max(DB::r(speed * dt), 0.0);
  // Landing exactly on p when it is within one step prevents overshooting back and forth, and the
  // tiny-length test avoids dividing by zero.
  Vec3 next = (len <= step || len < 1e-6f) ? p : cur + d / len * step;
  set_global_position(next);
}

// Expects a valid target, which tick has checked just before.
void Soldier::_fight(double dt) {
  Enemy* t = target.get();
  const Vec3 tp = t->global_position();
  // Targets are picked up within 1.0 times engage but kept up to 1.8 times, so with engage 110 one
  // is taken at 110 px and dropped past 198. The gap stops a soldier from taking and dropping an
  // enemy at the edge.
  if (glm::distance(tp, slot) > 1.8 * DB::r(engage)) {
    release();
    return;
  }
  // Takes over an enemy whose earlier blocker has let go or vanished.
  if (!t->blocker.valid()) t->blocker = this;
  const Vec3 me = global_position();
  Vec3 away(me.x - tp.x, 0.0f, me.z - tp.z);
  float al = glm::length(away);
  // Almost on top of the enemy there is no usable direction, so a fixed one stands in for the
  // division by a near-zero length.
  away = al < 0.05f ? Vec3(1, 0, 0) : away / al;
  Vec3 stand = tp + away * (float)(0.55 + 0.18 * t->height);
  // Walks on while it is both over 6 px from its standing spot and beyond 90% of its reach (54 px
  // for a reach of 60). Meeting either limit is enough to start striking.
  if (glm::distance(me, stand) * DB::PX > 6.0 && glm::distance(me, tp) * DB::PX > 0.9 * reach) {
    _step_to(stand, dt);
    face(stand - me);
    loop_anim("walk", dt);
    _throw(t);
    return;
  }
  face(tp - me);
  if (_cd <= 0) {
    _cd = cooldown;
    act(rng.randf() < 0.6 ? "attack" : "attack2", 0.5);
    _strike();
  } else {
    loop_anim("idle", dt);
  }
}

// Damage is rolled before the dodge, and a dodged blow ends here: no splash, no experience and no
// power chance.
void Soldier::_strike() {
  Enemy* t = target.get();
  if (!t || t->dead) return;
  double dmg = rng.randf_range(dmg_min, dmg_max);
  const json& cour = jget(DB::get().hero, "courage");
  if (is_hero() && courage_t > 0) dmg += jnum(cour, "dmg_inc", 0.0) * level;
  const json& dodge = jget(t->d(), "dodge_melee");
  if (dodge.is_number() && rng.randf() < dodge.get<double>()) {
    if (b) b->fx("dust", t->head_pos(), Color(1, 1, 1, 0.6f), 0.5);
    return;
  }
  const Vec3 tp = t->global_position();
  // Experience counts what take reports for the main target, while the splash below takes half of
  // the rolled damage: a roll of 20 gives the others 10 before their own defences.
  double dealt = t->take(dmg, "physical", this);
  if (is_hero()) gain_xp(dealt * jnum(DB::get().hero, "xp_per_damage", 0.0));
  if (!b) return;
  if (aoe > 0) {
    b->enemies_near(tp, DB::r(aoe), _ebuf);
    for (Enemy* e : _ebuf)
      if (e != t && !e->dead && !e->flying) e->take(dmg * 0.5, "physical", this);
  }
  if (sid == "paladin") {
    int lvl = _power("holystrike");
    const json& hs = power_rec("paladin", "holystrike");
    // The level is tested first, so a soldier without the power makes no random draw. The main
    // target can be hit again here, and each enemy gets its own roll times the level.
    if (lvl > 0 && rng.randf() < jnum(hs, "chance", 0.0)) {
      if (b) b->fx("magic", tp + Vec3(0, 0.4f, 0), Color(1.0f, 0.95f, 0.5f, 1.0f), 1.3);
      b->enemies_near(tp, DB::r(jnum(hs, "radius", 0.0)), _ebuf);
      double lo = jnum(hs, "dmg_min_inc", 0.0), hi = jnum(hs, "dmg_max_inc", lo);
      for (Enemy* e : _ebuf)
        if (!e->dead) e->take(rng.randf_range(lo, hi) * lvl, "magic", this);
    }
  }
  if (sid == "barbarian") {
    int lvl = _power("twister");
    const json& tw = power_rec("barbarian", "twister");
    // The first level gives the base chance: 0.10 with 0.05 more per level makes 0.20 at level 3.
    if (lvl > 0 && rng.randf() < jnum(tw, "chance", 0.0) + jnum(tw, "chance_inc", 0.0) * (lvl - 1)) {
      act("attack2", 0.6, 1.5);
      const Vec3 me = global_position();
      if (b) b->fx("dust", me + Vec3(0, 0.4f, 0), Color(1, 1, 1, -1), 1.4);
      b->enemies_near(me, DB::r(jnum(tw, "radius", 0.0) + 20.0), _ebuf);
      double lo = jnum(tw, "dmg_min", 0.0), hi = jnum(tw, "dmg_max", lo), inc = jnum(tw, "dmg_inc", 0.0) * (lvl - 1);
      for (Enemy* e : _ebuf)
        if (!e->dead && !e->flying) e->take(rng.randf_range(lo, hi) + inc, "physical", this);
    }
  }
}

// Serves two sources: the soldier's own ranged record, or the throwing power of its tower when
// that record is empty. th stays null in the first case and selects the figures further down.
void Soldier::_throw(Enemy* prefer) {
  if (_rcd > 0 || !b) return;
  // The reach first: most calls find nobody in it, and the blow's figures are only read for a throw.
  double range;
  int lvl = 0;
  const json* th = nullptr;
  if (!ranged.empty()) {
    range = jnum(ranged, "range", 0.0);
  } else {
    lvl = _power("throwing");
    if (lvl <= 0) return;
    th = &power_rec("barbarian", "throwing");
    range = jnum(*th, "range", 0.0) + jnum(*th, "range_inc", 0.0) * (lvl - 1);
  }
  const Vec3 me = global_position();
  const double r = DB::r(range);
  Enemy* tgt = nullptr;
  // The preferred enemy is used if it is in range; otherwise any the battle finds from here,
  // fliers included, though _find_target skips them.
  if (prefer && !prefer->dead && glm::distance(prefer->global_position(), me) <= r) tgt = prefer;
  if (!tgt) tgt = ptr_of(b->first_enemy(me, r, true));
  if (!tgt) return;
  double lo, hi, cd;
  if (!th) {
    lo = jnum(ranged, "min", 0.0);
    hi = jnum(ranged, "max", lo);
    cd = jnum(ranged, "cooldown", 1.0);
  } else {
    double inc = jnum(*th, "dmg_inc", 0.0) * (lvl - 1);
    lo = jnum(*th, "dmg_min", 0.0) + inc;
    hi = jnum(*th, "dmg_max", 0.0) + inc;
    cd = jnum(*th, "cooldown", 1.0);
  }
  // Set once a target is certain, so a fruitless search costs no cooldown.
  _rcd = cd;
  act("attack2", 0.4);
  b->fire_projectile("axe", me + Vec3(0, (float)(0.7 * height), 0), tgt, rng.randf_range(lo, hi), "physical", this,
                     0.5);
}

void Soldier::_go_home(double dt) {
  const Vec3 me = global_position();
  if (glm::distance(me, slot) > 0.08f) {
    _step_to(slot, dt);
    face(slot - me);
    loop_anim("walk", dt);
    _idle_t = 0.0;
  } else {
    loop_anim("idle", dt);
    _idle_t += dt;
    // Healing starts after more than a second at the slot without a hit; walking and take_hit both
    // restart the count. A regen of 5 restores 5 health per second.
    if (_idle_t > 1.0 && hp < hp_max) {
      hp = std::min(hp_max, hp + regen * dt);
      _update_bar();
    }
  }
  if (_rcd <= 0 && (!ranged.empty() || _power("throwing") > 0)) _throw(nullptr);
}

double Soldier::take_hit(double amount, const std::string& type, Node* src) {
  if (dead) return 0.0;
  double dmg = amount;
  if (type == "physical" || type == "explosion") {
    double a = armor;
    if (is_hero() && courage_t > 0) a += jnum(jget(DB::get().hero, "courage"), "armor_inc", 0.0) * level;
    // Armour works on physical and explosion damage alone: armour 0.3 turns 20 into 14.
    dmg *= 1.0 - std::clamp(a, 0.0, 0.95);
  }
  Enemy* e = dynamic_cast<Enemy*>(src);
  // The spikes return a share of the damage left after armour, and do so even when this blow kills
  // the soldier.
  if (e && kind == "barracks") {
    double f = (b ? b->setup.progress : Progress::none()).up_param("barrack_barbed_armor", "spiked_armor_factor", 0.0);
    if (f > 0) e->take(dmg * f, "true", this, false);
  }
  if (e && is_hero()) {
    const json& c = jget(DB::get().hero, "counter");
    int from = jint(c, "from_level", 1);
    if (level >= from) {
      // The integer division raises the chance every second level: with from 4, levels 4 and 5
      // count once, 6 and 7 twice. A counter cancels the blow and reflects the amount from before
      // armour.
      double chance = jnum(c, "chance_per_skill", 0.0) * (1 + (level - from) / 2);
      if (rng.randf() < chance) {
        dmg = 0.0;
        act("attack2", 0.4);
        e->take(amount * jnum(c, "reflect", 0.0) * 2.0, "physical", this, true);
      }
    }
  }
  hp -= dmg;
  _idle_t = 0.0;
  if (hp <= 0) {
    _die();
    return dmg;
  }
  _update_bar();
  // A shooter standing just outside the engage circle would otherwise pin an idle soldier forever (it stops
  // to shoot while the soldier is in its band, the soldier never steps out to meet it): go after it, as long
  // as it stands within the distance at which the soldier would let a target go anyway.
  if (e && !target.valid() && !e->dead && !e->flying &&
      glm::distance(e->global_position(), slot) <= 1.6 * DB::r(engage)) {
    target = e;
    if (!e->blocker.valid()) e->blocker = this;
  }
  return dmg;
}

void Soldier::heal(double amount) {
  if (dead) return;
  hp = std::min(hp_max, hp + amount);
  _update_bar();
}

// Keeps a target that is still near the new slot, whereas move_to drops it in any case.
void Soldier::set_slot(const Vec3& p) {
  slot = p;
  if (Enemy* t = target.get())
    if (glm::distance(t->global_position(), slot) > 1.6 * DB::r(engage)) release();
}

void Soldier::release() {
  // The enemy may be blocked by another soldier, whose claim must survive.
  if (Enemy* t = target.get())
    if (t->blocker.get() == this) t->blocker.reset();
  target.reset();
}

void Soldier::target_died(Enemy* e) {
  (void)e;
  target.reset();
}

// Frees the enemy first, then sets the respawn time that tick counts down. Except for kind "re",
// the body is hidden later and the same object returns through revive.
void Soldier::_die() {
  release();
  dead = true;
  hp = 0.0;
  _dead_t = respawn;
  _life_gen++;
  if (b) b->soldier_died(this);
  if (kind == "re") {
    die_fx(1.0);
    return;
  }
  show.bar_shown = false;
  play("die", true);
  if (SceneTree* t = tree()) {
    uint64_t gen = _life_gen;
    // A tween bound to the soldier dies with it, so the callback never sees it freed (and a bare pointer
    // keeps the callback small enough to need no heap).
    t->create_tween(this)
        .tween_callback([this, gen] {
          // With a respawn shorter than 0.9 s the soldier may be back, or dead a second time, when
          // this runs; the captured count tells the deaths apart.
          if (dead && _life_gen == gen) visible = false;
        })
        .set_delay(0.9);
  }
}

// Undoes what dying changed and reads the figures again before filling hp. With a tower it appears
// beside it and walks to its slot; without one it appears on the slot.
void Soldier::revive() {
  dead = false;
  apply_stats();
  hp = hp_max;
  scale = Vec3(1.0f);
  visible = true;
  Vec3 at = slot;
  if (Tower* t = tower.get()) at = t->global_position() + Vec3(0, 0, 0.8f);
  set_global_position(at);
  show.bar_shown = true;
  show.dying = false;
  _update_bar();
  play("idle", true);
  if (b) b->pop(uid);
}

void Soldier::move_to(const Vec3& p) {
  release();
  slot = p;
}

void Soldier::gain_xp(double v) {
  const json& h = DB::get().hero;
  xp += v;
  // The level is recounted from the total, so one blow can gain several: thresholds 100 and 300
  // with 350 xp give level 3. It doesn't go down.
  int lvl = 1;
  const json& th = jget(h, "xp_thresholds");
  if (th.is_array())
    for (const auto& x : th)
      if (x.is_number() && xp >= x.get<double>()) lvl++;
  lvl = std::min(lvl, 10);
  if (lvl <= level) return;
  double frac = hp_max > 0 ? hp / hp_max : 1.0;
  level = lvl;
  apply_stats();
  // Keeps the health fraction but grants at least half: 20 of 100 with a new maximum of 120 would
  // be 24 and becomes 60.
  hp = std::max(hp_max * frac, hp_max * 0.5);
  _update_bar();
  if (b) b->fx("confetti", head_pos(), Color(1, 1, 1, -1), 0.8);
  if (b) b->hero_level_up(level);
}

// courage_t is the time the effect still lasts and _courage_t the wait until the next one. The
// wait starts together with the effect, and once over it holds until the hero has a target.
void Soldier::_hero_step(double dt) {
  const json& c = jget(DB::get().hero, "courage");
  courage_t = std::max(courage_t - dt, 0.0);
  if (level < jint(c, "from_level", 1)) return;
  _courage_t -= dt;
  if (_courage_t > 0 || !target.valid()) return;
  _courage_t = jnum(c, "cooldown", 20.0);
  courage_t = jnum(c, "duration", 0.0);
  act("attack2", 0.6);
  const Vec3 me = global_position();
  if (b) {
    if (b) b->fx("heal", me + Vec3(0, 0.6f, 0), Color(1.0f, 0.9f, 0.4f, 1.0f), 1.4);
    b->soldiers_near(me, DB::r(jnum(c, "range", 0.0)), _sbuf);
    double f = jnum(c, "heal_factor", 0.0);
    for (Soldier* s : _sbuf)
      if (!s->dead) s->heal(s->hp_max * f);
  }
}

}  // namespace pw
