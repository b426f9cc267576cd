/*
 * Carries a shot along an arc and deals its damage on arrival. launch sets the endpoints and, the
 * first time, puts the shot in the battle's list; damage, splash and source are left to the
 * caller. Each frame process passes its time to step_flight, which moves and turns the shot and
 * calls _hit once the flight time is used up. _hit reports the landing, does the damage and queues
 * the node for removal.
 */
#include "game/sim/projectile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/node_pool.h"
#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"

namespace pw {

namespace {
const float PI = 3.14159265358979f;
}  // namespace

Projectile::Projectile() : Node3D("Projectile") {}

// A class derived from this one has another size and goes to the heap as usual.
void* Projectile::operator new(std::size_t n) {
  static_assert(alignof(Projectile) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  return n == sizeof(Projectile) ? BlockPool::of<sizeof(Projectile)>().take() : ::operator new(n);
}

void Projectile::operator delete(void* p, std::size_t n) {
  if (n == sizeof(Projectile))
    BlockPool::of<sizeof(Projectile)>().give(p);
  else
    ::operator delete(p);
}

double Projectile::arc_of(const std::string& k) {
  if (k == "arrow") return 1.6;
  if (k == "bullet") return 0.0;
  if (k == "bolt") return 0.6;
  if (k == "axe") return 1.2;
  if (k == "missile" || k == "rock") return 2.5;
  if (k == "shell") return 3.5;
  if (k == "frag") return 2.0;
  return 1.0;
}

void Projectile::launch(Battle* battle, const std::string& k, const Vec3& from_pt, Enemy* tgt, const Vec3& to_pt,
                        double flight_s) {
  b = battle;
  kind = k;
  target = tgt;
  from = from_pt;
  to = to_pt;
  // The floor keeps t / flight finite even when the caller passes zero.
  flight = std::max(flight_s, 0.08);
  arc = arc_of(k);
  position = from;
  _last = from;
  if (b && !uid) {
    uid = b->new_id();
    b->shots.push_back(Ref<Projectile>(this));
    BattleEvent& ev = b->emit(BattleEvent::Kind::SHOT_FIRED);
    ev.who = uid;
    ev.id = kind;
    ev.at = from;
    ev.to = to;
  }
}

void Projectile::process(double dt) { step_flight(dt); }

void Projectile::step_flight(double dt) {
  if (_done) return;
  t += dt;
  // Once the target is dead or gone, the aim stays where it last was.
  if (Enemy* e = target.get())
    if (!e->dead) to = e->head_pos();
  double f = std::clamp(flight > 0 ? t / flight : 1.0, 0.0, 1.0);
  Vec3 p = from + (to - from) * (float)f;
  // The sine is zero at both ends, so the arch leaves them in place: an arrow (1.6) over 10 units
  // rises 1.92 at half way.
  p.y += (float)(std::sin(f * PI) * arc * glm::distance(from, to) * 0.12);
  position = p;
  Vec3 dir = p - _last;
  // A shot that has barely moved keeps its old turn; normalizing a zero vector would give NaN.
  if (glm::dot(dir, dir) > 0.00001f) {
    Vec3 n = glm::normalize(dir);
    // Near the vertical the usual up would be parallel to the flight and leave quatLookAt no side
    // axis.
    Vec3 up = std::fabs(n.y) >= 0.99f ? Vec3(0, 0, -1) : Vec3(0, 1, 0);
    use_quat = true;
    quat = glm::quatLookAt(n, up);
    if (kind == "axe") quat = quat * glm::angleAxis((float)(t * 20.0), Vec3(1, 0, 0));
  }
  _last = p;
  if (f >= 1.0) _hit();
}

void Projectile::_hit() {
  if (_done) return;
  _done = true;
  Node* source = src.get();
  if (b) {
    BattleEvent& ev = b->emit(BattleEvent::Kind::SHOT_LANDED);
    ev.who = uid;
    ev.id = kind;
    ev.at = splash > 0 ? Vec3(to.x, 0.0f, to.z) : to;
    ev.scale = splash;
    // A direct hit shows only on a target still there.
    Enemy* e = target.get();
    ev.flag = splash > 0 || (e && !e->dead);
  }
  if (splash > 0) {
    Vec3 c(to.x, 0.0f, to.z);
    if (b) {
      // A copy: a kill takes the enemy out of the battle's list while we walk it.
      std::vector<Enemy*> hits = b->take_splash_buf();
      b->enemies_near(c, splash, hits);
      for (Enemy* e : hits) {
        if (e->dead || (ground_only && e->flying)) continue;
        Vec3 ep = e->global_position();
        float dd = std::sqrt((ep.x - c.x) * (ep.x - c.x) + (ep.z - c.z) * (ep.z - c.z));
        // Full damage at the centre, 60% at the rim: 50 at half the radius does 40.
        double fall = 1.0 - 0.4 * std::clamp(dd / splash, 0.0, 1.0);
        e->take(dmg * fall, dtype, source, true, pierce);
      }
      b->give_splash_buf(std::move(hits));
      if (splash > 1.6) b->shake(0.12);
    }
  } else if (Enemy* e = target.get(); e && !e->dead) {
    e->take(dmg, dtype, source, true, pierce);
    if (poison > 0) {
      // A new hit replaces the time left and does not add to it.
      e->poison_t = jnum(jget(jget(jget(DB::get().towers, "ranger"), "powers"), "poison"), "duration", 0.0);
      e->poison_dps = poison;
    }
    if (on_hit) on_hit(e);
  }
  queue_free();
}

}  // namespace pw
