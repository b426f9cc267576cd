// Painting the ground canvas of a level (noise images, ground colours, four road layers, pebbles, spot shadows),
// and the prop scatter, both done once when a battle starts.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "game/data/db.h"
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

}  // namespace
