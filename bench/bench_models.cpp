// Loading every shipped model file from disk into its template, as the first battle does (no cache).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/model.h"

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

}  // namespace
