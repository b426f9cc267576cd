// A crowded late battle: 1000 enemies, 24 towers of all 20 types with every power at its top level, 40 soldiers
// (garrisons, the golem, the hero and allies), stepped headless. Reports microseconds per 60 Hz step and how much
// of it goes to the enemies, the soldiers, the towers and the rest (shots in flight, tweens, freeing); the step
// over 250 to 4000 enemies; the step with the view's bodies on every figure; and, for
// bench/step_instructions.sh, a fixed run of steps whose instructions callgrind counts.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
#include "game/view/battle_view.h"

#include "alloc_counter.h"

using namespace pw;

namespace {

constexpr int LEVEL_ID = 991;
using Clock = std::chrono::steady_clock;

// Three zig-zag roads of three sub-lanes; 24 spots, eight per road, alternating above and below it, each rallying
// onto its road.
json stress_level() {
  json paths = json::array();
  json holders = json::array();
  for (int p = 0; p < 3; p++) {
    double y0 = 150.0 + p * 240.0;
    json path = json::array();
    for (int s = 0; s < 3; s++) {
      json sub = json::array();
      double y = y0 + (s - 1) * 22.0;
      for (int i = 0; i <= 96; i++) sub.push_back({-100.0 + i * 12.0, y + ((i % 2) ? 25.0 : -25.0)});
      path.push_back(sub);
    }
    paths.push_back(path);
    for (int i = 0; i < 8; i++) {
      double x = 100.0 + i * 115.0, side = (i % 2) ? 70.0 : -70.0;
      holders.push_back({{"id", std::to_string(p * 8 + i)}, {"x", x}, {"y", y0 + side}, {"rx", x}, {"ry", y0}});
    }
  }
  return json{{"id", LEVEL_ID},         {"cash", 0},
              {"lives", 1000000},       {"paths", paths},
              {"holders", holders},     {"exits", json::array()},
              {"flags", json::array()}, {"groups", json::array({json{{"waves", json::array()}}})}};
}

const char* TYPES[24] = {"archer_1",   "archer_2",   "archer_3", "ranger",      "musketeer",   "barracks_1",
                         "barracks_2", "barracks_3", "paladin",  "barbarian",   "mage_1",      "mage_2",
                         "mage_3",     "arcane",     "sorcerer", "artillery_1", "artillery_2", "artillery_3",
                         "tesla",      "bertha",     "ranger",   "musketeer",   "tesla",       "bertha"};
const char* ENEMIES[] = {"goblin", "fat_orc", "wolf_small", "ogre", "stingbee", "mushling", "prowler", "sneak"};

struct World {
  SceneTree tree;
  Battle* b = nullptr;
  int n = 0;
  int spawned = 0;

  explicit World(int enemies) : n(enemies) {
    DB::get()._level_cache[LEVEL_ID] = stress_level();
    Meta::get().m() = json{{"difficulty", "normal"}, {"ups", json::array()}};
    b = tree.root()->make_child<Battle>();
    b->start(LEVEL_ID, true);
    b->gold = 1000000000;
    for (int i = 0; i < 24; i++) {
      Holder* h = b->holders[(size_t)i].get();
      b->build(h, TYPES[i]);
      Tower* t = h->tower.get();
      const json& ps = jget(t->d, "powers");
      if (ps.is_object())
        for (auto it = ps.begin(); it != ps.end(); ++it)
          while (b->buy_power(t, it.key())) {
          }
    }
    // Allies fill the field up to 40 soldiers.
    for (int i = 0; (int)b->soldiers.size() < 40; i++) {
      Soldier* s = b->make_child<Soldier>();
      const Lane* ln = b->lane_of(i % 3, 1);
      Vec2 p = Enemy::sample(*ln, 80.0 + i * 90.0);
      s->setup(b, "knight", "knight", DB::px_to_world(p.x, p.y), "ally");
      b->add_soldier(s);
    }
    top_up();
    // Our own frame below stands in for the battle's, so the battle's step stays off.
    b->running = false;
  }

  // Enemies killed outright or transformed are replaced; walkers near the end go back to the start.
  void top_up() {
    for (auto& r : b->enemies)
      if (Enemy* e = r.get()) {
        if (e->lane && e->dist > e->lane->len - 60.0) e->dist = 0.0;
        e->hp = e->hp_max = 1e12;
      }
    while ((int)b->enemies.size() < n) {
      int i = spawned++;
      int p = i % 3;
      const Lane* ln = b->lane_of(p, (i / 3) % 3);
      Enemy* e = b->spawn_enemy(ENEMIES[i % 8], p, ln, std::fmod(i * 7.3, ln->len * 0.8));
      if (!e) break;
      e->hp = e->hp_max = 1e12;
    }
  }
};

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

}  // namespace

