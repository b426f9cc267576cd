/*
 * Runs one level's battle from its data record to victory or defeat. start() lays out roads, tower
 * spots, allies and, when playing, the hero; process() then advances everything in a fixed order:
 * deferred calls, cooldowns, waves, enemies, soldiers, towers, burning ground, and last the test
 * for victory. Figures belong to the node tree, while the lists here hold handles that can go
 * empty. What happens is reported as events carrying ids, and _finish() closes the battle through
 * `over` and `running`.
 */
#include "game/sim/battle.h"

#include <algorithm>

#include "game/data/db.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

namespace {
// Removes the first match and keeps the order of the rest. A figure not on the list is ignored, so
// soldier_gone() may follow soldier_died() for the same soldier.
template <class T>
void erase_ref(std::vector<Ref<T>>& v, const T* p) {
  for (size_t i = 0; i < v.size(); i++)
    if (v[i].get() == p) {
      v.erase(v.begin() + (long)i);
      return;
    }
}
// Makes `copy` equal to `list`, copying handles only from the first place they differ: most steps nothing
// joined or left, and copying a handle is not free.
template <class T>
void refresh_copy(std::vector<Ref<T>>& copy, const std::vector<Ref<T>>& list) {
  // If the copy is A B C D and B has left the list, only A matches; the copy shrinks to three and
  // C and D are copied again.
  size_t i = 0, n = std::min(copy.size(), list.size());
  while (i < n && copy[i].same_as(list[i])) i++;
  if (i == n && copy.size() == list.size()) return;
  copy.resize(list.size());
  for (; i < list.size(); i++) copy[i] = list[i];
}
}  // namespace

// With `play` false the level is laid out without a hero and process() does no more than its
// bookkeeping.
void Battle::start(int id, bool play) {
  level_id = id;
  lv = &DB::get().level(id);
  // The seed depends only on the level, so each start of a level begins the same random sequence;
  // level 3 uses 780.
  rng.set_seed(777 + (uint64_t)(int64_t)id);
  gold = jint(*lv, "cash", 0);
  lives = jint(*lv, "lives", 20);
  lives_max = lives;

  locked.clear();
  for (const json& e : jget(*lv, "locked"))
    if (e.is_string()) locked.push_back(e.get<std::string>());
  spell_locked[0] = spell_locked[1] = false;
  const json& ls = jget(*lv, "locked_spells");
  // Only the first two entries are read, and anything missing or not a boolean leaves that spell
  // unlocked.
  if (ls.is_array())
    for (size_t i = 0; i < 2 && i < ls.size(); i++) spell_locked[i] = ls[i].is_boolean() && ls[i].get<bool>();

  roads.build(*lv);
  _build_lanes();

  const json& hs = jget(*lv, "holders");
  if (hs.is_array())
    for (const json& h : hs) {
      auto hold = std::make_unique<Holder>();
      hold->setup(h);
      hold->uid = new_id();
      // The tree takes ownership here; the raw pointer and the handle only refer to the spot
      // afterwards.
      Holder* hp = add_child(std::move(hold));
      holders.push_back(Ref<Holder>(hp));
      // A prebuilt tower stands whatever the gold and the locks.
      std::string pre = jstr(h, "prebuilt", "");
      if (!pre.empty() && DB::get().towers.is_object() && DB::get().towers.contains(pre)) _build(hp, pre, 0);
    }

  _build_exits();

  const json& allies = jget(*lv, "allies");
  if (allies.is_array())
    for (const json& a : allies) {
      std::string type = jstr(a, "type", "");
      if (type.empty()) continue;
      auto s = std::make_unique<Soldier>();
      // Joins the tree before add_soldier() is called, which would otherwise adopt the soldier
      // itself.
      Soldier* sp = add_child(std::move(s));
      sp->setup(this, type, type, DB::px_to_world(jnum(a, "x", 512.0), jnum(a, "y", 384.0)), "ally");
      add_soldier(sp);
    }

  if (play) {
    Soldier* h = make_child<Soldier>();
    h->setup(this, "hero", "hero", hero_spawn, "hero");
    hero = Ref<Soldier>(h);
    add_soldier(h);
  }

  running = play;
  next_group = 0;
  next_t = -1.0;
  // A hash every 60 ticks: room for 17 minutes, so a level's list never grows (and copies) mid-battle.
  checkpoints.reserve(1024);
}

// The delay counts down only in steps where the battle runs. An empty callback is dropped here, so
// the pass in process() can call without testing.
void Battle::later(double secs, std::function<void()> cb) {
  if (!cb) return;
  _later.emplace_back(secs, std::move(cb));
}

