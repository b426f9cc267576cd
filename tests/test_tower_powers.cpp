// Tower powers: the gate, chain lightning, thorn and teleport selection, sniper draws, cluster counts, the
// paladin's heal.
#include <algorithm>
#include <cmath>

#include "test_tower_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Registers a ground foe, a flyer and a boss, each with 1000 health and no speed, so damage reads
// as 1000 - hp and positions hold still. Tests set levels through give(), fix the catalogue
// numbers on the tower's own record and then tick the tower by hand. Where a roll matters, a
// second Rng with the same seed repeats the tower's draws in order.
struct PowerTest : TowerWorld {
  PowerTest() {
    def("t_foe", plain(1000, 0));
    json fly = plain(1000, 0);
    fly["flying"] = true;
    def("t_fly", fly);
    json boss = plain(1000, 0);
    boss["boss"] = true;
    def("t_boss", boss);
  }
  // Writes the level and a zero cooldown straight into the tower, skipping the purchase with its
  // price and garrison rebuild. Calling it again makes the power ready once more.
  static void give(Tower* t, const char* pid, int lvl) {
    t->powers[pid] = lvl;
    t->_pcd[pid] = 0.0;
  }
};

}  // namespace

TEST_F(PowerTest, TeslaChainLengthsAndDamageSeries) {
  Tower* t = build("tesla", Vec3(0, 0, -2));
  t->d["bounces"] = json{2, 3, 4, 5};
  t->d["dmg"] = json{{"min", 40}, {"max", 40}, {"factor", 0.5}};
  // 95 px is 95 / 32 = 2.97 world units, enough to reach a neighbour 2 away but not the next one
  // at 4. The chain must therefore run along the row.
  t->d["bounce_range"] = 95;
  for (bool eff : {false, true})
    for (int bolt = 0; bolt <= 4; bolt++) {
      ups(eff ? std::initializer_list<const char*>{"engineer_efficiency"} : std::initializer_list<const char*>{});
      // Eight in a row, 2 apart (within 95 px of each neighbour only).
      std::vector<Enemy*> line;
      for (int i = 0; i < 8; i++) line.push_back(at_x("t_foe", -6.0 + 2.0 * i));
      // The key is removed so that bolt 0 tests a tower that does not own the power at all.
      t->powers.erase("bolt");
      if (bolt > 0) t->powers["bolt"] = bolt;
      t->_tesla(line[0]);
      // The bolt level picks the entry in the bounce list, and the first strike comes on top:
      // level 0 gives 2 + 1 = 3 hits and level 3 gives 5 + 1 = 6. Level 4 lies past the list's end
      // and stays at 6.
      int want = 3 + std::min(bolt, 3);
      for (int i = 0; i < 8; i++) {
        double dealt = 1000 - line[i]->hp;
        // Each jump halves the damage, so the third hit deals 40 * 0.25 = 10. With the efficiency
        // upgrade each hit keeps the full 40.
        double expect = i >= want ? 0.0 : eff ? 40.0 : 40.0 * std::pow(0.5, i);
        EXPECT_NEAR(dealt, expect, 1e-9) << "efficiency " << eff << " bolt " << bolt << " hit " << i;
      }
      // The row is retired by hand before the next round; otherwise the old enemies would still be
      // there for the new chain to jump to.
      for (Enemy* e : line) {
        e->dead = true;
        e->queue_free();
      }
      b->enemies.clear();
      tree.step();
    }
}

