// Towers: types and upgrades, range and price factors, refunds, freezing, the first-shot delay, targeting rules
// and the draw order of each family's attack.
#include <cmath>

#include "game/data/figures.h"
#include "test_tower_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Both foes stand still and have far more health than the attacks here take, so a test can fire at
// them without losing its target.
struct TowerTest : TowerWorld {
  TowerTest() {
    def("t_foe", plain(100000, 0));
    json fly = plain(100000, 0);
    fly["flying"] = true;
    def("t_fly", fly);
  }
};

}  // namespace

TEST_F(TowerTest, RangeFactorsByFamilyTakenWhenTypeIsSet) {
  up_param("archer_eagle_eye", "range_factor", 1.1);
  up_param("archer_far_shots", "range_factor", 1.2);
  up_param("mage_spell_reach", "range_factor", 1.3);
  up_param("engineer_range_finder", "range_factor", 1.4);
  // The upgrades must be owned before build, because the range is worked out when the type is set.
  // The two archer factors multiply to 1.32, and barracks_1 shows that no other family's factor
  // leaks in.
  ups({"archer_eagle_eye", "archer_far_shots", "mage_spell_reach", "engineer_range_finder"});
  struct Case {
    const char* tid;
    double factor;
  } cases[] = {{"archer_1", 1.1 * 1.2}, {"mage_1", 1.3}, {"artillery_1", 1.4}, {"barracks_1", 1.0}};
  for (auto& c : cases) {
    Tower* t = build(c.tid);
    EXPECT_NEAR(t->range_px, jnum(DB::get().towers[c.tid], "range") * c.factor, 1e-9) << c.tid;
  }
  // A type without a range gets none.
  DB::get().towers["t_norange"] = json{{"family", "archer"}, {"cooldown", 1.0}};
  EXPECT_EQ(build("t_norange")->range_px, 0.0);
}

TEST_F(TowerTest, UpgradeKeepsSpentPowersRallyAndOneArtilleryBase) {
  Tower* t = build("artillery_1", Vec3(0, 0, -2), Vec3(1, 0, 1));
  t->spent = 125;
  t->powers["x"] = 2;
  t->_pcd["x"] = 3.0;
  // An overdue attack clock is not carried over: the new type starts again at the 0.4 s first-shot
  // delay, while the powers and their own clocks stay.
  t->_cd = -1.0;
  Node3D* old_look = look(t);
  t->set_type("artillery_2");
  EXPECT_EQ(t->id, "artillery_2");
  EXPECT_EQ(t->spent, 125);
  EXPECT_EQ(t->powers["x"], 2);
  EXPECT_EQ(t->_pcd["x"], 3.0);
  EXPECT_EQ(t->rally, Vec3(1, 0, 1));
  EXPECT_DOUBLE_EQ(t->_cd, 0.4);
  // The model is raised 0.72 to stand on its base, and top includes that lift, since shells start
  // from this height.
  EXPECT_NEAR(t->top, 1.9 + 0.72, 1e-9);
  Node3D* l = look(t);
  EXPECT_NE(l, old_look);
  auto* model = dynamic_cast<Node3D*>(l->child(0));
  EXPECT_FLOAT_EQ(model->position.y, 0.72f);
  // Until this step the replaced look may still hang under the tower, so the child counts below
  // hold only after it.
  tree.step();  // the old look is freed at the end of the frame
  auto* base = dynamic_cast<Node3D*>(l->child(1));
  EXPECT_FLOAT_EQ(base->scale.x / base->scale.y, 1.25f);
  EXPECT_EQ(l->child_count(), 2);  // model and base
  EXPECT_EQ(t->child_count(), 1);  // the look alone, no crew on artillery
}

TEST_F(TowerTest, CrewCountsAndPlacement) {
  Tower* a = build("archer_3");
  ASSERT_EQ(a->crew.size(), 2u);
  const auto& tm = Figures::TOWERS.at("archer_3");
  // Two archers stand side by side, 0.275 to each side of the middle, on a platform at crew_frac
  // of the model's height.
  EXPECT_NEAR(a->crew[0]->position.x, -0.275, 1e-6);
  EXPECT_NEAR(a->crew[1]->position.x, 0.275, 1e-6);
  EXPECT_NEAR(a->crew[0]->position.y, tm.height * tm.crew_frac, 1e-5);
  EXPECT_NEAR(a->crew[0]->position.z, 0.12, 1e-6);
  Tower* m = build("mage_1", Vec3(4, 0, -2));
  ASSERT_EQ(m->crew.size(), 1u);
  EXPECT_EQ(m->crew[0]->position, Vec3(0, 0, 1.05f));
  EXPECT_TRUE(build("artillery_1", Vec3(-4, 0, -2))->crew.empty());
}

