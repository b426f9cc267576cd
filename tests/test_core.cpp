// Scene tree: end-of-frame freeing, loose handles, pause modes, time scale on timers and tweens.
#include <gtest/gtest.h>

#include "engine/core/easing.h"
#include "engine/core/rng.h"
#include "engine/core/scene_tree.h"

using namespace pw;

namespace {
// Pins down the frame rules of the scene tree, then the easing curves and the random generator
// that sit beside it. The node below records how often it was processed and how much time it was
// handed, which lets a test tell a skipped step from a scaled one. Most tests build a small tree,
// queue some work on it as nodes, timers or tweens, and call step() a counted number of times at
// 1/60 s each.
struct Counter : Node {
  int steps = 0;
  double total = 0;
  void process(double dt) override {
    steps++;
    total += dt;
  }
};
}  // namespace

TEST(SceneTree, FreeingWaitsForTheEndOfTheFrameAndHandlesGoNull) {
  SceneTree tree;
  auto* a = tree.root()->make_child<Counter>();
  auto* child = a->make_child<Counter>();
  // After the step the raw pointers a and child dangle, so only these handles may be asked whether
  // the nodes still exist.
  Ref<Counter> ra(a), rc(child);
  a->queue_free();
  EXPECT_TRUE(ra);  // still there until the frame ends
  tree.step();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rc);  // children go with their parent
  EXPECT_EQ(tree.root()->child_count(), 0);
}

TEST(SceneTree, NodesAddedDuringAStepRunFromTheNextStep) {
  SceneTree tree;
  struct Spawner : Node {
    Counter* made = nullptr;
    void process(double) override {
      // Adds a sibling while the tree is in the middle of its step; the check on made keeps it to
      // one child over both steps.
      if (!made) made = parent()->make_child<Counter>();
    }
  };
  auto* s = tree.root()->make_child<Spawner>();
  tree.step();
  ASSERT_NE(s->made, nullptr);
  EXPECT_EQ(s->made->steps, 0);
  tree.step();
  EXPECT_EQ(s->made->steps, 1);
}

TEST(SceneTree, PauseStopsPausableNodesOnly) {
  SceneTree tree;
  auto* game = tree.root()->make_child<Counter>();
  auto* under = game->make_child<Counter>();
  auto* ui = tree.root()->make_child<Counter>();
  ui->process_mode = ProcessMode::ALWAYS;
  tree.paused = true;
  tree.step();
  EXPECT_EQ(game->steps, 0);
  EXPECT_EQ(under->steps, 0);  // inherits the pause from its parent
  EXPECT_EQ(ui->steps, 1);
  tree.paused = false;
  tree.step();
  // The paused step is not made up later: the count is 1, not 2.
  EXPECT_EQ(game->steps, 1);
}

TEST(SceneTree, TimeScaleMultipliesStepsTimersAndTweens) {
  SceneTree tree;
  tree.time_scale = 2.0;
  auto* c = tree.root()->make_child<Counter>();
  int fired = 0;
  tree.create_timer(1.0, [&] { fired++; });
  double v = 0.0;
  tree.create_tween(c).tween_method([&](const double& x) { v = x; }, 0.0, 1.0, 1.0);
  // 29 steps x 1/60 x 2 = 0.967 s of game time, just short of the timer and of the tween's end.
  for (int i = 0; i < 29; i++) tree.step();
  EXPECT_EQ(fired, 0);
  EXPECT_LT(v, 1.0);
  tree.step();  // 30 steps x 1/60 x 2 = 1 s of game time
  EXPECT_EQ(fired, 1);
  EXPECT_NEAR(v, 1.0, 1e-9);
  EXPECT_NEAR(c->total, 1.0, 1e-9);
}

