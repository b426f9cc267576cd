// What each tower power is worth: one top tower beside a straight road faces a fixed stream of mixed enemies,
// with one of its powers at level 0..3 and the others unbought, stepped through the battle's own frame. Reports
// the health taken off the stream, kills, lives let through and the mean time an enemy spent on the road, each
// the mean of a few seeds. "gold_eq" turns the health gained over level 0 into gold at the tower's own rate
// (what the whole tower, from its first level, costs per point of health it takes off), and "worth" divides
// that by what the power's levels cost: above 1, the power beats spending its price on more of the same tower.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

using namespace pw;

namespace {

constexpr int LEVEL_ID = 990;
constexpr int SEEDS = 8;
constexpr int STREAM = 60;
constexpr double SECS_MAX = 160.0;

// One straight road of three sub-lanes across the map; the tower's spot stands halfway along it and rallies onto
// the road.
json road_level() {
  json path = json::array();
  for (int s = 0; s < 3; s++)
    path.push_back(json::array({{-60.0, 384.0 + (s - 1) * 22.0}, {1090.0, 384.0 + (s - 1) * 22.0}}));
  json holders = json::array({json{{"id", "0"}, {"x", 512.0}, {"y", 309.0}, {"rx", 512.0}, {"ry", 384.0}}});
  return json{{"id", LEVEL_ID},         {"cash", 0},
              {"lives", 100000},        {"paths", json::array({path})},
              {"holders", holders},     {"exits", json::array()},
              {"flags", json::array()}, {"groups", json::array({json{{"waves", json::array()}}})}};
}

// A late-game mix: armoured, magic-resistant, fast, big and a few flyers. Barracks face it without the flyers.
const char* MIX[] = {"fat_orc", "prowler",  "tiki", "shadow_blade",  "swamp_troll", "raptor", "rubble",
                     "fiend",   "stingbee", "yeti", "frost_prowler", "hex_shaman",  "ogre",   "whirlwing"};

struct Result {
  double hp = 0, kills = 0, lives = 0, held = 0;
};

struct Tracked {
  double hp_max, hp, dist, len, speed, born;
};

bool ensure_data() {
  static bool ok = [] {
    // PW_DATA_DIR sizes a candidate data folder (one holding data/) before it goes into the game.
    const char* dir = std::getenv("PW_DATA_DIR");
    files::set_data_override(dir ? dir : "");
    std::string err;
    return DB::get().load(&err);
  }();
  return ok;
}

// The stream's spacing suits the family, so a single tower is busy without being swamped.
double spacing(const std::string& family) {
  if (family == "barracks") return 1.2;
  if (family == "archer") return 1.4;
  return 1.0;
}

Result play(const std::string& tid, const std::string& pid, int level, uint64_t seed) {
  Meta::get().m() = json{{"difficulty", "normal"}, {"ups", json::array()}};
  DB::get()._level_cache[LEVEL_ID] = road_level();
  Rng::seed_process(seed);
  SceneTree tree;
  Battle* b = tree.root()->make_child<Battle>();
  b->start(LEVEL_ID, false);
  b->running = true;
  b->gold = 100000000;
  Holder* h = b->holders[0].get();
  b->build(h, tid);
  Tower* t = h->tower.get();
  for (int i = 0; i < level; i++) b->buy_power(t, pid);
  const std::string fam = t->family;
  const bool ground = fam == "barracks";
  const double gap = spacing(fam);

  std::map<Enemy*, Tracked> live;
  Result r;
  double held = 0;
  int spawned = 0, gone = 0;
  const double dt = SceneTree::STEP;
  double clock = 0, next = 0;
  std::vector<Enemy*> now;
  const size_t nmix = sizeof MIX / sizeof MIX[0];
  size_t k = 0;
  while (clock < SECS_MAX && (spawned < STREAM || !live.empty())) {
    if (spawned < STREAM && clock >= next) {
      const char* id = MIX[k++ % nmix];
      if (ground && DB::get().enemies[id].value("flying", false)) id = MIX[k++ % nmix];
      const Lane* ln = b->lane_of(0, spawned % 3);
      if (Enemy* e = b->spawn_enemy(id, 0, ln, 0.0))
        live[e] = Tracked{e->hp_max, e->hp, e->dist, ln->len, e->speed, clock};
      spawned++;
      next += gap;
    }
    tree.step();
    clock += dt;
    now.clear();
    for (auto& er : b->enemies)
      if (Enemy* e = er.get()) now.push_back(e);
    for (auto it = live.begin(); it != live.end();) {
      Enemy* e = it->first;
      bool here = std::find(now.begin(), now.end(), e) != now.end() && !e->dead;
      if (here) {
        it->second.hp = e->hp;
        it->second.dist = e->dist;
        ++it;
        continue;
      }
      // Gone: through the end of the road, or killed, disintegrated or turned into a sheep.
      const Tracked& tr = it->second;
      bool escaped = tr.dist >= tr.len - tr.speed * 3.0 * dt - 1.0 && tr.hp > 0;
      r.hp += escaped ? tr.hp_max - tr.hp : tr.hp_max;
      if (!escaped) r.kills += 1;
      held += clock - tr.born;
      gone++;
      it = live.erase(it);
    }
  }
  for (auto& [e, tr] : live) {
    r.hp += tr.hp_max - tr.hp;
    held += clock - tr.born;
    gone++;
  }
  r.lives = b->lives_max - b->lives;
  r.held = gone ? held / gone : 0.0;
  return r;
}

Result mean(const std::string& tid, const std::string& pid, int level) {
  Result m;
  for (int s = 1; s <= SEEDS; s++) {
    Result r = play(tid, pid, level, (uint64_t)s * 7919);
    m.hp += r.hp / SEEDS;
    m.kills += r.kills / SEEDS;
    m.lives += r.lives / SEEDS;
    m.held += r.held / SEEDS;
  }
  return m;
}

// Gold paid for the tower from its family's first level up to this type.
int chain_price(const std::string& tid) {
  const json& all = DB::get().towers;
  int total = jint(jget(all, tid.c_str()), "price", 0);
  std::string cur = tid;
  for (int guard = 0; guard < 8; guard++) {
    std::string prev;
    for (auto it = all.begin(); it != all.end(); ++it)
      for (auto& n : jget(it.value(), "next"))
        if (n.is_string() && n.get<std::string>() == cur) prev = it.key();
    if (prev.empty()) break;
    total += jint(jget(all, prev.c_str()), "price", 0);
    cur = prev;
  }
  return total;
}

int power_cost(const std::string& tid, const std::string& pid, int level) {
  const json& p = jget(jget(jget(DB::get().towers, tid.c_str()), "powers"), pid.c_str());
  double c = 0;
  for (int i = 0; i < level; i++) c += jnum(p, "price_base", 0.0) + jnum(p, "price_inc", 0.0) * i;
  return (int)c;
}

void BM_Power(benchmark::State& st, std::string tid, std::string pid, int level) {
  if (!ensure_data()) {
    st.SkipWithError("data did not load");
    return;
  }
  static std::map<std::string, Result> base;
  if (!base.count(tid)) base[tid] = mean(tid, "", 0);
  Result r;
  for (auto _ : st) r = level == 0 ? base[tid] : mean(tid, pid, level);
  const Result& b0 = base[tid];
  double gold_eq = b0.hp > 0 ? (r.hp - b0.hp) / b0.hp * chain_price(tid) : 0.0;
  int cost = power_cost(tid, pid, level);
  st.counters["hp"] = r.hp;
  st.counters["kills"] = r.kills;
  st.counters["lives"] = r.lives;
  st.counters["held_s"] = r.held;
  st.counters["cost"] = cost;
  st.counters["gold_eq"] = gold_eq;
  st.counters["worth"] = cost > 0 ? gold_eq / cost : 0.0;
}

const std::vector<std::pair<const char*, std::vector<const char*>>> POWERS = {
    {"ranger", {"poison", "thorn"}},
    {"musketeer", {"sniper", "shrapnel"}},
    {"paladin", {"healing", "holystrike", "shield"}},
    {"barbarian", {"twister", "throwing", "dual"}},
    {"arcane", {"disintegrate", "teleport"}},
    {"sorcerer", {"polymorph", "elemental"}},
    {"tesla", {"bolt", "overcharge"}},
    {"bertha", {"missile", "cluster"}},
};

const bool registered = [] {
  for (auto& [tid, pids] : POWERS)
    for (const char* pid : pids)
      for (int lvl = 0; lvl <= 3; lvl++)
        benchmark::RegisterBenchmark((std::string("Power/") + tid + "/" + pid + "/" + std::to_string(lvl)).c_str(),
                                     BM_Power, std::string(tid), std::string(pid), lvl)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
