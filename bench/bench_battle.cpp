// A stress battle: 1000 enemies of mixed kinds on three paths of three lanes each, stepped headless through the
// battle's own frame step (waves, enemies, soldiers, towers, burning ground, win test). Reports microseconds per
// 60 Hz step, per enemy, and heap allocations per step.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"

#include "alloc_counter.h"

using namespace pw;

namespace {

constexpr int LEVEL_ID = 990;

// Three roads across the field, each a long zig-zag of three sub-lanes so sampling bisects over many points.
json stress_level() {
  json paths = json::array();
  for (int p = 0; p < 3; p++) {
    json path = json::array();
    for (int s = 0; s < 3; s++) {
      json sub = json::array();
      double y = 150.0 + p * 240.0 + (s - 1) * 22.0;
      for (int i = 0; i <= 96; i++) sub.push_back({-100.0 + i * 12.0, y + ((i % 2) ? 25.0 : -25.0)});
      path.push_back(sub);
    }
    paths.push_back(path);
  }
  json holders = json::array();
  for (int i = 0; i < 12; i++) holders.push_back({{"id", i}, {"x", 80.0 + i * 80.0}, {"y", (i % 2) ? 270.0 : 510.0}});
  return json{{"id", LEVEL_ID},         {"cash", 0},
              {"lives", 1000000},       {"paths", paths},
              {"holders", holders},     {"exits", json::array()},
              {"flags", json::array()}, {"groups", json::array({json{{"waves", json::array()}}})}};
}

}  // namespace

static void BM_BattleStep(benchmark::State& st) {
  files::set_data_override("");
  std::string err;
  if (!DB::get().load(&err)) {
    st.SkipWithError(err.c_str());
    return;
  }
  DB::get()._level_cache[LEVEL_ID] = stress_level();
  SceneTree tree;
  auto* b = tree.root()->make_child<Battle>();
  b->start(LEVEL_ID, true);
  // Towers along the roads: what the towers side adds to the step shows up here too.
  const char* tids[] = {"archer_1", "mage_1", "artillery_1", "barracks_1"};
  const bool with_towers = st.range(1) != 0;
  if (with_towers)
    for (size_t i = 0; i < b->holders.size(); i++) b->_build(b->holders[i].get(), tids[i % 4], 0);

  const int n = (int)st.range(0);
  const char* ids[] = {"goblin", "fat_orc", "wolf_small", "ogre", "stingbee", "mushling", "prowler", "sneak"};
  int made = 0;
  for (int i = 0; i < n; i++) {
    int p = i % 3;
    const Lane* ln = b->lane_of(p, (i / 3) % 3);
    Enemy* e = b->spawn_enemy(ids[i % 8], p, ln, std::fmod(i * 7.3, ln->len * 0.8));
    if (!e) continue;
    e->hp = e->hp_max = 1e12;  // nobody dies while we measure
    made++;
  }
  // Keep the crowd on the road: walkers near the end go back to the start, outside the battle's step.
  auto recycle = [&] {
    for (auto& r : b->enemies)
      if (Enemy* e = r.get())
        if (e->lane && e->dist > e->lane->len - 60.0) e->dist = 0.0;
  };
  for (int i = 0; i < 60; i++) {
    tree.step();
    recycle();
  }
  long before = g_allocs.load();
  int k = 0;
  for (auto _ : st) {
    tree.step();
    if ((++k & 31) == 0) recycle();
  }
  st.counters["enemies"] = (double)b->enemies.size();
  st.counters["us_per_enemy"] = benchmark::Counter(
      (double)b->enemies.size(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  st.counters["allocs_per_step"] = benchmark::Counter((double)(g_allocs.load() - before) / (double)st.iterations());
  st.SetItemsProcessed(st.iterations() * made);
}
BENCHMARK(BM_BattleStep)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMicrosecond);