// The frame in the battle's order, each part timed on its own.
static void BM_FullBattleSplit(benchmark::State& st) {
  files::set_data_override("");
  std::string err;
  if (!DB::get().load(&err)) {
    st.SkipWithError(err.c_str());
    return;
  }
  World w((int)st.range(0));
  Battle* b = w.b;
  std::vector<Ref<Enemy>> ew;
  std::vector<Ref<Soldier>> sw;
  const double dt = SceneTree::STEP;
  for (int i = 0; i < 120; i++) {
    ew = b->enemies;
    for (auto& r : ew)
      if (Enemy* e = r.get()) e->tick(dt);
    sw = b->soldiers;
    for (auto& r : sw)
      if (Soldier* s = r.get()) s->tick(dt);
    for (auto& r : b->towers)
      if (Tower* t = r.get()) t->tick(dt);
    w.tree.step();
    w.top_up();
  }
  double te = 0, ts = 0, tt = 0, tr = 0;
  long allocs = 0;
  int k = 0;
  for (auto _ : st) {
    long a0 = g_allocs.load();
    auto t0 = Clock::now();
    ew = b->enemies;
    for (auto& r : ew)
      if (Enemy* e = r.get()) e->tick(dt);
    auto t1 = Clock::now();
    sw = b->soldiers;
    for (auto& r : sw)
      if (Soldier* s = r.get()) s->tick(dt);
    auto t2 = Clock::now();
    for (auto& r : b->towers)
      if (Tower* t = r.get()) t->tick(dt);
    auto t3 = Clock::now();
    w.tree.step();
    auto t4 = Clock::now();
    allocs += g_allocs.load() - a0;
    te += us(t1 - t0);
    ts += us(t2 - t1);
    tt += us(t3 - t2);
    tr += us(t4 - t3);
    if ((++k & 15) == 0) {
      st.PauseTiming();
      w.top_up();
      st.ResumeTiming();
    }
  }
  double it = (double)st.iterations();
  st.counters["enemies"] = (double)b->enemies.size();
  st.counters["soldiers"] = (double)b->soldiers.size();
  st.counters["towers"] = (double)b->towers.size();
  st.counters["us_enemies"] = te / it;
  st.counters["us_soldiers"] = ts / it;
  st.counters["us_towers"] = tt / it;
  st.counters["us_rest"] = tr / it;
  st.counters["allocs_per_step"] = (double)allocs / it;
}
BENCHMARK(BM_FullBattleSplit)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same field stepped through the battle's own frame step; with `bodies`, the view follows the battle too: a
// body (with its animation player) on every figure, the looks of towers and shots, skeleton poses evaluated as in
// a drawn frame.
static void step_field(benchmark::State& st, bool bodies) {
  files::set_data_override("");
  std::string err;
  if (!DB::get().load(&err)) {
    st.SkipWithError(err.c_str());
    return;
  }
  World w((int)st.range(0));
  if (bodies) w.tree.root()->make_child<BattleView>()->attach(w.b, true);
  w.b->running = true;
  for (int i = 0; i < 120; i++) {
    w.tree.step();
    w.top_up();
  }
  int k = 0;
  long allocs = 0;
  for (auto _ : st) {
    long a0 = g_allocs.load(std::memory_order_relaxed);
    w.tree.step();
    allocs += g_allocs.load(std::memory_order_relaxed) - a0;
    if ((++k & 15) == 0) {
      st.PauseTiming();
      w.top_up();
      st.ResumeTiming();
    }
  }
  st.counters["allocs_per_step"] = (double)allocs / (double)st.iterations();
  st.counters["enemies"] = (double)w.b->enemies.size();
  st.counters["projectiles_etc"] = (double)w.b->child_count();
}

static void BM_FullBattleStep(benchmark::State& st) { step_field(st, false); }
BENCHMARK(BM_FullBattleStep)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

static void BM_FullBattleStepBodies(benchmark::State& st) { step_field(st, true); }
BENCHMARK(BM_FullBattleStepBodies)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Exactly STEPS steps after the warm-up, in a function of its own so callgrind can count only its instructions
// (bench/step_instructions.sh divides by STEPS). The field is topped up before the counted run, not during it.
namespace {
constexpr int STEPS = 64;
__attribute__((noinline)) void counted_steps(SceneTree& tree) {
  for (int i = 0; i < STEPS; i++) tree.step();
}
}  // namespace

static void BM_CountedSteps(benchmark::State& st) {
  files::set_data_override("");
  std::string err;
  if (!DB::get().load(&err)) {
    st.SkipWithError(err.c_str());
    return;
  }
  World w((int)st.range(0));
  if (st.range(1)) w.tree.root()->make_child<BattleView>()->attach(w.b, true);
  w.b->running = true;
  for (int i = 0; i < 240; i++) {
    w.tree.step();
    if ((i & 15) == 15) w.top_up();
  }
  w.top_up();
  long allocs = 0;
  for (auto _ : st) {
    long a0 = g_allocs.load();
    counted_steps(w.tree);
    allocs += g_allocs.load() - a0;
    st.PauseTiming();
    w.top_up();
    st.ResumeTiming();
  }
  st.counters["steps"] = STEPS;
  st.counters["allocs_per_step"] = (double)allocs / (double)st.iterations() / STEPS;
}
BENCHMARK(BM_CountedSteps)
    ->Args({1000, 0})
    ->Args({4000, 0})
    ->Args({1000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
