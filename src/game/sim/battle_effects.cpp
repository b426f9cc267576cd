// Services through which towers, units and spells launch shots, and the effect cues they leave for the view.
#include <cmath>

#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

// Launches shots and applies the effects that go with them. Shots from fire_projectile() and
// fire_shell() carry their damage, type and source themselves. Enemy and boss shots fly with zero
// damage, and the harm is done by a later() callback whose delay equals the flight time, so the
// two numbers must change together. The random draws come from the battle's own generator, so
// their number and order affect each roll after them.
Projectile* Battle::fire_projectile(const std::string& kind, const Vec3& from, Enemy* tgt, double dmg,
                                    const std::string& dtype, Node* src, double flight) {
  Projectile* p = make_child<Projectile>();
  // Without a target the shot is aimed at its own starting point.
  Vec3 to = tgt ? tgt->head_pos() : from;
  p->launch(this, kind, from, tgt, to, flight);
  p->dmg = dmg;
  p->dtype = dtype;
  p->src = Ref<Node>(src);
  p->ground_only = false;
  return p;
}

Projectile* Battle::fire_shell(const Vec3& from, const Vec3& at, double flight, double dmg, double radius, Node* src,
                               double size) {
  Projectile* p = make_child<Projectile>();
  // A shell gets no target, only a point, so it does not follow an enemy that walks on.
  p->launch(this, "shell", from, nullptr, at, flight);
  p->scale = Vec3((float)size);
  p->dmg = dmg;
  p->dtype = "explosion";
  p->src = Ref<Node>(src);
  p->splash = radius;
  p->ground_only = true;
  return p;
}

void Battle::fire_enemy_shot(Enemy* e, Soldier* tgt, double dmg, const std::string& dtype) {
  if (!e || !tgt) return;
  Projectile* p = make_child<Projectile>();
  p->launch(this, e->height > 1.5 ? "rock" : "arrow", e->head_pos(), nullptr,
            tgt->global_position() + Vec3(0.0f, 0.5f, 0.0f), 0.5);
  p->dmg = 0.0;
  // Held loosely: either side may be gone when the shot lands. The blow waits in a kept slot, so the deferred
  // call holds only an index and needs no heap.
  uint32_t k;
  // Freed slots are used up first, so the list grows only to the largest number of blows waiting
  // at one time.
  if (!_free_blows.empty()) {
    k = _free_blows.back();
    _free_blows.pop_back();
  } else {
    k = (uint32_t)_blows.size();
    _blows.emplace_back();
  }
  // Taken after the list may have grown, since growth would leave an earlier reference dangling.
  Blow& w = _blows[k];
  w.to = Ref<Soldier>(tgt);
  w.from = Ref<Enemy>(e);
  w.dmg = dmg;
  w.dtype = dtype;
  later(0.5, [this, k] {
    // Taken out first: the blow may fire another shot and move the slots.
    Blow& w = _blows[k];
    Soldier* s = w.to.get();
    Enemy* from = w.from.get();
    double dmg = w.dmg;
    std::string dtype = std::move(w.dtype);
    w.to.reset();
    w.from.reset();
    // The slot is given back before the test for a dead soldier, so a blow that hits nobody
    // returns its slot too.
    _free_blows.push_back(k);
    if (!s || s->dead) return;
    s->take_hit(dmg, dtype, from);
  });
}

void Battle::fire_boss_missile(Enemy* e, const Vec3& at, const json& dd) {
  if (!e) return;
  Projectile* p = make_child<Projectile>();
  p->launch(this, "missile", e->head_pos() + Vec3(0.0f, 1.0f, 0.0f), nullptr, at, 1.2);
  p->dmg = 0.0;
  double radius = DB::r(jnum(dd, "radius", 0.0));
  // A record without a max uses min for both ends, which makes the damage fixed.
  double mn = jnum(dd, "min", 0.0), mx = jnum(dd, "max", mn);
  later(1.2, [this, at, radius, mn, mx] {
    fx("explode", at + Vec3(0.0f, 0.3f, 0.0f), Color(1, 1, 1, -1), 1.4);
    shake(0.25);
    // Gathered when the missile lands, not when it is fired, so soldiers who have left the circle
    // by then are spared. The loop walks this separate list, so a death that alters the battle's
    // own list cannot upset it.
    std::vector<Soldier*> hit;
    soldiers_near(at, radius, hit);
    for (Soldier* s : hit)
      if (!s->dead) s->take_hit(rng.randf_range(mn, mx), "explosion", nullptr);
  });
}

