// Loading every shipped model file from disk into its template, as the first battle does (no cache).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/pose_bake.h"

namespace {

std::vector<std::string> shipped_files() {
  std::vector<std::string> out;
  for (auto& e : std::filesystem::recursive_directory_iterator(std::string(PW_SOURCE_DIR) + "/assets/q")) {
    auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".glb" || ext == ".gltf" || ext == ".fbx")) out.push_back(e.path().string());
  }
  return out;
}

void BM_LoadShippedModels(benchmark::State& state) {
  auto files = shipped_files();
  for (auto _ : state)
    for (auto& f : files) benchmark::DoNotOptimize(pw::ModelScene::load(f));
  state.counters["models"] = (double)files.size();
}
BENCHMARK(BM_LoadShippedModels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Baking every clip of every shipped figure model into GPU pose frames (a battle bakes each clip the first time a
// figure is drawn playing it).
void BM_BakeShippedFigures(benchmark::State& state) {
  struct Fig {
    std::shared_ptr<pw::ModelScene> m;
    const pw::ModelScene::Item* mesh = nullptr;
    const pw::ModelScene::Item* skel = nullptr;
  };
  std::vector<Fig> figs;
  for (auto& f : shipped_files()) {
    Fig g{pw::ModelScene::load(f)};
    if (!g.m || !g.m->clips || g.m->clips->clips.empty()) continue;
    for (auto& it : g.m->items)
      if (it.skin && it.skeleton >= 0) {
        g.mesh = &it;
        g.skel = &g.m->items[(size_t)it.skeleton];
      }
    if (g.mesh && g.skel->skel) figs.push_back(g);
  }
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (auto& g : figs) {
      auto b = pw::PoseBake::make(*g.m->clips, *g.skel->skel, *g.mesh->skin, glm::mat4(1.0f));
      for (size_t c = 0; c < b->clips.size(); c++)
        if (b->ready((int)c)) bytes += b->clips[c].data.size() * sizeof(pw::PoseBake::Joint);
    }
  }
  state.counters["models"] = (double)figs.size();
  state.counters["MB"] = (double)bytes / 1e6;
}
BENCHMARK(BM_BakeShippedFigures)->Unit(benchmark::kMillisecond);

}  // namespace