void Battle::process(double dt) {
  tick++;
  // Records a step length only when it changes, so a long run of equal steps takes one entry.
  if (steps_dt.empty() || steps_dt.back().second != dt) steps_dt.emplace_back(tick, dt);
  // The state as the previous step left it, shots included.
  if (tick % 60 == 0) checkpoints.emplace_back(tick, state_hash());
  // Shots in flight are children of their own and step on; drop the handles of those that landed.
  shots.erase(std::remove_if(shots.begin(), shots.end(), [](const Ref<Projectile>& r) { return !r.valid(); }),
              shots.end());
  // Ticks, checkpoints and the clearing of landed shots go on even when the battle is idle or
  // over.
  if (!running || over) return;
  t_total += dt;

  // Deferred calls: only the pairs present now count down; ones added by a callback wait for the next frame.
  // Nothing but this pass removes pairs, so the first n entries are exactly the copy.
  {
    size_t n = _later.size();
    bool any_done = false;
    // A member buffer, reused so that a step need not allocate.
    std::vector<char>& done = _later_done;
    done.assign(n, 0);
    for (size_t i = 0; i < n; i++) {
      _later[i].first -= dt;
      if (_later[i].first <= 0.0) {
        done[i] = 1;
        any_done = true;
        // Moved out first: the callback may append to _later and move the vector.
        std::function<void()> cb = std::move(_later[i].second);
        cb();
      }
    }
    if (any_done) {
      // Closes the gaps in order. With three old entries, the second done, and one added by a
      // callback, entries 0, 2 and 3 move to places 0, 1 and 2. The test against n keeps the added
      // ones, which have no mark.
      size_t w = 0;
      for (size_t i = 0; i < _later.size(); i++) {
        if (i < n && done[i]) continue;
        if (w != i) _later[w] = std::move(_later[i]);
        w++;
      }
      _later.resize(w);
    }
  }

  for (auto& kv : spell_cd) kv.second = std::max(kv.second - dt, 0.0);

  _tick_waves(dt);

  // Walks a copy because a tick may change the real list. An enemy added during the walk waits for
  // the next step, while one spawned by the waves just above moves in this one.
  refresh_copy(_enemy_walk, enemies);
  for (const Ref<Enemy>& r : _enemy_walk)
    if (Enemy* e = r.get()) e->tick(dt);

  // Refreshed only now, so it includes what the enemies' ticks did to the soldiers.
  refresh_copy(_soldier_walk, soldiers);
  for (const Ref<Soldier>& r : _soldier_walk)
    if (Soldier* s = r.get()) s->tick(dt);

  // The size is read anew each round, so a tower added during the loop is ticked too.
  for (size_t i = 0; i < towers.size(); i++)
    if (Tower* t = towers[i].get()) t->tick(dt);

  // Burning ground still burns in the frame its time runs out.
  if (!scorches.empty()) {
    size_t n = scorches.size();
    std::vector<Enemy*>& hit = _burn_buf;
    for (size_t i = 0; i < n; i++) {
      Scorch& sc = scorches[i];
      sc.t -= dt;
      // Found afresh for each patch, so overlapping patches both burn the same enemy. Damage is a
      // rate times the step: 10 per second over 0.1 seconds takes 1.
      enemies_near(sc.c, sc.r, hit);
      for (Enemy* e : hit)
        if (!e->dead && !e->flying) e->take(sc.dps * dt, "true", nullptr, false);
    }
    scorches.erase(std::remove_if(scorches.begin(), scorches.end(), [](const Scorch& s) { return s.t <= 0.0; }),
                   scorches.end());
  }

  // Victory needs all groups started, no runners and no enemies left. If the last enemy escaped
  // and took the last life, the battle is already over in this same step, and testing `over` keeps
  // that defeat from being followed by a win.
  if (next_group >= group_count() && runners.empty() && enemies.empty() && !over) _finish(true);
}

Enemy* Battle::spawn_enemy(const std::string& eid, int path_i, const Lane* ln, double at_dist) {
  const json& cat = DB::get().enemies;
  if (!cat.is_object() || !cat.contains(eid) || !cat[eid].is_object()) return nullptr;
  // Without a given lane the path's lane 0 is used. An unknown enemy id or a missing lane returns
  // null before anything is created.
  if (!ln) ln = lane_of(path_i, 0);
  if (!ln) return nullptr;
  Enemy* e = make_child<Enemy>();
  e->uid = new_id();
  e->setup(this, eid, path_i, ln, at_dist);
  enemies.push_back(Ref<Enemy>(e));
  BattleEvent& ev = emit(BattleEvent::Kind::ENEMY_SPAWNED);
  ev.who = e->uid;
  ev.id = eid;
  ev.flag = e->boss;
  if (e->boss) {
    BattleEvent& bc = emit(BattleEvent::Kind::BOSS_COMING);
    bc.who = e->uid;
    bc.id = eid;
  }
  return e;
}