TEST_F(PowerTest, ChainEndsWithoutFreshNeighbourAndOverchargeHitsGround) {
  Enemy* a = at_x("t_foe", 0.0);
  Enemy* c = at_x("t_foe", 1.0);
  Enemy* far = at_x("t_foe", 4.5);  // beyond the bounce range of both
  Enemy* f = at_x("t_fly", 0.5);
  Tower* t = build("tesla");
  t->d["dmg"] = json{{"min", 40}, {"max", 40}, {"factor", 0.5}};
  // Five bounces would allow six strikes, so the chain below ends for lack of a target and not
  // because its count ran out.
  t->d["bounces"] = json{5};
  t->_tesla(a);
  // a -> c -> f (list order, not nearest) and then nothing fresh: three strikes, none twice.
  EXPECT_DOUBLE_EQ(1000 - a->hp, 40);
  EXPECT_DOUBLE_EQ(1000 - c->hp, 20);
  EXPECT_DOUBLE_EQ(1000 - f->hp, 10);
  EXPECT_EQ(far->hp, 1000);

  for (Enemy* e : {a, c, f}) e->hp = 1000;
  give(t, "overcharge", 1);
  json& oc = t->d["powers"]["overcharge"];
  oc["radius"] = 100;
  // With no bounces the chain strikes only a, so whatever c loses comes from overcharge alone.
  t->d["bounces"] = json{0};
  t->rng.set_seed(3);
  Rng ref(3);
  // The chain draws its damage even though minimum and maximum are equal. The reference has to
  // spend the same draw or the overcharge rolls below would be one step off.
  ref.randf_range(40, 40);  // the chain's roll
  t->_tesla(a);
  double r = jnum(oc, "radius") / 32.0;
  // The order a, then c matters, since each enemy in range takes its own roll. The distance is
  // measured on the ground from the tower at z = -2, with 100 / 32 = 3.125 as the limit.
  for (Enemy* e : {a, c}) {
    double extra = glm::length(Vec2(e->position.x, e->position.z + 2)) <= r
                       ? ref.randf_range(jnum(oc, "dmg_min"), jnum(oc, "dmg_max")) + jnum(oc, "dmg_inc")
                       : 0.0;
    EXPECT_NEAR(1000 - e->hp, (e == a ? 40 : 0) + extra, 1e-9);
  }
  EXPECT_EQ(f->hp, 1000);  // flying: no overcharge
}

TEST_F(PowerTest, GateWaitsForTargetThenFullCooldown) {
  Tower* t = build("musketeer");
  give(t, "sniper", 1);
  t->d["powers"]["sniper"]["instakill_chance_inc"] = 0.0;
  double cd = jnum(t->d["powers"]["sniper"], "cooldown");
  ticks(t, 1200);  // 20 s without a target
  // The cooldown goes on falling below zero while nothing is in range, here to about -20.
  EXPECT_LT(t->_pcd["sniper"], -19.0);
  Enemy* e = at_x("t_boss", 0.0);
  e->hp = e->hp_max = 1e6;
  t->_cd = 100;  // keep the regular attack out of it
  t->tick(DT);
  EXPECT_LT(e->hp, 1e6);
  // Using the power sets the full cooldown; the 20 s spent waiting are not credited against it.
  EXPECT_DOUBLE_EQ(t->_pcd["sniper"], cd);
  double hp = e->hp;
  // Stops one tick short of the cooldown. With 10 s, for instance, 599 ticks must pass without a
  // shot and the 600th fires.
  ticks(t, (int)std::lround(cd * 60) - 1);
  EXPECT_EQ(e->hp, hp);
  t->tick(DT);
  EXPECT_LT(e->hp, hp);
}

