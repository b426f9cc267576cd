// Projectiles: arcs, homing, splash fall-off and ground-only shells, poison, single-target hits and fizzles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene/mesh_instance.h"
#include "game/sim/projectile.h"
#include "game/view/shot_look.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {
// The shot's model, as the view puts it.
MeshInstance3D* model_of(Projectile* p) { return dynamic_cast<MeshInstance3D*>(p->find_child("Model", false)); }
}  // namespace

namespace {

struct ProjectileTest : ::testing::Test, UnitWorld {
  ProjectileTest() { def("t_foe", plain(1000, 0)); }
  Projectile* shot(const std::string& kind, const Vec3& from, const Vec3& to, double flight) {
    auto* p = b->make_child<Projectile>();
    p->launch(b, kind, from, nullptr, to, flight);
    return p;
  }
  float explode_scale() const {
    for (auto it = fx->bursts.rbegin(); it != fx->bursts.rend(); ++it)
      if (it->kind == "explode") return it->scale;
    return -1;
  }
};

}  // namespace

TEST_F(ProjectileTest, ArcPeaksAtMidFlightAndBulletsFlyStraight) {
  Projectile* arrow = shot("arrow", Vec3(0.0f), Vec3(6, 0, 0), 1.0);
  Projectile* bullet = shot("bullet", Vec3(0.0f), Vec3(6, 0, 0), 1.0);
  Projectile* axe = shot("axe", Vec3(0.0f), Vec3(6, 0, 0), 1.0);
  float peak_bullet = 0;
  for (int i = 0; i < 30; i++) {
    tree.step();
    peak_bullet = std::max(peak_bullet, std::fabs(bullet->position.y));
  }
  EXPECT_NEAR(arrow->t, 0.5, 1e-9);
  EXPECT_NEAR(arrow->position.y, 1.152, 1e-4);
  EXPECT_NEAR(arrow->position.x, 3.0, 1e-4);
  EXPECT_EQ(peak_bullet, 0.0f);
  // The axe spins 20 radians a second about its sideways axis: at the top of its arc (flying level) after
  // 0.5 s, its up axis has turned 10 radians.
  Vec3 up = axe->quat * Vec3(0, 1, 0);
  EXPECT_NEAR(up.y, std::cos(10.0f), 0.05);
  // Shared meshes per kind; "frag" uses the shell's.
  view->present();
  EXPECT_EQ(ShotLook::mesh_for("arrow").first, model_of(arrow)->mesh);
  EXPECT_EQ(ShotLook::mesh_for("frag").first, ShotLook::mesh_for("shell").first);
  EXPECT_DOUBLE_EQ(shot("arrow", Vec3(0.0f), Vec3(1, 0, 0), 0.0)->flight, 0.08);
}

// Pointed shots lead with their point: seen along the flight, the front end of the mesh is narrower than its
// tail (a missile's nose, an arrow's head).
TEST_F(ProjectileTest, MissilesAndArrowsFlyPointFirst) {
  for (const char* kind : {"missile", "arrow"}) {
    SCOPED_TRACE(kind);
    Projectile* p = shot(kind, Vec3(0.0f), Vec3(6, 0, 2), 1.0);
    tree.step();
    Vec3 a = p->position;
    tree.step();
    Vec3 d = glm::normalize(p->position - a);
    std::vector<Vec3> pts;
    for (const Surface& sf : model_of(p)->mesh->surfaces)
      for (const Vec3& v : sf.positions) pts.push_back(p->quat * v);
    float front = -1e9f, back = 1e9f;
    for (const Vec3& w : pts) {
      front = std::max(front, glm::dot(w, d));
      back = std::min(back, glm::dot(w, d));
    }
    // The widest point within 2 cm of each end.
    auto width_at = [&](float end) {
      float r = 0;
      for (const Vec3& w : pts)
        if (std::fabs(glm::dot(w, d) - end) < 0.02f) r = std::max(r, glm::length(w - d * glm::dot(w, d)));
      return r;
    };
    float front_r = width_at(front), back_r = width_at(back);
    EXPECT_LT(front_r + 0.02f, back_r);
  }
}

