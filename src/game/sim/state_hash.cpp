// The battle's state hash: every value the rules read, in a fixed order (entities by their lists, which keep
// the order in which they came).
#include <cstring>

#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

namespace {
// FNV-1a over the bytes of each value.
struct Hasher {
  uint64_t h = 1469598103934665603ULL;
  // Mixing in one byte at a time makes the result depend on order, so the same values fed in
  // another sequence give another hash.
  void bytes(const void* p, size_t n) {
    const unsigned char* c = (const unsigned char*)p;
    for (size_t i = 0; i < n; i++) {
      h ^= c[i];
      h *= 1099511628211ULL;
    }
  }
  // Callers' flags and smaller integers are widened to eight bytes first, so their declared size
  // has no effect.
  void u(uint64_t v) { bytes(&v, sizeof v); }
  void i(int64_t v) { bytes(&v, sizeof v); }
  void d(double v) {
    if (v == 0.0) v = 0.0;  // -0 and +0 are one state
    bytes(&v, sizeof v);
  }
  void v(const Vec3& p) {
    d(p.x);
    d(p.y);
    d(p.z);
  }
  // The length goes first to keep neighbours apart: "ab" then "c" would otherwise feed the same
  // bytes as "a" then "bc".
  void s(const std::string& t) {
    u(t.size());
    bytes(t.data(), t.size());
  }
  // Hashing the generator exposes one extra or missing draw at once, before it changes any visible
  // value.
  void rng(const Rng& r) {
    u(r.state());
    u(r.stream());
  }
};

// Ids stand in for pointers, whose addresses differ between runs; an empty reference counts as 0.
template <class T>
EntityId id_of(const Ref<T>& r) {
  T* p = r.get();
  return p ? p->uid : 0;
}
}  // namespace

// Adding, removing or reordering a value here changes the hashes, so checkpoints in replays
// recorded before no longer match. It must stay free of side effects, as a random draw here would
// alter the battle it measures.
uint64_t Battle::state_hash() const {
  Hasher x;
  x.i(level_id);
  x.i(tick);
  x.i(gold);
  x.i(lives);
  x.i(next_group);
  x.d(next_t);
  x.d(next_t_full);
  x.u(running);
  x.u(over);
  x.d(t_total);
  x.i(kills);
  x.rng(rng);
  for (const auto& [k, v] : spell_cd) {
    x.s(k);
    x.d(v);
  }
  x.u(spell_locked[0]);
  x.u(spell_locked[1]);
  for (const Runner& r : runners) {
    x.i(r.path);
    x.i(r.i);
    x.i(r.left);
    x.d(r.t);
  }
  for (const Scorch& sc : scorches) {
    x.v(sc.c);
    x.d(sc.r);
    x.d(sc.dps);
    x.d(sc.t);
  }
  // Just the first member of each pending entry is hashed, not what it will do.
  for (const auto& l : _later) x.d(l.first);
  // Empty references are skipped without leaving a mark, here and in the lists below.
  for (const Ref<Holder>& r : holders)
    if (const Holder* h = r.get()) {
      x.u(h->uid);
      x.u(id_of(h->tower));
    }
  for (const Ref<Tower>& r : towers)
    if (const Tower* t = r.get()) {
      x.u(t->uid);
      x.s(t->id);
      x.i(t->spent);
      x.v(t->rally);
      x.d(t->frozen_t);
      x.d(t->_cd);
      for (const auto& [k, lv] : t->powers) {
        x.s(k);
        x.i(lv);
      }
      for (const auto& [k, cd] : t->_pcd) x.d(cd);
      x.rng(t->rng);
    }
  for (const Ref<Enemy>& r : enemies)
    if (const Enemy* e = r.get()) {
      x.u(e->uid);
      x.s(e->id);
      x.d(e->hp);
      x.d(e->hp_max);
      x.d(e->dist);
      x.v(e->position);
      x.d(e->slow_t);
      x.d(e->root_t);
      x.d(e->poison_t);
      x.d(e->rage_t);
      x.i(e->shield_hits);
      x.d(e->armor_shred);
      x.d(e->_melee_cd);
      x.d(e->_ranged_cd);
      x.d(e->_stall_t);
      for (const auto& sp : e->_spec_t) x.d(sp.second);
      // The link goes in by id, so two runs differ as soon as another soldier holds this enemy,
      // even with equal health and places.
      x.u(id_of(e->blocker));
      x.rng(e->rng);
    }
  for (const Ref<Soldier>& r : soldiers)
    if (const Soldier* s = r.get()) {
      x.u(s->uid);
      x.d(s->hp);
      x.v(s->position);
      x.v(s->slot);
      x.u(s->dead);
      x.d(s->_cd);
      x.d(s->_rcd);
      x.d(s->_dead_t);
      x.d(s->life_t);
      x.i(s->level);
      x.d(s->xp);
      x.u(id_of(s->target));
      x.rng(s->rng);
    }
  for (const Ref<Projectile>& r : shots)
    if (const Projectile* p = r.get()) {
      x.u(p->uid);
      x.v(p->position);
      x.d(p->t);
      x.d(p->dmg);
      x.u(id_of(p->target));
    }
  return x.h;
}

}  // namespace pw
