// Painting the ground canvas of a level (noise images, ground colours, four road layers, pebbles, spot shadows),
// and the prop scatter, both done once when a battle starts; and a whole level start (the battle and its view,
// without the window's upload), painting the canvas or reading it from the cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include <filesystem>

#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/view/battle_view.h"
#include "game/view/terrain.h"

using namespace pw;

namespace {

const json& level(int id) {
  static bool loaded = false;
  if (!loaded) {
    std::string err;
    if (!DB::get().load(&err)) std::fprintf(stderr, "%s\n", err.c_str());
    loaded = true;
  }
  return DB::get().level(id);
}

void BM_PaintGround(benchmark::State& st) {
  const json& lv = level((int)st.range(0));
  for (auto _ : st) {
    Terrain t;
    t.lv = &lv;
    t.theme = &Terrain::theme_named(jstr(lv, "theme", "grass"));
    t._paint_canvas();
    benchmark::DoNotOptimize(t._vp->rgba.data());
  }
  st.SetLabel("2064x1490 canvas");
}
BENCHMARK(BM_PaintGround)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_NoiseImage(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(Terrain::_noise_tex(2, 0.012, 256).v.data());
}
BENCHMARK(BM_NoiseImage)->Unit(benchmark::kMillisecond);

// Models are loaded by the first iteration and cached after it, as in a real run.
void BM_ScatterProps(benchmark::State& st) {
  const json& lv = level((int)st.range(0));
  size_t props = 0;
  for (auto _ : st) {
    Terrain t;
    t.lv = &lv;
    t.theme = &Terrain::theme_named(jstr(lv, "theme", "grass"));
    t._hash_roads();
    t._props();
    props = t.prop_log.size();
  }
  st.counters["props"] = (double)props;
}
BENCHMARK(BM_ScatterProps)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// Arg 1: 0 paints the canvas without a cache, 1 reads it from a warm cache, 2 finds the cache empty (paints and
// writes the file), 3 finds the cache empty but the canvas painted ahead (as while the map or the level dialog is
// shown; the painting is not timed), 4 finds the cache empty and shows the coarse canvas first, as windowed play
// does: the time is the start with the coarse canvas (the first battle frame can be drawn), and "full_ms" the
// mean time from the start until the full canvas is in (not timed). The models are loaded before the timed runs.
void BM_LevelStart(benchmark::State& st) {
  const int id = (int)st.range(0);
  level(id);
  Meta::get().m() = json{{"difficulty", "normal"}, {"ups", json::array()}};
  const std::string dir = (std::filesystem::temp_directory_path() / "pw-bench-ground-cache").string();
  Terrain::canvas_cache_dir = st.range(1) ? dir : "";
  double full_ms = 0.0;
  auto start = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    SceneTree tree;
    Battle* b = tree.root()->make_child<Battle>();
    b->setup.progress = Progress(Meta::get().m());
    b->start(id, true);
    auto* v = tree.root()->make_child<BattleView>();
    v->attach(b);
    benchmark::DoNotOptimize(v->terrain);
    if (Terrain::coarse_first) {
      st.PauseTiming();
      v->terrain->finish_ground(true);
      full_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      st.ResumeTiming();
    }
  };
  start();
  Terrain::paint_ahead_on = st.range(1) == 3;
  Terrain::coarse_first = st.range(1) == 4;
  full_ms = 0.0;
  for (auto _ : st) {
    if (st.range(1) >= 2) {
      st.PauseTiming();
      std::filesystem::remove_all(dir);
      if (st.range(1) == 3) {
        Terrain::paint_ahead(DB::get().level(id));
        Terrain::paint_ahead_wait();
      }
      st.ResumeTiming();
    }
    start();
  }
  if (Terrain::coarse_first) st.counters["full_ms"] = full_ms / (double)st.iterations();
  Terrain::paint_ahead_stop();
  Terrain::paint_ahead_on = false;
  Terrain::coarse_first = false;
  Terrain::canvas_cache_dir = "";
  if (st.range(1)) std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LevelStart)
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Args({8, 3})
    ->Args({8, 4})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({1, 3})
    ->Args({1, 4})
    ->Args({12, 1})
    ->Args({12, 2})
    ->Args({12, 3})
    ->Args({12, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