TEST_F(TowerTest, RefundAndPowerPrices) {
  up_param("archer_salvage", "refund_factor", 0.9);
  up_param("engineer_industrialization", "cost_factor", 0.9);
  Tower* ar = build("archer_1");
  Tower* mg = build("mage_1", Vec3(3, 0, -2));
  Tower* art = build("artillery_1", Vec3(-3, 0, -2));
  // All three get the same refund share, prices and spending, so any difference below comes from
  // the family's upgrades.
  for (Tower* t : {ar, mg, art}) {
    t->d["refund"] = 0.6;
    t->d["powers"]["p"] = json{{"price_base", 100}, {"price_inc", 50}, {"max", 3}};
    t->spent = 125;
  }
  // 125 * 0.6 = 75. The 0.9 set above has no effect yet, because the upgrade is not owned.
  EXPECT_EQ(ar->refund(), 75);
  ups({"archer_salvage", "engineer_industrialization"});
  // The owned factor replaces the tower's own 0.6 rather than multiplying it: 125 * 0.9 = 112.5,
  // where 0.54 would give 67.5.
  EXPECT_EQ(ar->refund(), 113);  // 112.5 away from zero
  EXPECT_EQ(mg->refund(), 75);
  // Price of the next level; the artillery factor applies to artillery only.
  int want_plain[] = {100, 150, 200}, want_art[] = {90, 135, 180};
  // The price is asked before each purchase, so level lvl costs 100 + 50 * lvl, times 0.9 for
  // artillery.
  for (int lvl = 0; lvl < 3; lvl++) {
    EXPECT_EQ(mg->power_price("p"), want_plain[lvl]);
    EXPECT_EQ(art->power_price("p"), want_art[lvl]);
    mg->buy_power("p");
    art->buy_power("p");
  }
  EXPECT_EQ(mg->powers["p"], 3);
  // Buying sets the power's clock to 1.0; three purchases do not add up.
  EXPECT_EQ(mg->_pcd["p"], 1.0);
}

TEST_F(TowerTest, FirstShotAfterDelayThenEveryCooldown) {
  Tower* t = build("archer_1");
  at_x("t_foe", 0.5);
  double cd = jnum(t->d, "cooldown");
  std::vector<int> shot_frames;
  // Long enough for the 24 frames of delay, one full cooldown and 5 frames to spare, so a late
  // second shot fails the count.
  for (int f = 1; f <= 24 + (int)std::lround(cd * 60) + 5; f++) {
    size_t before = shots().size();
    t->tick(DT);
    if (shots().size() > before) shot_frames.push_back(f);
  }
  ASSERT_EQ(shot_frames.size(), 2u);
  EXPECT_EQ(shot_frames[0], 24);  // the frame at 0.4 s
  EXPECT_EQ(shot_frames[1], 24 + (int)std::lround(cd * 60));
}

TEST_F(TowerTest, NoTargetKeepsTowerReadyAndArtilleryIgnoresFlyers) {
  Tower* art = build("artillery_1");
  Tower* tes = build("tesla", Vec3(0.5f, 0, -2));
  // One second without a target runs past the 0.4 s delay, so both towers are ready before the
  // flyer appears.
  ticks(art, 60);
  ticks(tes, 60);
  Enemy* f = at_x("t_fly", 0.0);
  art->tick(DT);
  EXPECT_TRUE(shots("shell").empty());
  double hp = f->hp;
  tes->tick(DT);  // fires in the very first frame with a target in range
  EXPECT_LT(f->hp, hp);
  // The shell leaves on the very next tick: having had no valid target cost the artillery none of
  // its readiness.
  at_x("t_foe", 0.2);
  art->tick(DT);
  EXPECT_EQ(shots("shell").size(), 1u);
}

