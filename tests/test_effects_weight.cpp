// Effects with weight: a falling rock's trail on the rock's own path, the heavy landing's flash and dust ring,
// fading ground marks; all stepped by the scene tree, and none of them costing a draw call of its own.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/effects_gl.h"
#include "engine/kit/look_gl.h"
#include "engine/render/fx_nodes.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/mesh_instance.h"
#include "test_window.h"

using namespace pw;

namespace {

// The rock's path: the straight line lifted by half a sine.
Vec3 on_path(Vec3 from, Vec3 to, float lift, float f) {
  Vec3 p = from + (to - from) * f;
  p.y += std::sin(f * glm::pi<float>()) * lift;
  return p;
}

template <class T>
std::vector<T*> children_of(Node* n) {
  std::vector<T*> out;
  for (const auto& c : n->children())
    if (auto* t = dynamic_cast<T*>(c.get()); t && !t->is_queued_for_deletion()) out.push_back(t);
  return out;
}

int alive(const ParticleCloud& c) {
  int n = 0;
  for (const auto& p : c.particles) n += p.age < p.life;
  return n;
}

}  // namespace

TEST(EffectsWeight, TrailFollowsTheRockAndLeavesFireBehind) {
  const Vec3 from(-3, 12, 4), to(2, 0, 1);
  const float secs = 0.55f, lift = 3.9f;
  SceneTree tree;
  EffectsKitGL fx;
  Node* parent = tree.root()->make_child<Node3D>("Battle");
  fx.fall_trail(parent, from, to, secs, lift);
  auto clouds = children_of<ParticleCloud>(parent);
  ASSERT_EQ(clouds.size(), 1u);
  ParticleCloud* trail = clouds[0];
  // The head's glow sits on the rock at every step; what it leaves lies on the stretch already flown.
  double t = 0.0;
  size_t seen = 1;
  while (t + 1e-9 < secs) {
    tree.step();
    t = std::min(tree.game_time(), (double)secs);
    float f = (float)(t / secs);
    EXPECT_LT(glm::distance(trail->particles[0].pos, on_path(from, to, lift, f)), 1e-3f) << t;
    for (size_t i = seen; i < trail->particles.size(); i++) {
      // A puff starts within its jitter of a point of the path between the start and the head.
      float best = 1e9f;
      for (int k = 0; k <= 200; k++) {
        float g = f * (float)k / 200.0f;
        best = std::min(best, glm::distance(trail->particles[i].pos, on_path(from, to, lift, g)));
      }
      EXPECT_LT(best, 0.45f) << "puff " << i << " at t " << t;
    }
    seen = trail->particles.size();
  }
  // About 90 fire puffs a second of flight, half as much smoke.
  int fire = 0;
  for (size_t i = 1; i < trail->particles.size(); i++) fire += trail->particles[i].glow > 0.5f;
  EXPECT_NEAR(fire, 90.0 * secs, 2.0);
  // Paused with the game, gone a little after the flight.
  Vec3 head = trail->particles[0].pos;
  EXPECT_LT(glm::distance(head, to), 1e-3f);
  tree.paused = true;
  for (int i = 0; i < 20; i++) tree.step();
  EXPECT_EQ(trail->particles[0].pos, head);
  tree.paused = false;
  for (int i = 0; i < 60 * 2; i++) tree.step();
  EXPECT_EQ(parent->child_count(), 0);
}

TEST(EffectsWeight, TrailPuffsDoNotDependOnTheFrameRate) {
  // A slow machine and a fast one leave the same trail: the puffs per second of flight do not follow the steps.
  int counts[2];
  const double dts[2] = {1.0 / 24.0, 1.0 / 144.0};
  for (int k = 0; k < 2; k++) {
    Node3D parent("Battle");
    EffectsKitGL fx;
    fx.fall_trail(&parent, Vec3(0, 10, 0), Vec3(0), 0.5f);
    auto* trail = children_of<ParticleCloud>(&parent).at(0);
    for (double t = 0; t < 0.5; t += dts[k]) trail->process(dts[k]);
    int fire = 0;
    for (size_t i = 1; i < trail->particles.size(); i++) fire += trail->particles[i].glow > 0.5f;
    counts[k] = fire;
  }
  EXPECT_NEAR(counts[0], counts[1], 2);
}

