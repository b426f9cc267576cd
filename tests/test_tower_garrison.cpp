// Garrisons: posts around the rally point, rebuilding at full health on every purchase and upgrade, the
// sorcerer's golem, rally moves and the sale.
#include <algorithm>

#include "test_tower_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Looks a soldier up by address in the battle's own list, so one that has been dropped from the
// list counts as gone even while it is still allocated. The pointer is compared and not read
// through.
struct GarrisonTest : TowerWorld {
  bool in_battle(Soldier* s) const {
    return std::any_of(b->soldiers.begin(), b->soldiers.end(), [&](const Ref<Soldier>& r) { return r.get() == s; });
  }
};

// The tolerance absorbs float rounding and the four-decimal offsets written into the expected
// posts below.
void expect_near(const Vec3& a, const Vec3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

}  // namespace

TEST_F(GarrisonTest, PostsForOneTwoThree) {
  Tower* t = build("barracks_1", Vec3(0, 0, -2), Vec3(2, 0, 1));
  const Vec3 r(2, 0, 1);
  // With a count of one or none, the post is the rally point itself.
  expect_near(t->_slot(0, 1), r);
  expect_near(t->_slot(0, 0), r);
  expect_near(t->_slot(0, 2), r + Vec3(0, 0, 0.62f));
  expect_near(t->_slot(1, 2), r + Vec3(0, 0, -0.62f));
  expect_near(t->_slot(0, 3), r + Vec3(0, 0, 0.62f));
  // Three posts share a circle of radius 0.62 around the rally point, 120 degrees apart. Post 1 is
  // at x = -0.62 * sin(120) = -0.5369 and z = 0.62 * cos(120) = -0.31, and post 2 mirrors it in x.
  expect_near(t->_slot(1, 3), r + Vec3(-0.5369f, 0, -0.31f));
  expect_near(t->_slot(2, 3), r + Vec3(0.5369f, 0, -0.31f));
  ASSERT_EQ(t->soldiers.size(), 3u);
  for (int i = 0; i < 3; i++) {
    Soldier* s = t->soldiers[i].get();
    expect_near(s->slot, t->_slot(i, 3));
    // A new soldier starts 0.6 in front of the tower and not on its post, so slot and position are
    // checked apart.
    expect_near(s->position, t->position + Vec3(0, 0, 0.6f));
    EXPECT_EQ(s->tower.get(), t);
    EXPECT_EQ(s->kind, "barracks");
    EXPECT_EQ(s->sid, "militia");
    EXPECT_TRUE(in_battle(s));
  }
}

TEST_F(GarrisonTest, PurchaseAndUpgradeRebuildAtFullHealth) {
  Tower* t = build("paladin");
  b->gold = 100000;
  std::vector<Soldier*> old;
  for (auto& r : t->soldiers) {
    r->hp = 1;
    old.push_back(r.get());
  }
  // One dead soldier among the old three shows that a rebuild replaces it as well, without waiting
  // for its return.
  old[2]->dead = true;  // waiting to come back
  ASSERT_TRUE(b->buy_power(t, "shield"));
  ASSERT_EQ(t->soldiers.size(), 3u);
  for (int i = 0; i < 3; i++) {
    Soldier* s = t->soldiers[i].get();
    // Comparing addresses proves a real replacement only while the old soldiers are still
    // allocated, which is why this runs before tree.step().
    EXPECT_EQ(std::count(old.begin(), old.end(), s), 0);
    EXPECT_FALSE(s->dead);
    EXPECT_EQ(s->hp, s->hp_max);
    expect_near(s->position, t->position + Vec3(0, 0, 0.6f));
    EXPECT_TRUE(in_battle(s));
  }
  for (Soldier* s : old) EXPECT_FALSE(in_battle(s));
  tree.step();
  EXPECT_EQ(b->soldiers.size(), 3u);

  // An upgrade keeps the rally point and fields the new type's soldier.
  Tower* u = build("barracks_1", Vec3(4, 0, -2), Vec3(4, 0, 0));
  // The rally point is moved first, so a post at x = 5 after the upgrade can only come from the
  // kept rally and not from the spot's own x = 4.
  u->set_rally(Vec3(5, 0, 0));
  b->upgrade(u, "barracks_2");
  ASSERT_EQ(u->soldiers.size(), 3u);
  EXPECT_EQ(u->soldiers[0]->sid, "footmen");
  expect_near(u->soldiers[0]->slot, Vec3(5, 0, 0.62f));
}

TEST_F(GarrisonTest, SorcererGolemOnlyWithElemental) {
  Tower* t = build("sorcerer", Vec3(0, 0, -2), Vec3(1, 0, 0));
  EXPECT_TRUE(t->soldiers.empty());
  t->buy_power("elemental");
  ASSERT_EQ(t->soldiers.size(), 1u);
  Soldier* g = t->soldiers[0].get();
  EXPECT_EQ(g->kind, "golem");
  EXPECT_EQ(g->sid, "elemental");
  expect_near(g->slot, Vec3(1, 0, 0));
  // Buying a power unrelated to the golem still rebuilds the garrison, so the golem is a new
  // object afterwards.
  t->buy_power("polymorph");
  ASSERT_EQ(t->soldiers.size(), 1u);
  EXPECT_NE(t->soldiers[0].get(), g);
  EXPECT_FALSE(in_battle(g));
  // A mage without a golem power keeps no garrison.
  Tower* m = build("mage_3", Vec3(4, 0, -2));
  EXPECT_TRUE(m->soldiers.empty());
}

TEST_F(GarrisonTest, RallyMovesEveryPostAndSaleDissolves) {
  Tower* t = build("barracks_1", Vec3(0, 0, -2), Vec3(0, 0, 0));
  t->set_rally(Vec3(3, 0, 1));
  EXPECT_EQ(t->rally, Vec3(3, 0, 1));
  for (int i = 0; i < 3; i++) expect_near(t->soldiers[i]->slot, t->_slot(i, 3));
  expect_near(t->soldiers[0]->slot, Vec3(3, 0, 1.62f));

  std::vector<Soldier*> gs;
  for (auto& r : t->soldiers) gs.push_back(r.get());
  def("t_foe", plain(1000, 30));
  Enemy* e = spawn("t_foe", dist_at_x(3.0));
  // The fight is linked from both sides, so the sale has to clear the enemy's blocker as well as
  // remove the soldier.
  gs[0]->target = e;
  e->blocker = gs[0];
  b->sell(t);
  for (Soldier* s : gs) EXPECT_FALSE(in_battle(s));
  EXPECT_FALSE(e->blocker.valid());  // let go at once, not when the soldier is freed
  // The handle is taken before the step that frees the tower, because the raw pointer cannot be
  // used to ask whether it still exists.
  Ref<Tower> tr(t);
  tree.step();
  EXPECT_FALSE(tr.valid());
  EXPECT_TRUE(b->soldiers.empty());
}