TEST_F(PowerTest, SniperDrawsBossNeverInstakilled) {
  Tower* t = build("musketeer");
  t->_cd = 100;
  json& p = t->d["powers"]["sniper"];
  p["damage_factor_inc"] = 0.3;
  p["dmg_min"] = 60;
  p["dmg_max"] = 120;
  // Boss: no chance draw, only the roll.
  Enemy* boss = at_x("t_boss", 0.0);
  // A certain chance would kill the boss at once if it were applied to bosses.
  p["instakill_chance_inc"] = 1.0;
  give(t, "sniper", 2);
  t->rng.set_seed(11);
  Rng ref(11);
  t->tick(DT);
  // The factor at level 2 is 1 + 2 * 0.3 = 1.6.
  EXPECT_NEAR(1000 - boss->hp, ref.randf_range(60, 120) * 1.6, 1e-9);
  // Equal next draws prove that the tower took exactly one number; a hidden chance draw would have
  // shifted its sequence.
  EXPECT_EQ(t->rng.randf(), ref.randf());
  boss->queue_free();
  boss->dead = true;

  // Non-boss: the chance draw first, then the roll when it fails.
  Enemy* e = at_x("t_foe", 0.0);
  p["instakill_chance_inc"] = 0.0;
  give(t, "sniper", 2);
  t->rng.set_seed(12);
  ref.set_seed(12);
  t->tick(DT);
  // Throws away the chance draw, which comes before the damage roll for an ordinary enemy even
  // when the chance is zero.
  ref.randf();
  EXPECT_NEAR(1000 - e->hp, ref.randf_range(60, 120) * 1.6, 1e-9);
  // A sure chance kills outright.
  p["instakill_chance_inc"] = 0.5;
  give(t, "sniper", 2);
  t->tick(DT);
  EXPECT_TRUE(e->dead);
}

TEST_F(PowerTest, ThornSkipsFlyersBossesAndRooted) {
  Tower* t = build("ranger", Vec3(0, 0, -1));
  t->_cd = 100;
  json& p = t->d["powers"]["thorn"];
  // At level 3 this holds 2 * 3 = 6 enemies, the first six in spawn order. They are held for 4 s,
  // one second more than the three that the levels add.
  p["count_per_level"] = 2;
  p["secs_per_level"] = 1;
  p["radius"] = 200;
  Enemy* fl = at_x("t_fly", 0.0);
  Enemy* bs = at_x("t_boss", 0.1);
  Enemy* rooted = at_x("t_foe", 0.2);
  // Already held, so the power must pass over it: its 0.5 s is neither extended nor counted among
  // the six.
  rooted->root_t = 0.5;
  std::vector<Enemy*> ground;
  for (int i = 0; i < 8; i++) ground.push_back(at_x("t_foe", -2.0 + 0.5 * i));
  give(t, "thorn", 3);
  t->tick(DT);
  for (int i = 0; i < 8; i++) EXPECT_EQ(ground[i]->root_t, i < 6 ? 4.0 : 0.0) << i;
  EXPECT_EQ(fl->root_t, 0.0);
  EXPECT_EQ(bs->root_t, 0.0);
  EXPECT_EQ(rooted->root_t, 0.5);
  EXPECT_EQ(ground[0]->root_dps, jnum(p, "dmg_per_sec"));
  EXPECT_DOUBLE_EQ(t->_pcd["thorn"], jnum(p, "cooldown"));
  // No candidate: the cooldown does not start.
  for (Enemy* e : ground) e->root_t = 9;
  give(t, "thorn", 3);
  t->tick(DT);
  EXPECT_LE(t->_pcd["thorn"], 0.0);
}

TEST_F(PowerTest, TeleportMovesFirstEligibleNeverBehindStart) {
  // Every enemy close to the road's start, so a send-back of 5 nodes (40 px) ends at 0.
  auto near_start = [&](const char* id, double d) { return spawn(id, d); };
  Enemy* bs = near_start("t_boss", 11);
  Enemy* fl = near_start("t_fly", 19);
  std::vector<Enemy*> g;
  for (int i = 0; i < 5; i++) g.push_back(near_start("t_foe", 10 + i));
  Tower* t = build("arcane", DB::px_to_world(15, 384) + Vec3(0, 0, -2));
  t->_cd = 100;
  json& p = t->d["powers"]["teleport"];
  // The first level gives the base count and each further one adds the increment, so level 2 sends
  // back 3 + 1 = 4. Equal node limits below make the random distance a fixed 5.
  p["max_count_base"] = 3;
  p["max_count_inc"] = 1;
  p["back_nodes_min"] = 5;
  p["back_nodes_max"] = 5;
  give(t, "teleport", 2);
  t->tick(DT);
  // The first four stood at 10 to 13 px, less than the 40 px send-back, and stop at 0 instead of
  // going negative. The fifth exceeds the count and stays at 14.
  for (int i = 0; i < 5; i++) EXPECT_EQ(g[i]->dist, i < 4 ? 0.0 : 14.0) << i;
  EXPECT_EQ(bs->dist, 11);
  EXPECT_EQ(fl->dist, 19);
  EXPECT_DOUBLE_EQ(t->_pcd["teleport"], jnum(p, "cooldown"));
}

