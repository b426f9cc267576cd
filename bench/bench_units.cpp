// Cost of figure bodies: making a body from a cached model, and a battle's worth of units animating per frame.
#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/pose_bake.h"
#include "game/view/looks.h"
#include "game/view/unit.h"

using namespace pw;

static void BM_MakeKnightBody(benchmark::State& st) {
  const auto& K = Looks::get_look("knight");
  Looks::make(K.model, K.height, K.tint);  // load, measure and tint once
  for (auto _ : st) {
    auto b = Looks::make(K.model, K.height, K.tint);
    benchmark::DoNotOptimize(b.get());
  }
}
BENCHMARK(BM_MakeKnightBody);

// One 60 Hz step of N walking units: loop_anim on each, then the tree steps every player.
static void BM_UnitsFrame(benchmark::State& st) {
  AnimationPlayer::evaluate_poses = st.range(1) != 0;
  SceneTree tree;
  std::vector<Unit*> units;
  const char* looks[] = {"orc_grunt", "knight", "footmen", "militia"};
  for (int i = 0; i < st.range(0); i++) {
    auto* u = tree.root()->make_child<Unit>();
    u->setup_body(looks[i % 4]);
    u->make_bar();
    units.push_back(u);
  }
  for (auto _ : st) {
    for (auto* u : units) u->loop_anim("walk", SceneTree::STEP);
    tree.step();
  }
  AnimationPlayer::evaluate_poses = true;
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_UnitsFrame)->Args({300, 1})->Args({300, 0})->Unit(benchmark::kMicrosecond);

// What the renderer pays per drawn skinned figure: joint matrices after a pose change.
static void BM_JointMatrices(benchmark::State& st) {
  SceneTree tree;
  auto* u = tree.root()->make_child<Unit>();
  u->setup_body("knight");
  auto* mi = u->body->find_child_of_type<MeshInstance3D>();
  for (auto _ : st) {
    u->anim->advance(SceneTree::STEP);
    benchmark::DoNotOptimize(mi->joint_matrices().data());
  }
}
BENCHMARK(BM_JointMatrices);

// A drawn frame's posing of N walking figures: the step, then what the renderer asks of each skinned mesh, either
// the joint matrices skinned on the CPU (arg 0) or the baked frames it points the GPU at (arg 1).
static void BM_DrawnFigures(benchmark::State& st) {
  SceneTree tree;
  std::vector<MeshInstance3D*> meshes;
  const char* looks[] = {"orc_grunt", "knight", "footmen", "militia"};
  for (int i = 0; i < st.range(0); i++) {
    auto* u = tree.root()->make_child<Unit>();
    u->setup_body(looks[i % 4]);
    auto* mi = u->body->find_child_of_type<MeshInstance3D>();
    if (mi && mi->is_skinned()) meshes.push_back(mi);
  }
  bool baked = st.range(1) != 0;
  double sink = 0.0;
  for (auto _ : st) {
    tree.step();
    for (auto* mi : meshes) {
      const PoseBake* pb = baked ? PoseBake::for_mesh(*mi) : nullptr;
      const AnimationPlayer::PoseState* ps = pb ? mi->skeleton->driver()->pose_on_demand() : nullptr;
      if (ps) {
        uint32_t a;
        float f;
        pb->locate(ps->clip, ps->t, &a, &f);
        sink += a + f;
      } else {
        sink += mi->joint_matrices()[0][3][0];
      }
    }
  }
  benchmark::DoNotOptimize(sink);
  st.counters["skinned"] = (double)meshes.size();
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_DrawnFigures)->Args({300, 0})->Args({300, 1})->Unit(benchmark::kMicrosecond);