TEST_F(TowerTest, ArcherVolleyDrawOrder) {
  up_param("archer_precision", "chance", 0.5);
  up_param("archer_piercing", "reduce_armor_factor", 0.25);
  Enemy* e = at_x("t_foe", 0.0);
  for (bool owned : {false, true}) {
    // A bare braced list cannot be an operand of the conditional operator, so both branches spell
    // out the type.
    ups(owned ? std::initializer_list<const char*>{"archer_precision", "archer_piercing"}
              : std::initializer_list<const char*>{});
    Tower* t = build("archer_3");
    t->d["dmg"] = json{{"min", 10}, {"max", 20}};
    // Seeded after build, so nothing drawn while building can shift the sequence; ref then repeats
    // the tower's draws one for one.
    t->rng.set_seed(99);
    Rng ref(99);
    t->_cd = 0;
    t->tick(DT);
    auto s = shots("arrow");
    ASSERT_EQ(s.size(), 2u);
    for (int i = 0; i < 2; i++) {
      // The volley's damage is shared by its two arrows, so each carries 5 to 10 before doubling.
      double dmg = ref.randf_range(10, 20) / 2;
      // The chance is drawn even without the upgrade, where 0.0 can't succeed, so owning it does
      // not shift later draws. The order is damage, chance, damage, chance.
      if (ref.randf() < (owned ? 0.5 : 0.0)) dmg *= 2;
      EXPECT_DOUBLE_EQ(s[i]->dmg, dmg);
      EXPECT_EQ(s[i]->from, t->crew[i]->global_position() + Vec3(0, 0.7f, 0));
      EXPECT_DOUBLE_EQ(s[i]->flight, 0.45);
      EXPECT_DOUBLE_EQ(s[i]->pierce, owned ? 0.25 : 0.0);
      EXPECT_EQ(s[i]->target.get(), e);
      s[i]->queue_free();
    }
    // Equal next values show that the tower made exactly the four draws repeated above.
    EXPECT_EQ(t->rng.randf(), ref.randf());  // no further draws
    // Frees the queued arrows, so the next round finds its own two and no others.
    tree.step();
    t->remove();
  }
}

TEST_F(TowerTest, MusketeerOneBulletAndRangerPoison) {
  at_x("t_foe", 0.0);
  Tower* m = build("musketeer");
  m->d["dmg"] = json{{"min", 10}, {"max", 20}};
  m->rng.set_seed(5);
  Rng ref(5);
  m->_cd = 0;
  m->tick(DT);
  auto s = shots("bullet");
  ASSERT_EQ(s.size(), 1u);
  // One bullet carries the whole draw of 10 to 20, not half of it as an archer's arrow does.
  EXPECT_DOUBLE_EQ(s[0]->dmg, ref.randf_range(10, 20));
  EXPECT_DOUBLE_EQ(s[0]->flight, 0.12);
  EXPECT_EQ(s[0]->from, m->crew[0]->global_position() + Vec3(0, 0.7f, 0));
  s[0]->queue_free();
  tree.step();

  Tower* r = build("ranger", Vec3(1, 0, -2));
  r->_cd = 0;
  r->tick(DT);
  for (Projectile* p : shots("arrow")) EXPECT_EQ(p->poison, 0.0);
  tree.step();
  // The unpoisoned volley must be gone before the second one, or the count of two and the poison
  // check would take in old arrows.
  for (Projectile* p : shots()) p->queue_free();
  tree.step();
  r->powers["poison"] = 2;
  r->_cd = 0;
  r->tick(DT);
  auto a = shots("arrow");
  ASSERT_EQ(a.size(), 2u);
  for (Projectile* p : a) EXPECT_DOUBLE_EQ(p->poison, 2 * jnum(r->d["powers"]["poison"], "dps_per_level"));
}

