// Effect services: enemy shots landing later, tower freezing, rays, polymorph, shells.
#include "engine/scene/mesh_instance.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "test_battle_support.h"

using namespace pw;
using pwtest::BattleFixture;

namespace {
// Runs battle effects on a live scene tree: shots landing late, towers freezing, rays fading,
// enemies turned into sheep, shells splashing. Each test starts a fixture level, calls an effect
// on the battle, then looks at the nodes and fields it left behind, stepping the tree where time
// matters. The template below supplies the looking: it gathers a node's direct children of one
// type and leaves out those already queued for deletion, so a spent effect counts as gone before
// it is freed.
template <class T>
std::vector<T*> kids(Node* b) {
  std::vector<T*> out;
  for (auto& c : b->children())
    if (auto* p = dynamic_cast<T*>(c.get()); p && !c->is_queued_for_deletion()) out.push_back(p);
  return out;
}
}  // namespace

TEST_F(BattleFixture, EnemyShotPicksItsPictureByHeightAndLandsWhereverTheSoldierWent) {
  start("empty", false);
  b->running = true;
  Soldier* s = b->make_child<Soldier>();
  s->setup(b, "barracks_1", "barracks_1", Vec3(0), "barracks");
  b->add_soldier(s);
  // No armor, so the physical damage comes off unreduced and the final sum stays simple.
  s->armor = 0.0;
  s->hp = s->hp_max = 1000.0;
  Enemy* e = b->spawn_enemy("goblin", 0, b->lane_of(0, 1), 100.0);
  struct C {
    double h;
    // The heights sit on either side of the cut: 1.6 throws a rock, while 1.5 still shoots an
    // arrow.
    const char* kind;
  } cases[] = {{1.6, "rock"}, {1.5, "arrow"}};
  for (auto c : cases) {
    e->height = c.h;
    b->fire_enemy_shot(e, s, 10.0, "physical");
    auto ps = kids<Projectile>(b);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(ps.back()->kind, c.kind) << c.h;
    // The flying picture carries no damage of its own; the 10 given to fire_enemy_shot reaches the
    // soldier separately.
    EXPECT_DOUBLE_EQ(ps.back()->dmg, 0.0);
  }
  s->position = Vec3(6, 0, 6);  // walks away
  e->queue_free();              // and the shooter is gone before the shots land
  // 29 steps of 1/60 s make 0.483 s and nothing has landed; two more make 0.517 s and both shots
  // have, so 1000 - 2 x 10 = 980.
  steps(29);
  EXPECT_DOUBLE_EQ(s->hp, 1000.0);
  steps(2);
  EXPECT_DOUBLE_EQ(s->hp, 980.0);
}

TEST_F(BattleFixture, FreezeTowersTakesTheFirstBuiltInReachAndSkipsBarracks) {
  start("locks", false);  // a prebuilt mage at map (512, 500)
  b->locked.clear();
  Tower* m0 = b->towers[0].get();
  Tower* bar = b->_build(b->holders[1].get(), "barracks_1", 0);
  Tower* m1 = b->_build(b->holders[2].get(), "mage_1", 0);
  Holder extra;
  extra.setup(json{{"id", 9}, {"x", 512}, {"y", 520}});
  Tower* m2 = b->_build(&extra, "mage_1", 0);
  // At most 2 towers for 3 seconds. m2 stands only 20 map pixels from m0, but m0 and m1 were built
  // earlier and use up the limit. The barracks was built between those two, so if it took a place
  // m1 would stay unfrozen.
  b->freeze_towers(m0->position, 100.0, 2, 3.0);
  EXPECT_DOUBLE_EQ(m0->frozen_t, 3.0);
  EXPECT_DOUBLE_EQ(m1->frozen_t, 3.0);
  EXPECT_DOUBLE_EQ(m2->frozen_t, 0.0);
  EXPECT_DOUBLE_EQ(bar->frozen_t, 0.0);
  // Out of reach: nothing.
  b->freeze_towers(Vec3(500, 0, 500), 1.0, 5, 9.0);
  EXPECT_DOUBLE_EQ(m2->frozen_t, 0.0);
  for (Tower* t : {m0, bar, m1, m2}) b->sell(t);
}