std::shared_ptr<const json> Battle::enemy_record(const std::string& eid, const json& now) {
  auto it = _enemy_recs.find(eid);
  // Equal content returns the same shared record. Changed content replaces the entry, while
  // enemies holding the old record keep it alive.
  if (it != _enemy_recs.end() && *it->second == now) return it->second;
  auto r = std::make_shared<const json>(now);
  _enemy_recs[eid] = r;
  return r;
}

void Battle::enemy_escaped(Enemy* e) {
  // The dead mark makes a second call harmless, so an enemy costs its lives once.
  if (!e || e->dead) return;
  e->dead = true;
  e->release_blocker();
  erase_ref(enemies, e);
  // Lives stop at zero, but the tally and the event carry the full cost: 3 lives less 5 leaves 0
  // and reports 5.
  lives = std::max(lives - e->lives, 0);
  escaped[e->id] += e->lives;
  BattleEvent& ev = emit(BattleEvent::Kind::ENEMY_ESCAPED);
  ev.who = e->uid;
  ev.id = e->id;
  BattleEvent& ll = emit(BattleEvent::Kind::LIVES_LOST);
  ll.who = e->uid;
  ll.amount = e->lives;
  e->queue_free();
  if (lives <= 0 && !over) _finish(false);
}

void Battle::enemy_killed(Enemy* e, Node* src) {
  (void)src;
  // Call this once per enemy: the dead mark is not tested, so a second call would pay and count
  // again. The enemy is not freed here either.
  if (!e) return;
  erase_ref(enemies, e);
  kills += 1;
  add_gold(e->gold);
  BattleEvent& ev = emit(BattleEvent::Kind::ENEMY_KILLED);
  ev.who = e->uid;
  ev.id = e->id;
  ev.at = e->head_pos();
  ev.amount = e->gold;
  ev.total = e->lives;
  ev.flag = e->boss;
}

void Battle::add_gold(int n) {
  gold += n;
  // Spending passes a negative number and is reported the same way; a change of zero sends no
  // event.
  if (n != 0) emit(BattleEvent::Kind::GOLD_CHANGED).amount = n;
}

void Battle::add_soldier(Soldier* s) {
  if (!s) return;
  // A soldier without a parent is adopted, so the caller gives up ownership. An id already
  // assigned is kept.
  if (!s->parent()) add_child(std::unique_ptr<Soldier>(s));
  if (!s->uid) s->uid = new_id();
  soldiers.push_back(Ref<Soldier>(s));
  BattleEvent& ev = emit(BattleEvent::Kind::SOLDIER_ADDED);
  ev.who = s->uid;
  ev.id = s->kind;
}

void Battle::remove_soldier(Soldier* s) { erase_ref(soldiers, s); }

void Battle::soldier_died(Soldier* s) {
  // Only the "re" kind leaves the list at death; others stay on it until soldier_gone() or
  // remove_soldier().
  if (s && s->kind == "re") erase_ref(soldiers, s);
}

void Battle::soldier_gone(Soldier* s) { erase_ref(soldiers, s); }

void Battle::hero_level_up(int level) {
  emit(BattleEvent::Kind::HERO_LEVELED).amount = level;
  hero_leveled.emit(level);
}

// With the default limits 18 lives give three stars, 17 give two and 9 give one. A defeat's zero
// is set by _finish(), not here.
int Battle::stars() const {
  const json& s = jget(DB::get().rules, "stars");
  if (lives >= jint(s, "three", 18)) return 3;
  if (lives >= jint(s, "two", 10)) return 2;
  return 1;
}

void Battle::_finish(bool win) {
  // Closed before anything is sent, so listeners already see a finished battle. Callers test
  // `over` first, since nothing here stops a second ending.
  over = true;
  running = false;
  BattleEvent& ev = emit(BattleEvent::Kind::BATTLE_ENDED);
  ev.flag = win;
  ev.amount = win ? stars() : 0;
  ev.kills = kills;
  ev.wave = next_group;
  ev.lives = lives;
  ev.secs = t_total;
  if (win)
    ended.emit(true, stars());
  else
    ended.emit(false, 0);
}

}  // namespace pw