TEST_F(PowerTest, TeleportOnBossTargetDoesNothing) {
  // The boss is ahead, at 600 against 590, so it is the tower's target. The power then gives up
  // without trying the foe behind it, and its cooldown stays unspent.
  Enemy* bs = spawn("t_boss", 600);
  Enemy* e = spawn("t_foe", 590);
  Tower* t = build("arcane");
  t->_cd = 100;
  give(t, "teleport", 1);
  t->tick(DT);
  EXPECT_EQ(e->dist, 590);
  EXPECT_EQ(bs->dist, 600);
  EXPECT_LE(t->_pcd["teleport"], 0.0);
}

TEST_F(PowerTest, ClusterFragmentsPerLevelAimAheadDrawOrder) {
  def("t_walker", plain(1000, 40));
  Enemy* e = at_x("t_walker", 0.0);
  Tower* t = build("bertha");
  t->_cd = 100;
  json& p = t->d["powers"]["cluster"];
  p["fragment_count_base"] = 3;
  p["fragment_count_inc"] = 2;
  for (int lvl : {1, 2}) {
    give(t, "cluster", lvl);
    t->rng.set_seed(40 + lvl);
    Rng ref(40 + lvl);
    t->tick(DT);
    auto s = shots("shell");
    // Here the increment already counts at level 1: 3 + 2 * 1 = 5 fragments, then 3 + 2 * 2 = 7.
    ASSERT_EQ((int)s.size(), lvl == 1 ? 5 : 7);
    Vec3 c = e->predict(1.2);  // every fragment aims 1.2 s ahead, whatever its own flight
    for (size_t i = 0; i < s.size(); i++) {
      // Each fragment draws its x offset, its z offset and then its damage. The reference must
      // follow that order, fragment by fragment.
      float dx = (float)ref.randf_range(-1.6, 1.6), dz = (float)ref.randf_range(-1.6, 1.6);
      EXPECT_FLOAT_EQ(s[i]->to.x, c.x + dx);
      EXPECT_FLOAT_EQ(s[i]->to.z, c.z + dz);
      EXPECT_DOUBLE_EQ(s[i]->dmg, ref.randf_range(jnum(p, "dmg_min"), jnum(p, "dmg_max")));
      // Fragments land one after another, at 1.00 s, 1.08 s, 1.16 s and so on.
      EXPECT_NEAR(s[i]->flight, 1.0 + 0.08 * (double)i, 1e-12);
      EXPECT_FLOAT_EQ(s[i]->scale.x, 0.8f);
      // Removes this round's shells so that the next level's count starts from none.
      s[i]->queue_free();
    }
    tree.step();
  }
}