TEST_F(BattleFixture, RaySegmentsFadeAndGo) {
  start("empty", false);
  auto rays = [&] {
    int n = 0;
    for (auto* m : kids<MeshInstance3D>(view)) n += m->name() == "Ray";
    return n;
  };
  b->ray(Vec3(0, 1, 0), Vec3(4, 1, 0), Color(1, 0, 0, 1), true);
  view->present();
  // With the last argument true, the ray of length 4 is drawn as four pieces; without it, the next
  // call adds just one. No step runs in between, so the second count is 4 + 1.
  EXPECT_EQ(rays(), 4);
  b->ray(Vec3(0, 1, 0), Vec3(0, 5, 0), Color(1, 0, 0, 1));  // vertical: no crash, one segment
  view->present();
  EXPECT_EQ(rays(), 5);
  steps(20);
  EXPECT_EQ(rays(), 0);
}

TEST_F(BattleFixture, PolymorphKeepsAShareOfHealthCappedAtTheSheep) {
  start("empty", false);
  // The catalogue is shared by the whole process, so the sheep's own figure is kept here and put
  // back after the loop.
  json old = DB::get().enemies["sheep_ground"]["hp"];
  struct C {
    double sheep_max, want;
  } cases[] = {{100, 100}, {500, 150}};
  for (auto c : cases) {
    DB::get().enemies["sheep_ground"]["hp"] = c.sheep_max;
    Enemy* e = b->spawn_enemy("goblin", 0, b->lane_of(0, 2), 300.0);
    e->hp = 300.0;
    int kills = b->kills, gold = b->gold;
    // Half of 300 is 150. A sheep with 100 health caps that at 100; one with 500 leaves 150, and
    // hp_max is lowered to match.
    b->polymorph(e, 0.5);
    EXPECT_TRUE(e->dead);
    Enemy* s = b->enemies.back().get();
    EXPECT_EQ(s->id, "sheep_ground");
    EXPECT_EQ(s->lane, b->lane_of(0, 2));
    EXPECT_DOUBLE_EQ(s->dist, 300.0);
    EXPECT_DOUBLE_EQ(s->hp, c.want);
    EXPECT_DOUBLE_EQ(s->hp_max, c.want);
    // The goblin is marked dead, yet it must count neither as a kill nor as a bounty.
    EXPECT_EQ(b->kills, kills);
    EXPECT_EQ(b->gold, gold);
  }
  DB::get().enemies["sheep_ground"]["hp"] = old;
  Enemy* boss = b->spawn_enemy("boss_siege", 0, b->lane_of(0, 1), 10.0);
  size_t n = b->enemies.size();
  b->polymorph(boss, 0.5);
  EXPECT_FALSE(boss->dead);
  EXPECT_EQ(b->enemies.size(), n);
}

TEST_F(BattleFixture, ShellScalesByItsSizeAndSplashesGroundOnly) {
  start("empty", false);
  Projectile* p = b->fire_shell(Vec3(0, 2, 0), Vec3(3, 0, 0), 1.0, 50.0, 1.7, nullptr, 1.4);
  EXPECT_EQ(p->scale, Vec3(1.4f));
  EXPECT_DOUBLE_EQ(p->splash, 1.7);
  EXPECT_TRUE(p->ground_only);
  EXPECT_EQ(p->dtype, "explosion");
  Enemy* e = b->spawn_enemy("goblin", 0, b->lane_of(0, 1), 100.0);
  Projectile* a = b->fire_projectile("arrow", Vec3(0, 2, 0), e, 5.0, "physical", nullptr, 0.5);
  EXPECT_FALSE(a->ground_only);
  EXPECT_EQ(a->target.get(), e);
}