// Moving out leaves the member without its storage, so a nested splash starts with a fresh vector.
std::vector<Enemy*> Battle::take_splash_buf() { return std::move(_splash_buf); }

// The larger buffer is kept: if an inner splash returns room for 16 and the outer one room for 64,
// the 64 stays. Nothing is cleared here.
void Battle::give_splash_buf(std::vector<Enemy*>&& v) {
  if (v.capacity() > _splash_buf.capacity()) _splash_buf = std::move(v);
}

// Towers are taken in list order, not by distance. Barracks and towers out of range do not count
// towards n.
void Battle::freeze_towers(const Vec3& pos, double r, int n, double secs) {
  int done = 0;
  for (size_t i = 0; i < towers.size() && done < n; i++) {
    Tower* t = towers[i].get();
    if (!t || t->family == "barracks") continue;
    if (glm::distance(t->global_position(), pos) > r) continue;
    t->freeze(secs);
    fx("magic", t->global_position() + Vec3(0.0f, 1.5f, 0.0f), Color(0.7f, 0.9f, 1.0f, 1.0f), 1.4);
    done++;
  }
}

void Battle::ray(const Vec3& from, const Vec3& to, const Color& c, bool zig) {
  BattleEvent& ev = emit(BattleEvent::Kind::RAY);
  ev.at = from;
  ev.to = to;
  ev.color = c;
  if (zig)
    for (int k = 1; k <= 3; k++) {
      // The bends sit at a quarter, half and three quarters of the way; the two ends are not among
      // the points. Three draws for each bend make nine per zig-zag ray.
      Vec3 q = from + (to - from) * (k / 4.0f);
      q.x += (float)rng.randf_range(-0.25, 0.25);
      q.y += (float)rng.randf_range(-0.2, 0.2);
      q.z += (float)rng.randf_range(-0.25, 0.25);
      ev.points.push_back(q);
    }
}

void Battle::polymorph(Enemy* e, double hp_factor) {
  if (!e || e->dead || e->boss) return;
  std::string nid = e->flying ? "sheep_fly" : "sheep_ground";
  // Lane, distance, path and health are copied before the old enemy is taken out, as the sheep is
  // built from them.
  const Lane* ln = e->lane;
  double dist = e->dist;
  int path_i = e->path_i;
  double keep = e->hp * hp_factor;
  fx("magic", e->head_pos(), Color(1.0f, 0.7f, 0.3f, 1.0f), 1.4);
  e->release_blocker();
  e->dead = true;
  for (size_t i = 0; i < enemies.size(); i++)
    if (enemies[i].get() == e) {
      enemies.erase(enemies.begin() + (long)i);
      break;
    }
  // The old enemy leaves through this deferred release, without a call to enemy_killed() here.
  e->queue_free();
  Enemy* s = spawn_enemy(nid, path_i, ln, dist);
  if (!s) return;
  // With 200 health and a factor of 0.5, 100 is kept, but a sheep with a maximum of 60 gets 60. If
  // 30 is kept, its maximum drops to 30 too, so it starts at full health. A kept value of zero or
  // less gives the sheep its own maximum.
  double h = keep > 0.0 ? std::min(keep, s->hp_max) : s->hp_max;
  s->hp = h;
  s->hp_max = std::max(h, 1.0);
  s->_bar();
  pop(s->uid, 1.4, 0.3);
}

void Battle::float_word(const Vec3& pos, const std::string& key) {
  BattleEvent& ev = emit(BattleEvent::Kind::WORD);
  ev.at = pos;
  ev.id = key;
}

// The strength travels in scale and the duration in total.
void Battle::shake(double s, double secs) {
  BattleEvent& ev = emit(BattleEvent::Kind::SHAKE);
  ev.scale = s;
  ev.total = secs;
}

}  // namespace pw
