// Coarse copies of the shipped figures: each skinned model's parts merged into one mesh (as the renderer draws
// them) and halved. Prints a table per model once: triangles before and after, the largest error (fraction of
// the model's diagonal), parts kept; the benchmark times the whole set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/model.h"
#include "engine/scene/simplify.h"

namespace {

struct Figure {
  std::string name;
  std::vector<glm::vec3> pos, nrm;
  std::vector<glm::vec2> uv;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
  std::vector<uint32_t> idx;
};

std::vector<Figure> shipped_figures() {
  std::vector<Figure> out;
  std::vector<std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(std::string(PW_SOURCE_DIR) + "/assets/q"))
    if (e.is_regular_file() && e.path().extension() == ".glb") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    auto m = pw::ModelScene::load(f);
    if (!m) continue;
    Figure fig;
    fig.name =
        std::filesystem::path(f).parent_path().filename().string() + "/" + std::filesystem::path(f).filename().string();
    for (const auto& item : m->items) {
      if (!item.mesh) continue;
      for (const pw::Surface& s : item.mesh->surfaces) {
        if (!s.skinned() || s.primitive != pw::Surface::Primitive::TRIANGLES) continue;
        uint32_t base = (uint32_t)fig.pos.size();
        size_t n = s.positions.size();
        for (size_t i = 0; i < n; i++) {
          fig.pos.push_back(s.positions[i]);
          fig.nrm.push_back(s.normals.size() == n ? s.normals[i] : glm::vec3(0, 1, 0));
          fig.uv.push_back(s.uvs.size() == n ? s.uvs[i] : glm::vec2(0));
          fig.joints.push_back(s.joints[i]);
          fig.weights.push_back(s.weights[i]);
        }
        if (s.indices.empty())
          for (uint32_t i = 0; i < n; i++) fig.idx.push_back(base + i);
        else
          for (uint32_t i : s.indices) fig.idx.push_back(base + i);
      }
    }
    if (!fig.idx.empty()) out.push_back(std::move(fig));
  }
  return out;
}

pw::SimplifyResult run(const Figure& f, const pw::SimplifyOptions& o = {}) {
  pw::SimplifyInput in;
  in.positions = &f.pos;
  in.normals = &f.nrm;
  in.uvs = &f.uv;
  in.joints = &f.joints;
  in.weights = &f.weights;
  in.indices = &f.idx;
  return pw::simplify_mesh(in, o);
}

void BM_SimplifyShippedFigures(benchmark::State& state) {
  static const std::vector<Figure> figs = shipped_figures();
  static bool printed = false;
  if (!printed) {
    printed = true;
    size_t before = 0, after = 0;
    std::fprintf(stderr, "%-34s %6s %6s %7s %6s %7s %7s\n", "figure", "tris", "half", "error", "parts", "quarter",
                 "error");
    size_t all[3] = {0, 0, 0};
    for (const Figure& f : figs) {
      // As the renderer makes them: the second copy from the first with twice the error allowed, kept only where
      // each saves a quarter.
      pw::SimplifyResult r = run(f);
      Figure g = f;
      g.idx = r.indices;
      pw::SimplifyOptions o2;
      o2.max_error *= 2.0f;
      pw::SimplifyResult r2 = run(g, o2);
      size_t a = f.idx.size() / 3, b = r.indices.size() / 3, c = r2.indices.size() / 3;
      if (c * 4 > b * 3) c = b;
      all[0] += a, all[1] += b, all[2] += c;
      std::fprintf(stderr, "%-34s %6zu %6zu %7.4f %3d/%-3d %6zu %7.4f\n", f.name.c_str(), a, b, r.error, r.parts_kept,
                   r.parts, c, c == b ? 0.0f : r2.error);
    }
    std::fprintf(stderr, "%-34s %6zu %6zu (%.2f)       %6zu (%.2f)\n", "all", all[0], all[1], (double)all[1] / all[0],
                 all[2], (double)all[2] / all[0]);
  }
  for (auto _ : state)
    for (const Figure& f : figs) benchmark::DoNotOptimize(run(f));
  state.counters["figures"] = (double)figs.size();
}
BENCHMARK(BM_SimplifyShippedFigures)->Unit(benchmark::kMillisecond);

}  // namespace