TEST_F(TowerTest, MageHitEffectsAndDamageFactor) {
  up_param("mage_empowered_magic", "damage_factor", 1.5);
  ups({"mage_arcane_shatter", "mage_slow_curse", "mage_empowered_magic"});
  Enemy* e = at_x("t_foe", 0.0);
  Tower* arc = build("arcane");
  // Equal min and max fix the damage whatever is drawn: 40 * 1.5 = 60, taken within the tick
  // itself.
  arc->d["dmg"] = json{{"min", 40}, {"max", 40}};
  arc->_cd = 0;
  double hp = e->hp;
  arc->tick(DT);
  EXPECT_NEAR(hp - e->hp, 60.0, 1e-9);
  EXPECT_NEAR(e->armor_shred, 0.03, 1e-12);
  EXPECT_EQ(e->slow_t, 0.5);
  EXPECT_EQ(e->slow_f, 0.5);
  // One more shred of 0.03 would reach 0.52, so this shows the cap at 0.5.
  e->armor_shred = 0.49;
  Tower::_mage_mods(e);
  EXPECT_DOUBLE_EQ(e->armor_shred, 0.5);

  // A bolt that kills applies nothing; one that does not kill shreds.
  def("t_weak", plain(10, 0));
  Enemy* w = at_x("t_weak", 0.3);
  Tower* m = build("mage_1", Vec3(0.3f, 0, -2));
  m->d["dmg"] = json{{"min", 50}, {"max", 50}};
  m->_cd = 0;
  m->tick(DT);
  auto bolts = shots("bolt");
  ASSERT_EQ(bolts.size(), 1u);
  EXPECT_EQ(bolts[0]->target.get(), w);
  EXPECT_DOUBLE_EQ(bolts[0]->dmg, 75.0);
  // Gives the bolt time to land; its 75 damage kills a foe of 10 health, which must then show
  // neither shred nor slow.
  run(0.5);
  EXPECT_TRUE(w->dead);
  EXPECT_EQ(w->armor_shred, 0.0);
  EXPECT_EQ(w->slow_t, 0.0);
}

TEST_F(TowerTest, ArtilleryShellAimedAtPrediction) {
  def("t_walker", plain(100000, 40));
  Enemy* e = at_x("t_walker", 0.0);
  Tower* t = build("bertha");
  t->_cd = 0;
  t->tick(DT);
  auto s = shots("shell");
  ASSERT_EQ(s.size(), 1u);
  double flight = jnum(t->d["dmg"], "flight");
  // Nothing but the tower has ticked since the shot, so the walker is where it was and predict
  // gives the point the tower aimed at.
  Vec3 want = e->predict(flight);
  EXPECT_NEAR(s[0]->to.x, want.x, 1e-5);
  EXPECT_NEAR(s[0]->to.z, want.z, 1e-5);
  EXPECT_DOUBLE_EQ(s[0]->flight, flight);
  EXPECT_FLOAT_EQ(s[0]->scale.x, 1.4f);
  // The radius in the data is in pixels, 32 to one world unit.
  EXPECT_NEAR(s[0]->splash, jnum(t->d["dmg"], "radius") / 32.0, 1e-12);
  EXPECT_EQ(s[0]->from, t->global_position() + Vec3(0, (float)t->top, 0));
}

TEST_F(TowerTest, FreezeTakesLongestAndStopsEveryCooldown) {
  Tower* t = build("musketeer");
  t->powers["sniper"] = 1;
  t->_pcd["sniper"] = 4.0;
  // Both clocks would visibly move in the two seconds below, and with a foe in range the tower
  // would fire, if freezing did not stop them.
  t->_cd = 0.3;
  t->freeze(5);
  t->freeze(3);
  EXPECT_EQ(t->frozen_t, 5);
  ASSERT_NE(ice(t), nullptr);
  EXPECT_TRUE(ice(t)->visible);
  at_x("t_foe", 0.0);
  // 120 ticks are 2 s, so 3 of the 5 frozen seconds are left.
  ticks(t, 120);
  EXPECT_EQ(t->_cd, 0.3);
  EXPECT_EQ(t->_pcd["sniper"], 4.0);
  EXPECT_TRUE(shots().empty());
  EXPECT_NEAR(t->frozen_t, 3.0, 1e-9);
  t->freeze(5);  // longer than what is left
  EXPECT_EQ(t->frozen_t, 5);
  Node3D* cube = ice(t);
  // 300 ticks use up the full 5 s. The ice is hidden rather than freed, which lets the next freeze
  // show the same node.
  ticks(t, 300);
  EXPECT_FALSE(ice(t)->visible);
  EXPECT_EQ(t->_cd, 0.3);
  t->tick(DT);  // thawed: the clocks run again
  EXPECT_LT(t->_cd, 0.3);
  t->freeze(1);
  EXPECT_EQ(ice(t), cube);  // one ice for the tower's life
  EXPECT_TRUE(cube->visible);
}
