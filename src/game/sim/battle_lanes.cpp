// Lanes, gates and the spatial queries that units, towers, spells and the interface use.
#include <cmath>

#include "game/data/db.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

namespace pw {

// Reads the level's "paths" as path, then sub-lane, then points, and stores for every kept point
// its distance along the lane. Points (0,0), (30,40), (30,100) give cum 0, 50, 110 and len 110. A
// malformed point is skipped, so the lane runs straight between its neighbours.
void Battle::_build_lanes() {
  lanes.clear();
  if (!lv) return;
  const json& paths = jget(*lv, "paths");
  if (!paths.is_array()) return;
  for (const json& path : paths) {
    std::vector<Lane> subs;
    // A path that is not an array still adds an empty entry below, so the path numbers in the
    // level data keep matching the indexes in lanes.
    if (path.is_array())
      for (const json& sub : path) {
        Lane ln;
        double run = 0.0;
        if (sub.is_array())
          for (const json& pt : sub) {
            if (!pt.is_array() || pt.size() < 2 || !pt[0].is_number() || !pt[1].is_number()) continue;
            Vec2 p((float)pt[0].get<double>(), (float)pt[1].get<double>());
            if (!ln.px.empty()) {
              Vec2 q = ln.px.back();
              double dx = (double)p.x - q.x, dy = (double)p.y - q.y;
              run += std::sqrt(dx * dx + dy * dy);
            }
            ln.px.push_back(p);
            ln.cum.push_back((float)run);
          }
        ln.len = run;
        // Enemy::sample trusts a remembered segment only on ordered lanes. Equal neighbours, from
        // a repeated point, still count as ordered.
        ln.ordered = std::isfinite(run);
        for (size_t i = 1; i < ln.cum.size() && ln.ordered; i++) ln.ordered = ln.cum[i] >= ln.cum[i - 1];
        subs.push_back(std::move(ln));
      }
    lanes.push_back(std::move(subs));
  }
}

// Clamps both indexes instead of refusing them: with three sub-lanes, 7 becomes 2 and -1 becomes
// 0. Null comes back only when there are no lanes or the path has no sub-lanes. The pointer looks
// into lanes, so rebuilding them invalidates it.
const Lane* Battle::lane_of(int path_i, int sub_i) const {
  if (lanes.empty()) return nullptr;
  int p = std::clamp(path_i, 0, (int)lanes.size() - 1);
  const auto& subs = lanes[p];
  if (subs.empty()) return nullptr;
  int s = std::clamp(sub_i, 0, (int)subs.size() - 1);
  return &subs[s];
}

// Needs _build_lanes to have run. For each path it finds the distance g where the road leaves the
// field, or the full length if it never does, and sets a gate 40 short of it.
void Battle::_build_exits() {
  _door_keys.clear();
  gates.clear();
  for (size_t pi = 0; pi < lanes.size(); pi++) {
    const auto& subs = lanes[pi];
    if (subs.empty()) continue;
    // Takes the second sub-lane, or the first when there is no other. The empty check above keeps
    // size() - 1 from wrapping round.
    const Lane& ln = subs[std::min<size_t>(1, subs.size() - 1)];
    if (ln.px.empty()) continue;
    double g = ln.len;
    for (size_t i = 0; i < ln.px.size(); i++) {
      const Vec2& p = ln.px[i];
      bool outside = p.x < -60.0f || p.x > 1084.0f || p.y < -20.0f || p.y > 790.0f;
      // Roads enter the field from outside too: only a point in the second half counts as the exit.
      if (outside && ln.cum[i] > ln.len * 0.5) {
        g = ln.cum[i];
        break;
      }
    }
    Vec2 a = Enemy::sample(ln, std::max(g - 40.0, 0.0));
    Vec2 d = Enemy::sample(ln, g) - Enemy::sample(ln, std::max(g - 80.0, 0.0));
    // Gates are merged by 80-pixel cell: (1010, 400) and (1030, 420) both give (12, 5), so the
    // second path adds neither a gate nor a new hero spawn.
    std::pair<int, int> key((int)std::trunc(a.x / 80.0), (int)std::trunc(a.y / 80.0));
    if (std::find(_door_keys.begin(), _door_keys.end(), key) != _door_keys.end()) continue;
    _door_keys.push_back(key);

    Gate door;
    door.position = DB::px_to_world(a.x, a.y);
    Vec3 w((float)d.x, 0.0f, (float)(-d.y / 0.7));
    float wl = glm::length(w);
    // A direction of no length, as on a one-point lane, leaves the gate unrotated and avoids
    // dividing by zero. A road running along +x gives w = (1, 0, 0) and a yaw of a quarter turn.
    if (wl > 1e-6f) {
      w /= wl;
      door.rotation.y = std::atan2(w.x, w.z);
    }
    door.scale = Vec3(1.6f, 1.0f, 1.0f);
    gates.push_back(door);
    // Each new gate overwrites the hero spawn, so the last one added decides it.
    Vec2 hs = Enemy::sample(ln, std::max(g - 190.0, 0.0));
    hero_spawn = DB::px_to_world(hs.x, hs.y);
  }
}

namespace {
// Ignores height, so an enemy's elevation does not put it out of range. Being squared, it must be
// compared with r * r.
inline float flat_d2(const Vec3& a, const Vec3& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}
// Counts height too, unlike flat_d2; soldiers_near measures with it.
inline float d2(const Vec3& a, const Vec3& b) {
  Vec3 d = a - b;
  return glm::dot(d, d);
}
}  // namespace

// Enemies are always direct children of the battle, which sits at the origin: their position is the world one.
void Battle::enemies_near(const Vec3& pos, double r, std::vector<Enemy*>& out) const {
  // Clearing first lets a caller reuse one buffer, but it must not still be walking an earlier
  // result in it. The pointers do not own the enemies.
  out.clear();
  float r2 = (float)(r * r);
  for (const Ref<Enemy>& ref : enemies) {
    Enemy* e = ref.get();
    if (!e || e->dead) continue;
    if (flat_d2(e->position, pos) <= r2) out.push_back(e);
  }
}

std::vector<Enemy*> Battle::enemies_near(const Vec3& pos, double r) const {
  std::vector<Enemy*> out;
  enemies_near(pos, r, out);
  return out;
}

void Battle::soldiers_near(const Vec3& pos, double r, std::vector<Soldier*>& out) const {
  out.clear();
  float r2 = (float)(r * r);
  for (const Ref<Soldier>& ref : soldiers) {
    Soldier* s = ref.get();
    if (!s || s->dead) continue;
    if (d2(s->global_position(), pos) <= r2) out.push_back(s);
  }
}

std::vector<Soldier*> Battle::soldiers_near(const Vec3& pos, double r) const {
  std::vector<Soldier*> out;
  soldiers_near(pos, r, out);
  return out;
}

// The bound shrinks to each accepted distance. With min_r 2 and r 9, soldiers at 1, 5 and 4 are
// skipped, taken and taken, so the one at 4 wins. On a tie the later in the list wins; null means
// nobody is in the ring.
Soldier* Battle::nearest_soldier(const Vec3& pos, double r, double min_r) const {
  Soldier* best = nullptr;
  double bound = r;
  for (const Ref<Soldier>& ref : soldiers) {
    Soldier* s = ref.get();
    if (!s || s->dead) continue;
    double d = glm::distance(s->global_position(), pos);
    if (d <= bound && d >= min_r) {
      best = s;
      bound = d;
    }
  }
  return best;
}

// Picks the enemy with the least road left, not the one that has walked furthest, so lanes of
// different length compare fairly. On a tie the earlier in the list stays.
Enemy* Battle::first_enemy(const Vec3& pos, double r, bool allow_flying) const {
  Enemy* best = nullptr;
  double bound = 1.0e9;
  float r2 = (float)(r * r);
  for (const Ref<Enemy>& ref : enemies) {
    Enemy* e = ref.get();
    if (!e || e->dead || (e->flying && !allow_flying)) continue;
    if (flat_d2(e->position, pos) > r2) continue;
    double rem = e->remaining();
    if (rem < bound) {
      best = e;
      bound = rem;
    }
  }
  return best;
}

// Compares current hp, not the maximum, so a wounded giant can lose to a fresh smaller enemy.
// Equal hp keeps the earlier one.
Enemy* Battle::strongest_enemy(const Vec3& pos, double r, bool allow_flying, bool non_boss) const {
  Enemy* best = nullptr;
  double bound = -1.0;
  float r2 = (float)(r * r);
  for (const Ref<Enemy>& ref : enemies) {
    Enemy* e = ref.get();
    if (!e || e->dead || (e->flying && !allow_flying) || (non_boss && e->boss)) continue;
    if (flat_d2(e->position, pos) > r2) continue;
    if (e->hp > bound) {
      best = e;
      bound = e->hp;
    }
  }
  return best;
}

// Each living enemy counts at most once, even if its id appears twice in ids.
int Battle::count_enemies(const std::vector<std::string>& ids) const {
  int n = 0;
  for (const Ref<Enemy>& ref : enemies) {
    Enemy* e = ref.get();
    if (!e || e->dead) continue;
    if (std::find(ids.begin(), ids.end(), e->id) != ids.end()) n++;
  }
  return n;
}

// Accepts a list or a single string. Other values leave the list empty, which counts as 0.
int Battle::count_enemies(const json& ids) const {
  std::vector<std::string> v;
  if (ids.is_array())
    for (const json& x : ids)
      if (x.is_string()) v.push_back(x.get<std::string>());
  if (ids.is_string()) v.push_back(ids.get<std::string>());
  return count_enemies(v);
}

// The point is converted to map pixels first, so slack is in pixels and widens the road on either
// side.
bool Battle::on_road(const Vec3& p, double slack) const {
  return roads.dist(DB::world_to_px(p)) <= RoadMap::ROAD_W * 0.5 + slack;
}

}  // namespace pw
