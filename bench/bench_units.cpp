// Cost of figure bodies: making a body from a cached model, and a battle's worth of units animating per frame.
#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/scene/mesh_instance.h"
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
