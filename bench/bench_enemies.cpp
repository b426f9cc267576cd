// Cost of the moving units' steps: a crowd of enemies walking a lane while soldiers hold some of them, with the
// heap allocations each frame makes (the steps should make none once everything runs).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/core/files.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/soldier.h"

#include "alloc_counter.h"

using namespace pw;

namespace {

Lane lane_at(float y) {
  Lane ln;
  // A long zig-zag so sampling bisects over many points.
  double sum = 0;
  for (int i = 0; i <= 64; i++) {
    Vec2 p((float)(i * 40.0), y + ((i % 2) ? 30.0f : -30.0f));
    if (i) sum += glm::distance(ln.px.back(), p);
    ln.px.push_back(p);
    ln.cum.push_back((float)sum);
  }
  ln.len = sum;
  return ln;
}

}  // namespace

// One 60 Hz step of N enemies (every fourth one held by a soldier) and their soldiers.
static void BM_EnemiesAndSoldiersFrame(benchmark::State& st) {
  files::set_data_override("");
  std::string err;
  if (!DB::get().load(&err)) {
    st.SkipWithError(err.c_str());
    return;
  }
  SceneTree tree;
  auto* b = tree.root()->make_child<Battle>();
  b->lanes = {{lane_at(360), lane_at(384), lane_at(408)}};
  const int n = (int)st.range(0);
  const char* ids[] = {"goblin", "fat_orc", "wolf_small", "ogre"};
  for (int i = 0; i < n; i++) {
    Enemy* e = b->spawn_enemy(ids[i % 4], 0, b->lane_of(0, i % 3), 20.0 + i * 9.0);
    if (!e) continue;
    e->hp = e->hp_max = 1e12;  // nobody dies while we measure
    if (i % 4 == 0) {
      auto* s = b->make_child<Soldier>();
      s->setup(b, "footmen", "footmen", e->global_position() + Vec3(0.6f, 0, 0), "ally");
      s->hp = s->hp_max = 1e12;
      b->soldiers.push_back(Ref<Soldier>(s));
    }
  }
  auto frame = [&] {
    for (auto& r : b->enemies)
      if (Enemy* e = r.get()) {
        e->tick(SceneTree::STEP);
        if (e->dist > 2000) e->dist = 20;  // keep the crowd on the road
      }
    for (auto& r : b->soldiers)
      if (Soldier* s = r.get()) s->tick(SceneTree::STEP);
  };
  for (int i = 0; i < 120; i++) frame();  // settle: targets taken, animations running
  long before = g_allocs.load();
  for (auto _ : st) frame();
  st.counters["allocs_per_frame"] = benchmark::Counter((double)(g_allocs.load() - before) / (double)st.iterations());
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK(BM_EnemiesAndSoldiersFrame)->Arg(200)->Unit(benchmark::kMicrosecond);
