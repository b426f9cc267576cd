/*
 * Runs one enemy from its data record to its death or escape. setup() copies the record into
 * fields and puts the enemy on a lane; from then on its place is just a distance along that lane,
 * which sample() turns into a point. Each tick() applies lasting damage, timers and specials
 * first, then does one thing: fight the blocker, stand rooted, shoot or walk. Damage goes through
 * take(), which ends in die(), while specials reach other units through the battle's queries and
 * spawns. Since damage and specials can end the enemy midway, dead is checked again between these
 * steps.
 */
#include "game/sim/enemy.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node_pool.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/soldier.h"

namespace pw {

namespace {

// A missing or malformed list matches nobody, so a rage or shield special without "targets"
// affects no one.
bool id_in(const json& list, const std::string& id) {
  if (!list.is_array()) return false;
  for (const auto& v : list)
    if (v.is_string() && v.get_ref<const std::string&>() == id) return true;
  return false;
}

// Bar colours are read once, not parsed on every hit.
const Color GREEN = Actor::color_from_hex("#5ad04a");
const Color YELLOW = Actor::color_from_hex("#f2c94c");
const Color RED = Actor::color_from_hex("#e5533d");

}  // namespace

// These are both the record's keys and the names _run_special branches on. Their order here is the
// order in which specials due in the same step run.
const char* const Enemy::SPECIALS[8] = {"heal",   "rage",    "shield",     "eggs",
                                        "summon", "missile", "spawn_bomb", "freeze_towers"};

// Gives rec something to point at from construction on, so *rec can be read without a null test,
// even for an unknown id.
static const std::shared_ptr<const json>& empty_record() {
  static const std::shared_ptr<const json> e = std::make_shared<const json>(json::object());
  return e;
}

Enemy::Enemy() : Actor("Enemy"), rec(empty_record()) {}

// Only blocks of exactly this size come from the pool; a larger derived class goes to the global
// heap. The delete below must make the same size test, or a block would return to the wrong place.
void* Enemy::operator new(std::size_t n) {
  static_assert(alignof(Enemy) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  return n == sizeof(Enemy) ? BlockPool::of<sizeof(Enemy)>().take() : ::operator new(n);
}

void Enemy::operator delete(void* p, std::size_t n) {
  if (n == sizeof(Enemy))
    BlockPool::of<sizeof(Enemy)>().give(p);
  else
    ::operator delete(p);
}

// Also works without a battle: the seed is then random, the difficulty neutral and the record a
// private copy. The lane is kept as a pointer, so it must outlive the enemy.
void Enemy::setup(Battle* battle, const std::string& eid, int p_i, const Lane* sub_lane, double start_dist) {
  b = battle;
  this->battle = battle;
  id = eid;
  const json& cat = DB::get().enemies;
  const json* now = (cat.is_object() && cat.contains(eid) && cat[eid].is_object()) ? &cat[eid] : nullptr;
  if (!now)
    rec = empty_record();
  else if (b)
    rec = b->enemy_record(eid, *now);
  else
    rec = std::make_shared<const json>(*now);
  const json& d = *rec;
  rng.set_seed(b ? b->entity_seed() : Rng::random_seed());

  const Progress& pr = b ? b->setup.progress : Progress::none();
  hp_max = jnum(d, "hp", 1.0) * pr.diff_factor("enemy_hp");
  const json& hbd = jget(d, "hp_by_difficulty");
  if (hbd.is_array() && !hbd.empty()) {
    const std::string diff = pr.difficulty();
    size_t i = diff == "normal" ? 1 : diff == "veteran" ? 2 : 0;
    if (i >= hbd.size()) i = 0;
    // A value listed per difficulty replaces the scaled hp instead of multiplying it. A list too
    // short falls back to its first entry: [100, 140] on veteran gives 100.
    if (hbd[i].is_number()) hp_max = hbd[i].get<double>();
  }
  hp = hp_max;
  armor = jnum(d, "armor", 0.0);
  marmor = jnum(d, "magic_armor", 0.0);
  speed = jnum(d, "speed", 30.0) * jnum(DB::get().rules, "enemy_speed_factor", 1.0);
  flying = jbool(d, "flying", false);
  boss = jbool(d, "boss", false);
  gold = jint(d, "gold", 0);
  lives = jint(d, "lives", 1);
  path_i = p_i;
  lane = sub_lane;
  dist = start_dist;

  _has_regen = jhas(d, "regen");
  _regen = jnum(d, "regen", 0.0);
  const json& m = jget(d, "melee");
  _has_melee = m.is_object();
  if (_has_melee) {
    _melee_cool = jnum(m, "cooldown", 1.0);
    _melee_min = jnum(m, "min", 0.0);
    _melee_max = jnum(m, "max", _melee_min);
    _melee_type = jstr(m, "type", "physical");
  }
  const json& rg = jget(d, "ranged");
  _has_ranged = rg.is_object();
  if (_has_ranged) {
    _rng_range = jnum(rg, "range", 0.0);
    _rng_min_range = jnum(rg, "min_range", 0.0);
    _rng_cool = jnum(rg, "cooldown", 1.0);
    _rng_min = jnum(rg, "min", 0.0);
    _rng_max = jnum(rg, "max", _rng_min);
    _rng_type = jstr(rg, "type", "physical");
  }

  setup_figure(jstr(d, "look", "orc_grunt"));
  // Comes after setup_figure because the bar's width depends on the figure's height.
  make_bar(boss ? 1.6 : (height > 1.3 ? 1.0 : 0.75));

  _spec_t.clear();
  for (const char* k : SPECIALS) {
    const json& sp = jget(d, k);
    if (sp.is_null()) continue;
    double first = jhas(sp, "cooldown") ? jnum(sp, "cooldown") : jhas(sp, "min_cd") ? jnum(sp, "min_cd") : 6.0;
    // The first wait is 50 to 100 percent of the cooldown, so 8 seconds becomes 4 to 8, and
    // enemies spawned together do not all act at once.
    _spec_t.emplace_back(k, first * rng.randf_range(0.5, 1.0));
  }
  _place();
}

// Turns a distance into a point by interpolating inside its segment, clamped to the lane's ends.
// With cum 0, 50, 110, s = 80 lies in segment 1 at f = 30 / 60 = 0.5. seg, if given, is both the
// hint and the place where the segment found is stored.
Vec2 Enemy::sample(const Lane& ln, double s, size_t* seg) {
  if (ln.px.empty()) return Vec2(512.0f, 384.0f);
  if (s <= 0.0 || ln.px.size() == 1 || ln.cum.size() != ln.px.size()) return ln.px.front();
  if (s >= ln.len) return ln.px.back();
  // The segment is the last one starting at or before s (never the end point): on ordered lengths that is one
  // answer however it is found, so a walker first tries where it was and the next segment.
  const size_t last = ln.cum.size() - 1;
  // Repeated points make several entries equal; the last test then picks the latest, as the search
  // does. With cum 0, 50, 50, 110 and s = 50 both choose segment 2.
  auto fits = [&](size_t i) { return i < last && ln.cum[i] <= s && (i + 1 == last || !(ln.cum[i + 1] <= s)); };
  size_t lo = 0, hi = last;
  if (seg && ln.ordered && fits(*seg)) {
    lo = *seg;
  } else if (seg && ln.ordered && fits(*seg + 1)) {
    lo = *seg + 1;
  } else {
    while (hi - lo > 1) {
      size_t mid = (lo + hi) / 2;
      if (ln.cum[mid] <= s)
        lo = mid;
      else
        hi = mid;
    }
  }
  hi = lo + 1;
  if (seg) *seg = lo;
  // The lower limit avoids dividing by zero where two points coincide.
  double f = (s - ln.cum[lo]) / std::max((double)ln.cum[hi] - (double)ln.cum[lo], 0.001);
  return ln.px[lo] + (ln.px[hi] - ln.px[lo]) * (float)f;
}

void Enemy::_place() {
  if (!lane) return;
  Vec2 p = sample(*lane, dist, &_seg);
  position = DB::px_to_world(p.x, p.y);
}

// Lower means closer to the exit; Battle::first_enemy ranks targets by it.
double Enemy::remaining() const { return (lane ? lane->len : 0.0) - dist; }

// Rage adds before the slow multiplies: speed 30 with a bonus of 10 and a slow of 0.5 gives 20,
// not 25.
double Enemy::cur_speed() const {
  double s = speed;
  if (rage_t > 0) s += jnum(rage_buff, "speed", 0.0);
  if (slow_t > 0) s *= slow_f;
  return s;
}

// Estimates the position t seconds ahead at the present speed; a blocked or rooted enemy is
// expected to stay put. It passes no segment hint, so looking ahead leaves the walker's own _seg
// alone.
Vec3 Enemy::predict(double t) const {
  if (blocker.valid() || root_t > 0 || !lane) return global_position();
  Vec2 p = sample(*lane, dist + cur_speed() * t);
  return DB::px_to_world(p.x, p.y);
}

void Enemy::tick(double dt) {
  if (dead) return;
  if (poison_t > 0) {
    poison_t -= dt;
    // Lasting damage passes fx as false, so it neither uses up a shield nor raises a hit event.
    take(poison_dps * dt, "poison", nullptr, false);
  }
  if (root_t > 0) {
    root_t -= dt;
    if (root_dps > 0) take(root_dps * dt, "true", nullptr, false);
  }
  if (dead) return;
  if (_has_regen && hp < hp_max) {
    hp = std::min(hp_max, hp + _regen * dt);
    _bar();
  }
  slow_t = std::max(slow_t - dt, 0.0);
  rage_t = std::max(rage_t - dt, 0.0);
  _melee_cd -= dt;
  _ranged_cd -= dt;
  _specials(dt);
  if (dead) return;
  if (blocker.valid() && blocker->dead) blocker.reset();
  if (blocker.valid()) {
    // Grows while the enemy is held and returns to 0 whenever take() does damage.
    _stall_t += dt;
    if (!walking_on()) {
      _fight(dt);
      return;
    }
    // Tells the soldier as well, so neither side keeps holding the other, and the enemy moves on
    // in this same step.
    release_blocker();
  }
  blocker.reset();
  // Tested after the blocker, so a rooted enemy still fights whoever holds it, but it neither
  // shoots nor walks.
  if (root_t > 0) {
    loop_anim("idle", dt);
    return;
  }
  if (_has_ranged && _ranged(dt)) return;

  double sp = cur_speed();
  dist += sp * dt;
  // Returns at once after reporting the escape, so nothing below places or animates an enemy that
  // has left.
  if (!lane || dist >= lane->len) {
    if (b) b->enemy_escaped(this);
    return;
  }
  Vec3 old = position;
  _place();
  face(position - old);
  loop_anim("walk", dt);
  // Fits the steps to the speed: 40 plays at rate 1, while 20 is held at 0.6 and 100 at 1.8.
  if (_lock_t <= 0.0 && showing("walk")) show.walk_rate = std::clamp(sp / 40.0, 0.6, 1.8);
}

// Needs a valid blocker, which tick() has checked. The cooldown also runs down while walking, so
// the first blow can fall as soon as a soldier blocks the way.
void Enemy::_fight(double dt) {
  Soldier* s = blocker.get();
  face(s->global_position() - global_position());
  if (!_has_melee) {
    loop_anim("idle", dt);
    return;
  }
  if (_melee_cd <= 0) {
    _melee_cd = _melee_cool;
    double dmg = rng.randf_range(_melee_min, _melee_max);
    if (rage_t > 0) dmg += rng.randf_range(jnum(rage_buff, "dmg_min", 0.0), jnum(rage_buff, "dmg_max", 0.0));
    act("attack", 0.55);
    s->take_hit(dmg, _melee_type, this);
  } else {
    loop_anim("idle", dt);
  }
}

// True means a soldier is in range and the enemy stands still this step, even while reloading.
// Soldiers closer than the minimum range do not stop it.
bool Enemy::_ranged(double dt) {
  if (!b) return false;
  Soldier* s = ptr_of(b->nearest_soldier(global_position(), DB::r(_rng_range), DB::r(_rng_min_range)));
  if (!s) return false;
  face(s->global_position() - global_position());
  if (_ranged_cd <= 0) {
    _ranged_cd = _rng_cool;
    act("shoot", 0.6);
    double dmg = rng.randf_range(_rng_min, _rng_max);
    b->fire_enemy_shot(this, s, dmg, _rng_type);
  } else {
    loop_anim("idle", dt);
  }
  return true;
}

// Returns the damage done after armour, which may exceed the hp that was left, or 0 if the enemy
// was dead or shielded.
double Enemy::take(double amount, const std::string& type, Node* src, bool fx, double pierce) {
  if (dead) return 0.0;
  // One charge absorbs a whole hit, whatever its size.
  if (shield_hits > 0 && fx && type != "poison") {
    shield_hits -= 1;
    return 0.0;
  }
  double dmg = amount;
  if (type == "physical" || type == "explosion") {
    // Armour 0.5 with shred 0.2 and pierce 0.1 leaves 0.2, so 100 deals 80. Rage armour is added
    // after this clamp, so surplus shred does not eat into it. Magic takes shred but neither
    // pierce nor rage, and other types deal full damage.
    double a = std::clamp(armor - armor_shred - pierce, 0.0, 1.0);
    if (rage_t > 0) a = std::clamp(a + jnum(rage_buff, "armor", 0.0), 0.0, 1.0);
    dmg *= 1.0 - a;
  } else if (type == "magic") {
    dmg *= 1.0 - std::clamp(marmor - armor_shred, 0.0, 1.0);
  }
  hp -= dmg;
  if (dmg > 0) _stall_t = 0.0;
  if (fx && dmg > 0 && b) {
    BattleEvent& ev = b->emit(BattleEvent::Kind::ENEMY_HIT);
    ev.who = uid;
    ev.flag = boss;
    ev.amount = dmg;
    ev.at = global_position() + Vec3(0.0f, (float)(hover + height), 0.0f);
  }
  if (hp <= 0)
    die(src);
  else
    _bar();
  return dmg;
}

void Enemy::_bar() {
  double f = hp_max > 0 ? hp / hp_max : 0.0;
  // The limits belong to the lower colour: exactly half is yellow and exactly a quarter is red.
  set_bar(f, f > 0.5 ? GREEN : f > 0.25 ? YELLOW : RED);
}

void Enemy::die(Node* src) {
  if (dead) return;
  // Set before anyone is told, so a nested call to die() or take() returns at once and the kill is
  // reported a single time.
  dead = true;
  hp = 0;
  if (Soldier* s = blocker.get()) s->target_died(this);
  blocker.reset();
  if (b) b->enemy_killed(this, src);
  const json& blast = jget(*rec, "death_blast");
  if (blast.is_object() && b) {
    Vec3 at = global_position();
    if (b) b->fx("explode", at + Vec3(0, 0.5f, 0), Color(1, 1, 1, -1), 1.2);
    b->soldiers_near(at, DB::r(jnum(blast, "radius", 0.0)), _sbuf);
    double mn = jnum(blast, "min", 0.0), mx = jnum(blast, "max", mn);
    // Each soldier rolls its own damage, and no source is passed, so the dead enemy is not named
    // as the attacker.
    for (Soldier* s : _sbuf)
      if (!s->dead) s->take_hit(rng.randf_range(mn, mx), "explosion", nullptr);
  }
  die_fx(boss ? 2.0 : 1.2);
}

void Enemy::heal(double amount) {
  hp = std::min(hp_max, hp + amount);
  if (b) b->fx("heal", head_pos(), Color(1, 1, 1, -1), 0.7);
  _bar();
}

// Sets the charges rather than adding to them.
void Enemy::give_shield(int hits) { shield_hits = hits; }

void Enemy::release_blocker() {
  if (Soldier* s = blocker.get()) s->release();
  blocker.reset();
}

void Enemy::_specials(double dt) {
  // key and cd refer into _spec_t, so a special must not add or remove entries there while this
  // loop runs.
  for (auto& [key, cd] : _spec_t) {
    cd -= dt;
    if (cd > 0) continue;
    _run_special(key, cd);
    if (dead) return;
  }
}

void Enemy::_run_special(const std::string& key, double& cd) {
  const json& sp = jget(*rec, key.c_str());
  // Restarted before anything can return, so a special that finds no target or is over its cap
  // still waits a full cooldown.
  cd = jnum(sp, "cooldown", 6.0);
  if (!b) return;
  const Vec3 at = global_position();

  if (key == "heal") {
    b->enemies_near(at, DB::r(jnum(sp, "range")), _ebuf);
    int count = jint(sp, "count"), healed = 0;
    double amount = jnum(sp, "amount");
    for (Enemy* e : _ebuf) {
      // The count is filled in list order, not by distance or need, and passing over an unsuitable
      // enemy does not use it up. Unlike heal, the rage and shield branches may include the caster
      // if its id is among the targets.
      if (healed >= count) break;
      if (e == this || e->dead || e->hp >= e->hp_max) continue;
      e->heal(amount);
      healed++;
    }
    if (healed > 0) act("shoot", 0.6);
  } else if (key == "rage") {
    b->enemies_near(at, DB::r(jnum(sp, "range")), _ebuf);
    const json& targets = jget(sp, "targets");
    int count = jint(sp, "count"), n = 0;
    for (Enemy* e : _ebuf) {
      if (n >= count) break;
      if (e->dead || !id_in(targets, e->id)) continue;
      e->rage_buff = sp;
      // A second rage restarts the duration rather than adding to it; cur_speed, take and _fight
      // read their bonuses from the record stored above.
      e->rage_t = jnum(sp, "duration");
      if (b) b->fx("magic", e->head_pos(), Color(1.0f, 0.4f, 0.3f, 1.0f), 0.8);
      n++;
    }
  } else if (key == "shield") {
    b->enemies_near(at, DB::r(jnum(sp, "range")), _ebuf);
    const json& targets = jget(sp, "targets");
    int count = jint(sp, "count"), n = 0, hits = jint(sp, "hits");
    for (Enemy* e : _ebuf) {
      if (n >= count) break;
      if (e->dead || !id_in(targets, e->id) || e->shield_hits > 0) continue;
      e->give_shield(hits);
      n++;
    }
  } else if (key == "eggs") {
    double lo = jnum(sp, "min_cd"), hi = jnum(sp, "max_cd", lo);
    cd = rng.randf_range(lo, hi);
    std::string spawn = jstr(sp, "spawn");
    int count = jint(sp, "count");
    const Lane* ln = lane;
    int p = path_i;
    double base = dist;
    // Lays the brood behind the parent: at distance 100, three eggs go to 90, 82 and 74, and none
    // before the lane's start.
    for (int i = 0; i < count; i++) b->spawn_enemy(spawn, p, ln, std::max(base - 10.0 - i * 8.0, 0.0));
  } else if (key == "summon") {
    std::string spawn = jstr(sp, "spawn"), big = jstr(sp, "spawn_big");
    std::vector<std::string> ids{spawn, big};
    // Limits when a batch may begin, not its final size: with cap 6, 5 alive and count 3, all
    // three still come.
    if (b->count_enemies(ids) >= jint(sp, "cap")) return;
    act("shoot", 0.8);
    int count = jint(sp, "count");
    double chance = jnum(sp, "spawn_big_chance", 0.0);
    int p = path_i;
    double base = dist;
    for (int i = 0; i < count; i++) {
      double roll = rng.randf();
      const std::string& eid = roll < chance ? big : spawn;
      const Lane* ln = b->lane_of(p, i % 3);
      double at_d = base + rng.randf_range(-40.0, 40.0);
      // Stays 1 short of the end, since an enemy placed at the full length would count as escaped
      // on its next walking step.
      double top = ln ? ln->len - 1.0 : 0.0;
      at_d = std::max(0.0, std::min(at_d, top));
      if (ln) b->spawn_enemy(eid, p, ln, at_d);
    }
  } else if (key == "missile") {
    Soldier* s = ptr_of(b->nearest_soldier(at, 9.0, 0.0));
    if (s) {
      act("shoot", 0.8);
      // Aims at the point where the soldier stands now, not at the soldier itself.
      b->fire_boss_missile(this, s->global_position(), sp);
    }
  } else if (key == "spawn_bomb") {
    int sub = (int)(rng.randi() % 3u);
    const Lane* ln = b->lane_of(path_i, sub);
    // Drops the newcomer up to 60 ahead of the caster on a random sub-lane, held short of the end
    // for the same reason as in summon.
    if (ln) b->spawn_enemy(jstr(sp, "spawn"), path_i, ln, std::max(0.0, std::min(dist + 60.0, ln->len - 1.0)));
  } else if (key == "freeze_towers") {
    act("shoot", 1.0);
    b->freeze_towers(at, DB::r(jnum(sp, "range")), jint(sp, "count"), jnum(sp, "secs"));
  }
}

}  // namespace pw