TEST(SceneTree, TimersAndTweensHonourPause) {
  SceneTree tree;
  auto* c = tree.root()->make_child<Counter>();
  int pausable = 0, always = 0;
  // The last argument decides about the pause: with false the timer waits, with true it keeps
  // running.
  tree.create_timer(
      0.1, [&] { pausable++; }, false);
  tree.create_timer(
      0.1, [&] { always++; }, true);
  double v = 0.0;
  tree.create_tween(c).tween_method([&](const double& x) { v = x; }, 0.0, 1.0, 0.1);
  tree.paused = true;
  // Ten steps are 0.167 s, past the 0.1 s of both timers and of the tween, so whatever has not
  // moved was held by the pause.
  for (int i = 0; i < 10; i++) tree.step();
  EXPECT_EQ(pausable, 0);
  EXPECT_EQ(always, 1);
  EXPECT_EQ(v, 0.0);  // a tween bound to a pausable node waits
  tree.paused = false;
  for (int i = 0; i < 10; i++) tree.step();
  EXPECT_EQ(pausable, 1);
  EXPECT_NEAR(v, 1.0, 1e-9);
}

TEST(SceneTree, TweenStepsRunInOrderAndDieWithTheirNode) {
  SceneTree tree;
  auto* n = tree.root()->make_child<Node>();
  std::vector<int> order;
  Tween& t = tree.create_tween(n);
  t.tween_callback([&] { order.push_back(1); });
  t.tween_interval(0.05);
  t.tween_callback([&] { order.push_back(2); });
  // A leading callback needs no waiting time and runs in the first step; the interval then holds
  // back the second one.
  tree.step();
  EXPECT_EQ(order, std::vector<int>({1}));
  // Four more steps give 0.067 s, enough to pass the 0.05 s interval.
  for (int i = 0; i < 4; i++) tree.step();
  EXPECT_EQ(order, std::vector<int>({1, 2}));

  int calls = 0;
  Tween& t2 = tree.create_tween(n);
  t2.tween_interval(0.5);
  t2.tween_callback([&] { calls++; });
  n->queue_free();
  // 60 steps are a full second, twice the interval, so the callback would have run had the tween
  // outlived its node.
  for (int i = 0; i < 60; i++) tree.step();
  EXPECT_EQ(calls, 0);
}

TEST(Easing, EndsAreFixedAndBackOvershoots) {
  for (Trans tr : {Trans::LINEAR, Trans::SINE, Trans::QUAD, Trans::CUBIC, Trans::BACK, Trans::ELASTIC, Trans::BOUNCE})
    for (Ease e : {Ease::IN, Ease::OUT, Ease::IN_OUT}) {
      EXPECT_NEAR(ease(0.0, tr, e), 0.0, 1e-9);
      EXPECT_NEAR(ease(1.0, tr, e), 1.0, 1e-9);
    }
  // Eased values can leave the range 0 to 1, so code fed by a BACK curve must cope with results
  // outside it.
  EXPECT_LT(ease(0.2, Trans::BACK, Ease::IN), 0.0);  // swings back before it goes
  EXPECT_GT(ease(0.8, Trans::BACK, Ease::OUT), 1.0);
}

TEST(Rng, SeededGeneratorsRepeatAndStayInRange) {
  Rng a(42), b(42);
  for (int i = 0; i < 1000; i++) {
    double x = a.randf();
    EXPECT_EQ(x, b.randf());
    EXPECT_GE(x, 0.0);
    EXPECT_LT(x, 1.0);
    int64_t k = a.randi_range(-3, 3);
    // The result is dropped, but the draw keeps b level with a; without it the next randf
    // comparison would fail.
    b.randi_range(-3, 3);
    EXPECT_GE(k, -3);
    EXPECT_LE(k, 3);
  }
  // This seeds the generator shared by the process, not a or b; the same seed must hand out the
  // same first random_seed.
  Rng::seed_process(7);
  uint64_t s1 = Rng::random_seed();
  Rng::seed_process(7);
  EXPECT_EQ(s1, Rng::random_seed());
}
