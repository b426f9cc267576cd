// Shots and enemies reuse the memory of freed ones: one built there is new in every way that the rules and the
// handles see (new ids, its own liveness, a place at the end of the battle's children, stepping from the next
// frame on). Enemies of a kind share their record's copy only while the catalogue's record is unchanged.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/sim/projectile.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {

struct ShotPoolTest : ::testing::Test, UnitWorld {
  ShotPoolTest() { def("t_foe", plain(1e9, 0)); }
  Projectile* fire(Enemy* at, double flight = 0.1) {
    return b->fire_projectile("arrow", Vec3(0, 2, 0), at, 1.0, "physical", nullptr, flight);
  }
  // Steps until every shot in flight has landed and been freed.
  void land_all() {
    // The battle drops the handles of landed shots as its step begins.
    for (int i = 0; i < 120 && !b->shots.empty(); i++) tree.step();
    ASSERT_TRUE(b->shots.empty());
  }
};

}  // namespace

TEST_F(ShotPoolTest, AShotInReusedMemoryIsANewShot) {
  Enemy* foe = spawn("t_foe", 200);
  Projectile* a = fire(foe);
  a->splash = 2.0;
  a->pierce = 0.5;
  a->on_hit = [](Enemy*) {};
  Ref<Projectile> ra(a);
  const void* where = a;
  const EntityId uid_a = a->uid;
  const uint64_t node_a = a->id();
  land_all();
  EXPECT_FALSE(ra.valid());

  Projectile* c = fire(foe, 0.5);
  ASSERT_EQ((const void*)c, where) << "the landed shot's memory should be reused";
  // The old handle must not see the new shot living in the same memory.
  EXPECT_FALSE(ra.valid());
  EXPECT_FALSE(ra.same_as(Ref<Projectile>(c)));
  EXPECT_TRUE(Ref<Projectile>(c).valid());
  EXPECT_GT(c->uid, uid_a);
  EXPECT_GT(c->id(), node_a);
  // Nothing of the landed shot is left over.
  EXPECT_EQ(c->t, 0.0);
  EXPECT_EQ(c->splash, 0.0);
  EXPECT_EQ(c->pierce, 0.0);
  EXPECT_FALSE(c->on_hit);
  EXPECT_FALSE(c->is_queued_for_deletion());
  // It is the battle's last child and its last shot, and it steps from the next frame on.
  EXPECT_EQ(b->child(b->child_count() - 1), c);
  ASSERT_FALSE(b->shots.empty());
  EXPECT_EQ(b->shots.back().get(), c);
  tree.step();
  EXPECT_DOUBLE_EQ(c->t, SceneTree::STEP);
}

TEST_F(ShotPoolTest, IdsAreNeverReusedAndShotsStepInTheOrderTheyWereMade) {
  Enemy* foe = spawn("t_foe", 200);
  std::set<EntityId> uids;
  std::set<uint64_t> nodes;
  std::set<const void*> places;
  int reused = 0;
  for (int round = 0; round < 3; round++) {
    std::vector<Projectile*> made;
    // Longer flights for later shots: each lands after the one before it.
    for (int i = 0; i < 20; i++) made.push_back(fire(foe, 0.1 + 0.02 * i));
    for (Projectile* p : made) {
      EXPECT_TRUE(uids.insert(p->uid).second);
      EXPECT_TRUE(nodes.insert(p->id()).second);
      if (!places.insert(p).second) reused++;
    }
    // Tree order is the order they were made, whatever memory each took.
    std::vector<Projectile*> order;
    for (auto& ch : b->children())
      if (auto* p = dynamic_cast<Projectile*>(ch.get())) order.push_back(p);
    EXPECT_EQ(order, made);
    std::vector<Projectile*> listed;
    for (auto& r : b->shots) listed.push_back(r.get());
    EXPECT_EQ(listed, made);
    land_all();
  }
  EXPECT_GT(reused, 0);
}

TEST_F(ShotPoolTest, EnemiesInReusedMemoryAreNewAndReadTheRecordAsItWasAtTheirSpawn) {
  def("t_rec", plain(100, 0));
  Enemy* a = spawn("t_rec", 100);
  Ref<Enemy> ra(a);
  const void* where = a;
  const EntityId uid_a = a->uid;
  Enemy* same_kind = spawn("t_rec", 150);
  EXPECT_EQ(same_kind->rec, a->rec);
  a->die();
  for (int i = 0; i < 240 && ra.valid(); i++) tree.step();
  ASSERT_FALSE(ra.valid());

  // The record changes between spawns: the new enemy reads it, the one before keeps what it spawned with.
  def("t_rec", plain(300, 0));
  Enemy* c = spawn("t_rec", 100);
  ASSERT_EQ((const void*)c, where) << "the freed enemy's memory should be reused";
  EXPECT_FALSE(ra.valid());
  EXPECT_GT(c->uid, uid_a);
  EXPECT_DOUBLE_EQ(c->hp_max, 300.0);
  EXPECT_DOUBLE_EQ(jnum(same_kind->d(), "hp", 0.0), 100.0);
  EXPECT_NE(c->rec, same_kind->rec);
  EXPECT_FALSE(c->dead);
  EXPECT_EQ(b->enemies.back().get(), c);
}