TEST(EffectsWeight, ImpactFlashesRollsDustOutwardAndMarksTheGround) {
  SceneTree tree;
  EffectsKitGL fx;
  Node* parent = tree.root()->make_child<Node3D>("Battle");
  const Vec3 at(2.0f, 0.3f, -1.0f);
  const float k = 1.8f;  // the blast's radius in world units
  fx.burst(parent, at, "impact", Color(1, 1, 1, -1), k);
  auto clouds = children_of<ParticleCloud>(parent);
  auto marks = children_of<BlobShadow>(parent);
  ASSERT_EQ(clouds.size(), 1u);
  ASSERT_EQ(marks.size(), 1u);
  const auto& ps = clouds[0]->particles;

  // A flash wider than the blast, fully additive and short.
  ASSERT_FALSE(ps.empty());
  EXPECT_EQ(ps[0].glow, 1.0f);
  EXPECT_GT(ps[0].size, 2.0f * k);
  EXPECT_LT(ps[0].life, 0.25f);

  // The dust ring: low puffs moving outwards along the ground, round (every eighth of the circle has some).
  int sectors[8] = {0};
  int dust = 0;
  for (const auto& p : ps) {
    if (p.shape != ParticleCloud::SOFT || p.glow > 0.0f) continue;
    Vec3 off = p.pos - at;
    Vec2 out(off.x, off.z), v(p.vel.x, p.vel.z);
    EXPECT_LT(std::abs(p.pos.y - at.y), 0.2f);
    EXPECT_GT(glm::dot(glm::normalize(out), glm::normalize(v)), 0.99f) << "dust moves outwards";
    EXPECT_GT(glm::length(v), 2.5f * k);
    EXPECT_GT(std::abs(v.x) + std::abs(v.y), 4.0f * std::abs(p.vel.y)) << "and mostly sideways";
    float a = std::atan2(out.y, out.x) + glm::pi<float>();
    sectors[std::min(7, (int)(a / (glm::two_pi<float>() / 8)))]++;
    dust++;
  }
  EXPECT_GE(dust, 20);
  for (int s = 0; s < 8; s++) EXPECT_GT(sectors[s], 0) << "sector " << s;
  // Thrown earth falls back.
  int chunks = 0;
  for (const auto& p : ps) chunks += p.shape == ParticleCloud::SQUARE && p.gravity > 0.0f;
  EXPECT_GE(chunks, 6);

  // The crater lies on the ground under the blast and fades steadily, then goes.
  BlobShadow* m = marks[0];
  EXPECT_FLOAT_EQ(m->position.y, 0.0f);
  EXPECT_FLOAT_EQ(m->position.x, at.x);
  EXPECT_FLOAT_EQ(m->position.z, at.z);
  EXPECT_NEAR(m->radius, 0.9f * k, 1e-5f);
  float last = m->opacity;
  EXPECT_GT(last, 0.3f);
  Ref<Node> ref(m);
  for (int i = 0; i < 60 * 2 && ref.get(); i++) {
    tree.step();
    if (!ref.get()) break;
    EXPECT_LE(m->opacity, last);
    last = m->opacity;
  }
  for (int i = 0; i < 60 * 2; i++) tree.step();
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_EQ(parent->child_count(), 0);
}

TEST(EffectsWeight, OddCallsAddNothing) {
  Node3D parent("Battle");
  EffectsKitGL fx;
  fx.fall_trail(nullptr, Vec3(0, 5, 0), Vec3(0), 0.5f);
  fx.fall_trail(&parent, Vec3(0, 5, 0), Vec3(0), 0.0f);
  fx.fall_trail(&parent, Vec3(0, 5, 0), Vec3(0), std::nanf(""));
  fx.mark(nullptr, Vec3(0), 1.0f, 1.0f);
  fx.mark(&parent, Vec3(0), 0.0f, 1.0f);
  fx.mark(&parent, Vec3(0), 1.0f, -1.0f);
  fx.mark(&parent, Vec3(0), std::nanf(""), 1.0f);
  EXPECT_EQ(parent.child_count(), 0);
  // The silent kit (no drawing) takes the same calls.
  EffectsKit quiet;
  quiet.fall_trail(&parent, Vec3(0, 5, 0), Vec3(0), 0.5f, 2.0f);
  quiet.mark(&parent, Vec3(0), 1.0f, 1.0f);
  quiet.burst(&parent, Vec3(0), "impact");
  EXPECT_EQ(parent.child_count(), 0);
}

TEST(EffectsWeight, WeightCostsNoDrawCall) {
  std::unique_ptr<WindowedApp> app(pwtest::open_hidden_window(640, 360));
  if (!app) GTEST_SKIP() << "no GL context here";
  SceneTree tree;
  Node* root = tree.root();
  LookKitGL look;
  look.setup_lighting(root, "day", json::object());
  auto* cam = root->make_child<Camera3D>("Cam");
  cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->size = 24.0f;
  cam->rotation = Vec3(glm::radians(-44.427f), 0, 0);
  cam->position = Vec3(0, 0, 0.6f) + 60.0f * Vec3(0, std::sin(glm::radians(44.427f)), std::cos(glm::radians(44.427f)));
  cam->make_current();
  auto* world = root->make_child<Node3D>("World");
  auto ground_mat = std::make_shared<StandardMaterial>();
  ground_mat->albedo_color = Color(0.45f, 0.62f, 0.3f, 1.0f);
  world->make_child<MeshInstance3D>("Ground", primitives::plane(glm::vec2(60, 40), Vec3(0), 0, 0, ground_mat));
  // A battle already has bursts and blob shadows in flight: the new effects join their batches.
  EffectsKitGL fx;
  fx.burst(world, Vec3(-6, 1, 0), "dust");
  world->make_child<BlobShadow>(0.6f)->position = Vec3(-6, 0, 2);
  for (int i = 0; i < 3; i++) tree.step();
  app->draw(tree);
  app->draw(tree);
  int calls = app->renderer.stats().draw_calls;
  for (int i = 0; i < 4; i++) {
    fx.fall_trail(world, Vec3(-3.0f + 3 * i, 12, 4), Vec3(3.0f * i - 3, 0, 0), 0.55f, 3.9f);
    fx.burst(world, Vec3(3.0f * i - 6, 0.3f, -3), "impact", Color(1, 1, 1, -1), 1.8f);
    fx.mark(world, Vec3(3.0f * i - 6, 0, 3), 1.2f, 1.0f);
  }
  for (int i = 0; i < 10; i++) tree.step();
  app->draw(tree);
  EXPECT_GT(app->renderer.stats().particles, 200);
  EXPECT_EQ(app->renderer.stats().draw_calls, calls);
}