TEST_F(PowerTest, ShrapnelShellsAroundTargetDrawOrder) {
  Enemy* e = at_x("t_foe", 0.0);
  Tower* t = build("musketeer");
  t->_cd = 100;
  const json& p = t->d["powers"]["shrapnel"];
  give(t, "shrapnel", 2);
  t->rng.set_seed(8);
  Rng ref(8);
  t->tick(DT);
  auto s = shots("shell");
  ASSERT_EQ((int)s.size(), jint(p, "shells"));
  Vec3 c = e->global_position();
  for (size_t i = 0; i < s.size(); i++) {
    float dx = (float)ref.randf_range(-1.2, 1.2), dz = (float)ref.randf_range(-1.2, 1.2);
    EXPECT_FLOAT_EQ(s[i]->to.x, c.x + dx);
    EXPECT_FLOAT_EQ(s[i]->to.z, c.z + dz);
    // The level multiplies the finished roll, so level 2 doubles one draw rather than adding two.
    EXPECT_DOUBLE_EQ(s[i]->dmg, ref.randf_range(jnum(p, "dmg_min_inc"), jnum(p, "dmg_max_inc")) * 2);
    EXPECT_NEAR(s[i]->flight, 0.25 + 0.03 * (double)i, 1e-12);
    EXPECT_EQ(s[i]->from, t->_muzzle());
  }
}

TEST_F(PowerTest, MissileAndDisintegrateTakeStrongest) {
  Enemy* weak = at_x("t_foe", 0.0);
  Enemy* strong = at_x("t_foe", 0.5);
  // Both foes share one record and differ only in current health, so that is what decides the
  // strongest.
  strong->hp = 5000;
  Tower* t = build("bertha");
  t->_cd = 100;
  give(t, "missile", 2);
  t->tick(DT);
  auto m = shots("missile");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]->target.get(), strong);
  EXPECT_NEAR(m[0]->splash, jnum(t->d["powers"]["missile"], "radius") / 32.0, 1e-12);

  // Disintegrate and polymorph pass over a boss, however strong.
  Enemy* boss = at_x("t_boss", 0.2);
  boss->hp = 1e6;
  Tower* a = build("arcane", Vec3(0, 0, 2));
  a->_cd = 100;
  give(a, "disintegrate", 1);
  a->tick(DT);
  EXPECT_TRUE(strong->dead);
  EXPECT_FALSE(weak->dead);
  EXPECT_FALSE(boss->dead);

  Tower* s = build("sorcerer", Vec3(0, 0, -3));
  s->_cd = 100;
  give(s, "polymorph", 1);
  // The strong foe is already dead and the boss is exempt, which leaves the weak one as the only
  // choice.
  s->tick(DT);
  EXPECT_TRUE(weak->dead);  // replaced by a sheep
  EXPECT_FALSE(boss->dead);
  EXPECT_TRUE(std::any_of(b->enemies.begin(), b->enemies.end(),
                          [](const Ref<Enemy>& r) { return r && r->id == "sheep_ground"; }));
  EXPECT_DOUBLE_EQ(s->_pcd["polymorph"], jnum(s->d["powers"]["polymorph"], "cooldown_base"));
}

TEST_F(PowerTest, PaladinHealsFirstBelowThresholdOnly) {
  Tower* t = build("paladin");
  ASSERT_EQ(t->soldiers.size(), 3u);
  Soldier* s0 = t->soldiers[0].get();
  Soldier* s1 = t->soldiers[1].get();
  Soldier* s2 = t->soldiers[2].get();
  give(t, "healing", 2);
  ticks(t, 1);
  EXPECT_LE(t->_pcd["healing"], 0.0);  // all at full health: no use
  // Health is set to 60, 30 and 20 percent. The first is not hurt enough, the second is healed,
  // and the third stays as it is although it is worse off: the garrison's order decides, and one
  // use heals one soldier.
  s0->hp = s0->hp_max * 0.6;
  s1->hp = s1->hp_max * 0.3;
  s2->hp = s2->hp_max * 0.2;
  double s1_before = s1->hp;
  t->tick(DT);
  EXPECT_EQ(s0->hp, s0->hp_max * 0.6);
  // Level 2 restores 100 points, cut off at the soldier's maximum.
  EXPECT_DOUBLE_EQ(s1->hp, std::min(s1->hp_max, s1_before + 100.0));
  EXPECT_EQ(s2->hp, s2->hp_max * 0.2);
  EXPECT_DOUBLE_EQ(t->_pcd["healing"], jnum(t->d["powers"]["healing"], "cooldown"));
}
