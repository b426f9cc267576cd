/*
 * Drives a tower from its data record: set_type turns the type's name into a family and a kind,
 * builds the crew and, where the type has one, the garrison. tick then runs the cooldowns, tries
 * the kind's powers and fires the main attack, while a barracks leaves the fighting to its
 * soldiers. Powers share one pattern: _may_act checks without spending, a target is sought, and
 * _ready_power starts the cooldown once there is one. Random draws come from the tower's own rng,
 * so their number and order affect later results.
 */
#include "game/sim/tower.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <glm/gtc/constants.hpp>

#include "game/data/db.h"
#include "game/data/figures.h"
#include "game/sim/actor.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/whole.h"

namespace pw {

namespace {

// Static, so that _prec can hand out a reference that stays valid.
const json& empty_rec() {
  static const json e = json::object();
  return e;
}

Vec3 up(double y) { return Vec3(0.0f, (float)y, 0.0f); }

// Timers run down in steps of 1/60 s that do not add up exactly; without this slack a 0.4 s delay would end a
// frame late.
constexpr double EPS = 1e-9;

}  // namespace

// ---------------------------------------------------------------- type, model, crew

void Tower::setup(Battle* battle, Holder* h, const std::string& tid) {
  // Place and rally must be in before set_type, which may put soldiers out around them.
  b = battle;
  holder = Ref<Holder>(h);
  rng.set_seed(b ? b->entity_seed() : Rng::random_seed());
  if (h) {
    position = h->position;
    rally = h->rally;
  }
  set_type(tid);
}

// Serves a first build and a change of type alike: the old crew is freed and a garrison replaced,
// while bought powers and the gold spent stay as they are.
void Tower::set_type(const std::string& tid) {
  id = tid;
  d = jget(DB::get().towers, tid.c_str());
  if (!d.is_object()) d = json::object();
  family = jstr(d, "family", "");
  // The names are resolved to enums once; the range, the attack and the power choice below depend
  // on them, so this has to come before range_factor and _sync_soldiers.
  _fam = family == "archer"      ? F_ARCHER
         : family == "barracks"  ? F_BARRACKS
         : family == "mage"      ? F_MAGE
         : family == "artillery" ? F_ARTILLERY
                                 : F_NONE;
  _kind = tid == "musketeer"  ? K_MUSKETEER
          : tid == "ranger"   ? K_RANGER
          : tid == "arcane"   ? K_ARCANE
          : tid == "sorcerer" ? K_SORCERER
          : tid == "bertha"   ? K_BERTHA
          : tid == "tesla"    ? K_TESLA
          : tid == "paladin"  ? K_PALADIN
                              : K_OTHER;
  range_px = jnum(d, "range", 0.0) * range_factor();
  // The first shot comes 0.4 s after building or changing type.
  _cd = 0.4;

  for (Actor* u : crew) u->queue_free();
  crew.clear();

  // An id missing from the model table gets a plain first archer tower rather than nothing.
  auto it = Figures::TOWERS.find(tid);
  if (it == Figures::TOWERS.end()) it = Figures::TOWERS.find("archer_1");
  // If even the fallback model is missing, an empty look leaves the tower without a crew, and
  // _muzzle uses its height instead.
  Figures::TowerModel tm = it != Figures::TOWERS.end() ? it->second : Figures::TowerModel{"", 2.0, "", 0, 0.0};
  top = tm.height;
  // Artillery stands on a base (the view draws it).
  if (_fam == F_ARTILLERY) top += 0.72;
  if (!tm.crew_look.empty())
    for (int i = 0; i < tm.crew_count; i++) {
      Actor* u = make_child<Actor>("Crew");
      u->battle = b;
      if (b) u->uid = b->new_id();
      u->setup_figure(tm.crew_look);
      u->play("idle");
      // A mage stands in front at ground level. Others line up centred on the tower, 0.55 apart:
      // two stand at -0.275 and 0.275, three at -0.55, 0 and 0.55.
      if (_fam == F_MAGE)
        u->position = Vec3(0.0f, 0.0f, 1.05f);
      else
        u->position = Vec3((float)((i - (tm.crew_count - 1) * 0.5) * 0.55), (float)(tm.height * tm.crew_frac), 0.12f);
      crew.push_back(u);
    }

  if (_fam == F_BARRACKS || _kind == K_SORCERER) _sync_soldiers();
}

// Goes into range_px when the type is set, unlike damage_factor, which is read at each roll. The
// two archer upgrades multiply: 1.1 and 1.1 make 1.21.
double Tower::range_factor() const {
  const Progress& m = b ? b->setup.progress : Progress::none();
  switch (_fam) {
    case F_ARCHER:
      return m.up_param("archer_eagle_eye", "range_factor", 1.0) * m.up_param("archer_far_shots", "range_factor", 1.0);
    case F_MAGE:
      return m.up_param("mage_spell_reach", "range_factor", 1.0);
    case F_ARTILLERY:
      return m.up_param("engineer_range_finder", "range_factor", 1.0);
    default:
      return 1.0;
  }
}

double Tower::damage_factor() const {
  const Progress& m = b ? b->setup.progress : Progress::none();
  if (_fam == F_MAGE) return m.up_param("mage_empowered_magic", "damage_factor", 1.0);
  if (_fam == F_ARTILLERY) return m.up_param("engineer_concentrated_fire", "damage_factor", 1.0);
  return 1.0;
}

// ---------------------------------------------------------------- economy

int Tower::level_of(const std::string& pid) const {
  auto it = powers.find(pid);
  return it == powers.end() ? 0 : it->second;
}

int Tower::refund() const {
  double f = jnum(d, "refund", 0.0);
  const Progress& m = b ? b->setup.progress : Progress::none();
  // The upgrade's factor replaces the record's instead of adding to it. With 230 spent and a
  // factor of 0.6 the refund is 138.
  if (_fam == F_ARCHER && m.has_up("archer_salvage")) f = m.up_param("archer_salvage", "refund_factor", f);
  return (int)std::round(spent * f);
}

// The price of the next level, so it has to be asked before buy_power raises the level: base 200
// and 100 per level cost 300 when level 1 is owned.
int Tower::power_price(const std::string& pid) const {
  const json& p = jget(jget(d, "powers"), pid.c_str());
  double price = jnum(p, "price_base", 0.0) + jnum(p, "price_inc", 0.0) * level_of(pid);
  if (_fam == F_ARTILLERY && b) price *= b->setup.progress.up_param("engineer_industrialization", "cost_factor", 1.0);
  return (int)std::round(price);
}

// Takes no gold itself. The power waits one second before its first use, and a garrison is put out
// anew so that its soldiers' figures include the purchase.
void Tower::buy_power(const std::string& pid) {
  powers[pid] = level_of(pid) + 1;
  _pcd[pid] = 1.0;
  if (_fam == F_BARRACKS || _kind == K_SORCERER) _sync_soldiers();
}

// Each soldier lets go of its enemy and leaves the battle's list before it is freed.
void Tower::remove() {
  for (const Ref<Soldier>& r : soldiers)
    if (Soldier* s = r.get()) {
      s->release();
      if (b) b->remove_soldier(s);
      s->queue_free();
    }
  soldiers.clear();
  queue_free();
}

void Tower::freeze(double secs) {
  // Freezes don't add up; the longer one counts, so 2 s on top of 3 s remaining stays at 3.
  frozen_t = std::max(frozen_t, secs);
  if (b) {
    BattleEvent& ev = b->emit(BattleEvent::Kind::TOWER_FROZEN);
    ev.who = uid;
    ev.at = global_position();
    ev.total = secs;
  }
}

bool Tower::is_frozen() const { return frozen_t > EPS; }

// ---------------------------------------------------------------- frame step and attacks

void Tower::_crew_idle(double dt) {
  for (Actor* u : crew) u->loop_anim("idle", dt);
}

void Tower::tick(double dt) {
  // While frozen the tower stands still completely: neither the shot nor the power cooldowns run
  // down.
  if (frozen_t > EPS) {
    frozen_t -= dt;
    return;
  }
  for (auto& [pid, t] : _pcd) t -= dt;
  if (_fam == F_BARRACKS) {
    _barracks_powers();
    return;
  }
  _cd -= dt;
  // Powers come before the main shot and don't wait for its cooldown, so both can happen in one
  // tick.
  _powers(dt);
  if (_cd > EPS || !b) {
    _crew_idle(dt);
    return;
  }
  double r = range_px / DB::PX;
  // Artillery can't aim at fliers, except for the tesla.
  bool ground_only = _fam == F_ARTILLERY && _kind != K_TESLA;
  Enemy* tgt = b->first_enemy(position, r, !ground_only);
  // Without a target the cooldown stays expired, so the next enemy to come into range is fired at
  // without delay.
  if (!tgt) {
    _crew_idle(dt);
    return;
  }
  _cd = jnum(d, "cooldown", 1.0);
  _fire(tgt);
}

// The index wraps round the crew: with two members, i = 3 is the second one.
Vec3 Tower::_muzzle(int i) const {
  if (!crew.empty()) return crew[(size_t)i % crew.size()]->global_position() + up(0.7);
  return global_position() + up(top * 0.9);
}

double Tower::_roll() {
  const json& dm = jget(d, "dmg");
  double mn = jnum(dm, "min", 0.0);
  return rng.randf_range(mn, jnum(dm, "max", mn)) * damage_factor();
}

// Reads the upgrades through the enemy's battle and needs no tower, so a bolt's callback can run
// without holding on to the one that fired it.
void Tower::_mage_mods(Enemy* e) {
  if (!e || e->dead) return;
  const Progress& m = e->b ? e->b->setup.progress : Progress::none();
  // Each hit adds 0.03 up to 0.5, reached on the 17th hit from zero. The slow below is renewed
  // instead of stacked.
  if (m.has_up("mage_arcane_shatter")) e->armor_shred = std::min(e->armor_shred + 0.03, 0.5);
  if (m.has_up("mage_slow_curse")) {
    e->slow_t = 0.5;
    e->slow_f = 0.5;
  }
}

void Tower::_fire(Enemy* target) {
  if (!target || !b) return;
  Vec3 tp = target->global_position();
  for (Actor* u : crew) {
    u->face(tp - u->global_position());
    u->act("shoot", 0.45, 1.6);
  }
  switch (_fam) {
    case F_ARCHER: {
      int n = _kind == K_MUSKETEER ? 1 : (int)crew.size();
      // At least one shot, which also keeps the division below from being by zero. Each shot rolls
      // for itself and takes its share: two archers rolling 10 and 14 deal 5 and 7.
      int shots = std::max(n, 1);
      const Progress& m = b->setup.progress;
      double pierce = m.up_param("archer_piercing", "reduce_armor_factor", 0.0);
      double chance = m.up_param("archer_precision", "chance", 0.0);
      int poison = _kind == K_RANGER ? level_of("poison") : 0;
      bool bullet = _kind == K_MUSKETEER;
      for (int i = 0; i < shots; i++) {
        double dmg = _roll() / shots;
        // Drawn for each shot even when the chance is 0, so the upgrade doesn't change the number
        // of draws.
        if (rng.randf() < chance) dmg *= 2.0;
        Projectile* p = b->fire_projectile(bullet ? "bullet" : "arrow", _muzzle(i), target, dmg, "physical", this,
                                           bullet ? 0.12 : 0.45);
        if (!p) continue;
        p->pierce = pierce;
        if (poison >= 1) p->poison = jnum(_prec("poison"), "dps_per_level", 0.0) * poison;
      }
      b->sound("arrow", -6.0, 0.15);
      break;
    }
    case F_MAGE:
      // The arcane ray hits at once, so its side effects follow directly, after the damage. Other
      // mages' bolts apply theirs on impact.
      if (_kind == K_ARCANE) {
        b->ray(_muzzle(), target->head_pos(), Color(0.6f, 0.85f, 1.0f, 1.0f));
        target->take(_roll(), "magic", this);
        _mage_mods(target);
      } else {
        Projectile* p = b->fire_projectile("bolt", _muzzle(), target, _roll(), "magic", this, 0.3);
        if (p) p->on_hit = [](Enemy* e) { Tower::_mage_mods(e); };
      }
      b->sound("magic", -6.0, 0.1);
      break;
    case F_ARTILLERY:
      if (_kind == K_TESLA) {
        _tesla(target);
      } else {
        const json& dm = jget(d, "dmg");
        double flight = jnum(dm, "flight", 1.0);
        // A shell flies to a fixed point, so it is aimed where the target should be when the
        // flight ends.
        Vec3 aim = target->predict(flight);
        Vec3 from = global_position() + up(top);
        b->fire_shell(from, aim, flight, _roll(), jnum(dm, "radius", 0.0) / DB::PX, this,
                      _kind == K_BERTHA ? 1.4 : 1.0);
        b->fx("smoke", from, Color(1, 1, 1, -1), 0.7);
        b->sound("shoot", -4.0, 0.1);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- powers

const json& Tower::_prec(const char* pid) const {
  // A missing power yields an empty record, so the readers' fallback figures apply.
  const json& p = jget(jget(d, "powers"), pid);
  return p.is_object() ? p : empty_rec();
}

// Checks without changing anything, which spares the search for a target while the power is
// unbought or cooling. No cooldown entry counts as ready.
bool Tower::_may_act(const char* pid) const {
  auto it = powers.find(pid);
  if (it == powers.end() || it->second < 1) return false;
  auto c = _pcd.find(pid);
  return c == _pcd.end() || c->second <= EPS;
}

// A true result has already started the cooldown. Callers therefore put it last in their
// condition, after the target test, so that a power without a target isn't spent.
bool Tower::_ready_power(const std::string& pid, double cd) {
  if (level_of(pid) < 1) return false;
  auto c = _pcd.find(pid);
  if (c != _pcd.end() && c->second > EPS) return false;
  _pcd[pid] = cd;
  return true;
}

void Tower::_powers(double dt) {
  (void)dt;
  // The one check of b for all the powers below, which use it directly.
  if (!b) return;
  switch (_kind) {
    case K_MUSKETEER:
      _sniper();
      _shrapnel();
      break;
    case K_RANGER:
      _thorn();
      break;
    case K_ARCANE:
      _disintegrate();
      _teleport();
      break;
    case K_SORCERER:
      _polymorph();
      break;
    case K_BERTHA:
      _missile();
      _cluster();
      break;
    default:
      break;
  }
}

void Tower::_sniper() {
  if (!_may_act("sniper")) return;
  const json& p = _prec("sniper");
  Enemy* t = b->strongest_enemy(position, jnum(p, "range", 0.0) / DB::PX, true, false);
  if (!t || !_ready_power("sniper", jnum(p, "cooldown", 1.0))) return;
  int lvl = level_of("sniper");
  b->ray(_muzzle(), t->head_pos(), Color(1.0f, 0.95f, 0.7f, 1.0f));
  // A boss can't be killed outright, and the test short-circuits before the draw. With 0.1 per
  // level, level 2 kills in 20% of the shots.
  if (!t->boss && rng.randf() < jnum(p, "instakill_chance_inc", 0.0) * lvl) {
    // Read before the kill, so that the word appears where the head was.
    Vec3 head = t->head_pos();
    t->take(t->hp + 1.0, "true", this);
    b->float_word(head, "HEADSHOT");
    return;
  }
  double mn = jnum(p, "dmg_min", 0.0);
  // The factor grows with every level, the first included: a roll of 100 with 0.2 per level makes
  // 140 at level 2.
  double dmg = rng.randf_range(mn, jnum(p, "dmg_max", mn)) * (1.0 + jnum(p, "damage_factor_inc", 0.0) * lvl);
  t->take(dmg, "physical", this);
}

void Tower::_shrapnel() {
  if (!_may_act("shrapnel")) return;
  const json& p = _prec("shrapnel");
  Enemy* t = b->first_enemy(position, jnum(p, "range", 0.0) / DB::PX, false);
  if (!t || !_ready_power("shrapnel", jnum(p, "cooldown", 1.0))) return;
  int lvl = level_of("shrapnel");
  int shells = jint(p, "shells", 0);
  double mn = jnum(p, "dmg_min_inc", 0.0), mx = jnum(p, "dmg_max_inc", mn);
  double radius = jnum(p, "radius", 0.0) / DB::PX;
  Vec3 at = t->global_position();
  Vec3 from = _muzzle();
  for (int i = 0; i < shells; i++) {
    float dx = (float)rng.randf_range(-1.2, 1.2);
    float dz = (float)rng.randf_range(-1.2, 1.2);
    double dmg = rng.randf_range(mn, mx) * lvl;
    // Each shell lands 0.03 s after the one before: the first after 0.25 s, the sixth after 0.40
    // s. Each has its own offset and damage roll.
    b->fire_shell(from, at + Vec3(dx, 0.0f, dz), 0.25 + 0.03 * i, dmg, radius, this, 0.5);
  }
}

void Tower::_thorn() {
  if (!_may_act("thorn")) return;
  const json& p = _prec("thorn");
  b->enemies_near(position, jnum(p, "radius", 0.0) / DB::PX, _ebuf);
  // Filtering comes before the cooldown, so the power isn't spent on enemies it can't root.
  // Leaving out those already rooted passes the effect on to others.
  std::erase_if(_ebuf, [](Enemy* e) { return e->flying || e->boss || e->root_t > 0.0; });
  if (_ebuf.empty() || !_ready_power("thorn", jnum(p, "cooldown", 1.0))) return;
  int lvl = level_of("thorn");
  // With 2 per level, level 3 allows 6, but four candidates mean four.
  int n = std::min(jint(p, "count_per_level", 0) * lvl, (int)_ebuf.size());
  for (int i = 0; i < n; i++) {
    Enemy* e = _ebuf[(size_t)i];
    e->root_t = 1.0 + jnum(p, "secs_per_level", 0.0) * lvl;
    e->root_dps = jnum(p, "dmg_per_sec", 0.0);
    b->fx("heal", e->global_position(), Color(0.4f, 0.8f, 0.3f, 1.0f), 1.0);
  }
}

void Tower::_disintegrate() {
  if (!_may_act("disintegrate")) return;
  const json& p = _prec("disintegrate");
  Enemy* t = b->strongest_enemy(position, range_px / DB::PX, true, true);
  int lvl = level_of("disintegrate");
  // The level step starts from the second level: base 20 with -2 per level gives 16 at level 3.
  double cd = jnum(p, "cooldown_base", 1.0) + jnum(p, "cooldown_inc", 0.0) * (lvl - 1);
  if (!t || !_ready_power("disintegrate", cd)) return;
  Vec3 head = t->head_pos();
  const Color c(0.55f, 1.0f, 0.45f, 1.0f);
  b->ray(_muzzle(), head, c);
  b->fx("magic", head, c, 1.6);
  // One point more than the enemy's health, as "true" damage, is meant to kill whatever health is
  // left.
  t->take(t->hp + 1.0, "true", this);
}

void Tower::_teleport() {
  if (!_may_act("teleport")) return;
  const json& p = _prec("teleport");
  Enemy* t = b->first_enemy(position, range_px / DB::PX, false);
  // A boss in front holds the power back without spending it, even with others near.
  if (!t || t->boss || !_ready_power("teleport", jnum(p, "cooldown", 1.0))) return;
  int lvl = level_of("teleport");
  int n = whole(jnum(p, "max_count_base", 0.0) + jnum(p, "max_count_inc", 0.0) * (lvl - 1));
  double lo = jnum(p, "back_nodes_min", 0.0), hi = jnum(p, "back_nodes_max", lo);
  b->enemies_near(t->global_position(), (jnum(p, "radius", 0.0) + 30.0) / DB::PX, _ebuf);
  int moved = 0;
  for (Enemy* e : _ebuf) {
    // Counts those actually moved, so skipped bosses and fliers don't use up places.
    if (moved >= n) break;
    if (e->boss || e->flying) continue;
    b->fx("magic", e->head_pos(), Color(0.8f, 0.5f, 1.0f, 1.0f), 1.0);
    // The soldier is let go before the jump, or it would still hold an enemy that is now elsewhere
    // on the path.
    e->release_blocker();
    double u = rng.randf_range(lo, hi);
    // One node back is 8 units of dist: a roll of 5 takes off 40, stopping at the start of the
    // path.
    e->dist = std::max(e->dist - u * 8.0, 0.0);
    moved++;
  }
}

void Tower::_polymorph() {
  if (!_may_act("polymorph")) return;
  const json& p = _prec("polymorph");
  Enemy* t = b->strongest_enemy(position, range_px / DB::PX, true, true);
  int lvl = level_of("polymorph");
  double cd = jnum(p, "cooldown_base", 1.0) + jnum(p, "cooldown_inc", 0.0) * (lvl - 1);
  if (!t || !_ready_power("polymorph", cd)) return;
  b->polymorph(t, jnum(p, "hp_factor", 1.0));
}

void Tower::_missile() {
  if (!_may_act("missile")) return;
  const json& p = _prec("missile");
  int lvl = level_of("missile");
  // The reach grows from the second level: 200 px with 0.2 per level is 280 px at level 3.
  double r = range_px * (1.0 + jnum(p, "range_inc_factor", 0.0) * (lvl - 1)) / DB::PX;
  Enemy* t = b->strongest_enemy(position, r, true, false);
  if (!t || !_ready_power("missile", jnum(p, "cooldown", 1.0))) return;
  double mn = jnum(p, "dmg_min", 0.0);
  double dmg = rng.randf_range(mn, jnum(p, "dmg_max", mn)) + jnum(p, "damage_inc", 0.0) * (lvl - 1);
  Projectile* pr = b->fire_projectile("missile", global_position() + up(top), t, dmg, "explosion", this, 0.9);
  if (pr) pr->splash = jnum(p, "radius", 0.0) / DB::PX;
}

void Tower::_cluster() {
  if (!_may_act("cluster")) return;
  const json& p = _prec("cluster");
  Enemy* t = b->first_enemy(position, range_px / DB::PX, false);
  if (!t || !_ready_power("cluster", jnum(p, "cooldown", 1.0))) return;
  int lvl = level_of("cluster");
  // The full level counts here, not level - 1, so base 3 and 2 per level give 5 fragments at level
  // 1.
  int n = whole(jnum(p, "fragment_count_base", 0.0) + jnum(p, "fragment_count_inc", 0.0) * lvl);
  double mn = jnum(p, "dmg_min", 0.0), mx = jnum(p, "dmg_max", mn);
  double radius = jnum(p, "radius", 0.0) / DB::PX;
  Vec3 at = t->predict(1.2);
  Vec3 from = global_position() + up(top);
  for (int i = 0; i < n; i++) {
    float dx = (float)rng.randf_range(-1.6, 1.6);
    float dz = (float)rng.randf_range(-1.6, 1.6);
    double dmg = rng.randf_range(mn, mx);
    b->fire_shell(from, at + Vec3(dx, 0.0f, dz), 1.0 + 0.08 * i, dmg, radius, this, 0.8);
  }
}

void Tower::_tesla(Enemy* tgt) {
  if (!b) return;
  const json& bounces = jget(d, "bounces");
  int n = 0;
  if (bounces.is_array() && !bounces.empty()) {
    // The bolt level picks the entry, and levels past the end use the last one. n counts the jumps
    // after the first strike, so up to n + 1 enemies are hit.
    int idx = std::clamp(level_of("bolt"), 0, (int)bounces.size() - 1);
    n = bounces[(size_t)idx].is_number() ? whole(bounces[(size_t)idx].get<double>()) : 0;
  }
  // Each jump multiplies the damage by this: 40, 20, 10 with the default of 0.5. The upgrade keeps
  // it at full strength.
  double factor = b->setup.progress.has_up("engineer_efficiency") ? 1.0 : jnum(jget(d, "dmg"), "factor", 0.5);
  double dmg = _roll();
  double bounce_r = jnum(d, "bounce_range", 95.0) / DB::PX;
  _struck.clear();
  Enemy* cur = tgt;
  Vec3 start = global_position() + up(top);
  for (int k = 0; k <= n && cur; k++) {
    _struck.push_back(cur);
    Vec3 head = cur->head_pos();
    b->ray(start, head, Color(0.65f, 0.85f, 1.0f, 1.0f), true);
    cur->take(dmg, "electric", this);
    start = head;
    dmg *= factor;
    b->enemies_near(cur->global_position(), bounce_r, _ebuf);
    Enemy* next = nullptr;
    // Takes the first living enemy in the order enemies_near gave that hasn't been struck, so the
    // chain doesn't return to anyone.
    for (Enemy* e : _ebuf)
      if (!e->dead && std::find(_struck.begin(), _struck.end(), e) == _struck.end()) {
        next = e;
        break;
      }
    cur = next;
  }
  b->sound("zap", -4.0, 0.1);
  int oc = level_of("overcharge");
  if (oc >= 1) {
    const json& p = _prec("overcharge");
    b->fx("magic", global_position() + up(0.5), Color(0.6f, 0.85f, 1.0f, 1.0f), 2.0);
    // Centred on the tower instead of the target, and free to hit enemies the chain has already
    // struck. It goes off once per attack.
    b->enemies_near(position, jnum(p, "radius", 0.0) / DB::PX, _ebuf);
    double mn = jnum(p, "dmg_min", 0.0), mx = jnum(p, "dmg_max", mn), inc = jnum(p, "dmg_inc", 0.0);
    for (Enemy* e : _ebuf) {
      if (e->flying) continue;
      e->take(rng.randf_range(mn, mx) + inc * oc, "electric", this, false);
    }
  }
}

void Tower::_barracks_powers() {
  if (_kind != K_PALADIN || !_may_act("healing")) return;
  const json& p = _prec("healing");
  double below = jnum(p, "below", 0.5);
  for (const Ref<Soldier>& r : soldiers) {
    Soldier* s = r.get();
    if (!s || s->dead || s->hp >= s->hp_max * below) continue;
    // _may_act has just passed, so the result needs no test; the call is there to start the
    // cooldown. One use heals one soldier, the first in the list below the threshold, and level 2
    // gives 100 health.
    _ready_power("healing", jnum(p, "cooldown", 1.0));
    s->heal(50.0 * level_of("healing"));
    if (b) b->fx("heal", s->head_pos(), Color(1, 1, 1, -1), 1.0);
    return;
  }
}

// ---------------------------------------------------------------- garrison

void Tower::_sync_soldiers() {
  // Replaces the whole garrison instead of adjusting it, so wounded or dead soldiers come back as
  // new ones. A sorcerer fields one once its elemental power is bought.
  int want = jint(d, "soldiers", 0);
  std::string sid = jstr(d, "soldier", "");
  if (_kind == K_SORCERER) want = level_of("elemental") >= 1 ? 1 : 0;
  for (const Ref<Soldier>& r : soldiers)
    if (Soldier* s = r.get()) {
      s->release();
      if (b) b->remove_soldier(s);
      s->queue_free();
    }
  soldiers.clear();
  // A type without a soldier id cannot field anyone.
  if (!b || sid.empty()) return;
  for (int i = 0; i < want; i++) {
    Soldier* s = b->make_child<Soldier>();
    // Has to precede setup, whose figures depend on the tower's powers.
    s->tower = Ref<Tower>(this);
    s->setup(b, sid, sid, _slot(i, want), sid == "elemental" ? "golem" : "barracks");
    // Overrides the place setup chose, so the soldier starts at the tower and walks to its slot.
    s->position = position + Vec3(0.0f, 0.0f, 0.6f);
    b->add_soldier(s);
    soldiers.push_back(Ref<Soldier>(s));
  }
}

Vec3 Tower::_slot(int i, int n) const {
  if (n <= 1) return rally;
  // Spreads the soldiers evenly on a circle of radius 0.62: three stand at 90, 210 and 330
  // degrees.
  double a = glm::two_pi<double>() * i / n + glm::half_pi<double>();
  return rally + Vec3((float)std::cos(a), 0.0f, (float)std::sin(a)) * 0.62f;
}

void Tower::set_rally(const Vec3& p) {
  rally = p;
  // Empty references still count, so each soldier keeps its place on the circle when one is
  // missing.
  int n = (int)soldiers.size();
  for (int i = 0; i < n; i++)
    if (Soldier* s = soldiers[(size_t)i].get()) s->set_slot(_slot(i, n));
}

}  // namespace pw