TEST_F(ProjectileTest, SplashFallsOffToSixtyPercentAtTheRimAndShellsSpareFlyers) {
  Enemy* centre = spawn("t_foe", dist_at_x(0.0));
  Enemy* rim = spawn("t_foe", dist_at_x(2.0));
  Enemy* outside = spawn("t_foe", dist_at_x(2.1));
  Enemy* flyer = spawn("t_foe", dist_at_x(0.0));
  flyer->flying = true;
  b->fire_shell(Vec3(0, 3, 0), Vec3(0, 0.7f, 0), 0.5, 100, 2.0, nullptr);
  for (int i = 0; i < 31; i++) tree.step();
  EXPECT_NEAR(1000 - centre->hp, 100, 1e-6);
  EXPECT_NEAR(1000 - rim->hp, 60, 1e-4);
  EXPECT_DOUBLE_EQ(outside->hp, 1000);
  EXPECT_DOUBLE_EQ(flyer->hp, 1000);
  EXPECT_FLOAT_EQ(explode_scale(), 1.25f);

  // A homing shot given a splash hurts flyers too.
  Projectile* m = b->fire_projectile("missile", Vec3(0, 3, 0), flyer, 100, "explosion", nullptr, 0.3);
  m->splash = 1.0;
  for (int i = 0; i < 20; i++) tree.step();
  EXPECT_LT(flyer->hp, 1000);
}

TEST_F(ProjectileTest, BurstScaleIsClamped) {
  for (auto [splash, scale] : {std::pair{0.5, 0.6f}, {4.0, 1.8f}, {1.6, 1.0f}}) {
    auto* p = shot("shell", Vec3(0, 3, 0), Vec3(0.0f), 0.1);
    p->splash = splash;
    for (int i = 0; i < 7; i++) tree.step();
    EXPECT_FLOAT_EQ(explode_scale(), scale) << splash;
  }
}

TEST_F(ProjectileTest, PoisonReplacesTimeAndRateEvenThroughAShield) {
  const double dur = jnum(DB::get().towers["ranger"]["powers"]["poison"], "duration");
  ASSERT_GT(dur, 0);
  Enemy* e = spawn("t_foe", dist_at_x(1.0));
  auto arrow = [&](double poison) {
    Projectile* p = b->fire_projectile("arrow", Vec3(0, 2, 0), e, 10, "physical", nullptr, 0.2);
    p->poison = poison;
    for (int i = 0; i < 13; i++) tree.step();
  };
  arrow(5);
  EXPECT_DOUBLE_EQ(e->poison_t, dur);
  EXPECT_DOUBLE_EQ(e->poison_dps, 5);
  e->poison_t = 0.5;
  arrow(7);
  EXPECT_DOUBLE_EQ(e->poison_t, dur);
  EXPECT_DOUBLE_EQ(e->poison_dps, 7);
  e->poison_t = 0;
  e->give_shield(1);
  double hp = e->hp;
  arrow(3);
  EXPECT_DOUBLE_EQ(e->hp, hp);
  EXPECT_EQ(e->shield_hits, 0);
  EXPECT_DOUBLE_EQ(e->poison_dps, 3);
}

TEST_F(ProjectileTest, HomingHitsCallOnHitAndGoneTargetsFizzle) {
  def("t_weak", plain(5, 0));
  Enemy* e = spawn("t_weak", dist_at_x(1.0));
  Soldier* thrower = soldier("militia", Vec3(0, 0, 3));
  Ref<Soldier> src(thrower);
  int calls = 0;
  Projectile* p = b->fire_projectile("axe", Vec3(0, 1, 3), e, 50, "physical", thrower, 0.3);
  p->on_hit = [&](Enemy* hit) {
    calls++;
    EXPECT_EQ(hit, e);
    EXPECT_TRUE(hit->dead);  // called also when the hit killed it
  };
  Ref<Projectile> rp(p);
  // The target moves mid-flight: the shot follows its head.
  e->dist = dist_at_x(2.0);
  e->_place();
  for (int i = 0; i < 19; i++) tree.step();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(e->dead);
  EXPECT_FALSE(rp);

  // Target dead before arrival: no damage, no callback. Source freed: no crash.
  Enemy* e2 = spawn("t_foe", dist_at_x(-1.0));
  Projectile* q = b->fire_projectile("arrow", Vec3(0, 1, 3), e2, 50, "physical", thrower, 0.3);
  q->on_hit = [&](Enemy*) { calls++; };
  thrower->queue_free();
  tree.step();
  EXPECT_FALSE(src);
  e2->die();
  double hp = e2->hp;
  for (int i = 0; i < 20; i++) tree.step();
  EXPECT_EQ(calls, 1);
  EXPECT_DOUBLE_EQ(e2->hp, hp);
}
