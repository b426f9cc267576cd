// Soldiers: stats with upgrades and powers, target choice, leash and rally moves, blows with dodge and splash,
// barbed armour, regeneration, death and revival.
#include <gtest/gtest.h>

#include "game/sim/tower.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {

struct SoldierTest : ::testing::Test, UnitWorld {
  SoldierTest() {
    DB::get().soldiers["t_guard"] =
        json{{"hp", 100},   {"armor", 0.0}, {"dmg_min", 10}, {"dmg_max", 10}, {"cooldown", 1.0},
             {"range", 60}, {"speed", 60},  {"regen", 5},    {"respawn", 10}};
    def("t_foe", plain(1000, 0));
  }
  static double up(const char* id, const char* key) {
    for (auto& c : DB::get().meta["classes"])
      for (auto& it : c["items"])
        if (it["id"] == id) return it["params"][key].get<double>();
    return 0;
  }
  Tower* tower_at(const Vec3& p) {
    auto* t = b->make_child<Tower>();
    t->position = p;
    return t;
  }
  // A soldier with the given tower and power levels, stats recomputed.
  Soldier* with_tower(const std::string& sid, std::map<std::string, int> powers, const std::string& kind = "barracks") {
    Tower* t = tower_at(Vec3(0, 0, 5));
    t->powers = std::move(powers);
    auto* s = b->make_child<Soldier>();
    s->tower = t;
    s->setup(b, sid, sid, Vec3(0.0f), kind);
    b->soldiers.push_back(Ref<Soldier>(s));
    return s;
  }
};

}  // namespace

TEST_F(SoldierTest, EngageRadiusAndBarracksUpgrades) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  EXPECT_DOUBLE_EQ(s->engage, 110);
  EXPECT_DOUBLE_EQ(s->speed, 78);
  Meta::get().m()["ups"] = json{"barrack_improved_deployment", "barrack_survival"};
  progress_changed();
  Soldier* b2 = soldier("t_guard", Vec3(0.0f));
  EXPECT_DOUBLE_EQ(b2->engage, 110 * up("barrack_improved_deployment", "rally_range_factor"));
  EXPECT_DOUBLE_EQ(b2->respawn, 10 * up("barrack_improved_deployment", "cooldown_factor"));
  EXPECT_DOUBLE_EQ(b2->hp_max, 100 * up("barrack_survival", "health_factor"));
  // Allies and reinforcements take no barracks upgrades.
  Soldier* ally = soldier("t_guard", Vec3(0.0f), "ally");
  EXPECT_DOUBLE_EQ(ally->engage, 110);
  EXPECT_DOUBLE_EQ(ally->hp_max, 100);
}

TEST_F(SoldierTest, TowerPowersShapeStats) {
  const json& pal = DB::get().soldiers["paladin"];
  Soldier* p0 = with_tower("paladin", {});
  Soldier* p3 = with_tower("paladin", {{"shield", 3}});
  EXPECT_NEAR(p3->armor - p0->armor, jnum(pal, "armor_inc", 0.15), 1e-9);  // once, whatever the level
  Soldier* bar = with_tower("barbarian", {{"dual", 2}});
  EXPECT_DOUBLE_EQ(bar->dmg_min, jnum(DB::get().soldiers["barbarian"], "dmg_min") + 20);
  const json& el = DB::get().soldiers["elemental"];
  Soldier* g1 = with_tower("elemental", {}, "golem");  // an absent level counts as 1
  Soldier* g3 = with_tower("elemental", {{"elemental", 3}}, "golem");
  EXPECT_DOUBLE_EQ(g3->hp_max - g1->hp_max, 2 * jnum(el, "hp_inc"));
  EXPECT_DOUBLE_EQ(g3->dmg_max - g1->dmg_max, 2 * jnum(el, "dmg_inc"));
  DB::get().soldiers["paladin"]["armor"] = 0.9;
  Soldier* capped = with_tower("paladin", {{"shield", 1}});
  EXPECT_DOUBLE_EQ(capped->armor, 0.95);
}

TEST_F(SoldierTest, PrefersAFreeEnemyOverANearerBlockedOne) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  Soldier* other = soldier("t_guard", Vec3(0, 0, 3));
  Enemy* blocked = spawn("t_foe", dist_at_x(1.0));
  Enemy* free_one = spawn("t_foe", dist_at_x(-2.0));
  Enemy* flyer = spawn("t_foe", dist_at_x(0.2));
  flyer->flying = true;
  blocked->blocker = other;
  s->_find_target();
  EXPECT_EQ(s->target.get(), free_one);
  EXPECT_EQ(free_one->blocker.get(), s);
  // With none free it doubles up without taking over the blocker.
  Soldier* third = soldier("t_guard", Vec3(0.0f));
  third->_find_target();
  EXPECT_EQ(third->target.get(), blocked);
  EXPECT_EQ(blocked->blocker.get(), other);
}

TEST_F(SoldierTest, LeashAndRallyMovesRelease) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  s->tick(1.0 / 60);
  ASSERT_EQ(s->target.get(), e);
  const double eng = 110.0 / 32.0;
  // Rally: kept within 1.6 x engage of the new slot, let go beyond.
  s->set_slot(Vec3((float)(0.5 - 1.6 * eng + 0.05), 0, 0));
  EXPECT_EQ(s->target.get(), e);
  s->set_slot(Vec3((float)(0.5 - 1.6 * eng - 0.05), 0, 0));
  EXPECT_FALSE(s->target);
  EXPECT_FALSE(e->blocker);
  // Leash: a fought enemy carried beyond 1.8 x engage of the slot is released.
  s->set_slot(Vec3(0.0f));
  s->set_global_position(Vec3(0.0f));
  s->tick(1.0 / 60);
  ASSERT_EQ(s->target.get(), e);
  e->dist = dist_at_x(1.8 * eng + 0.05);
  e->_place();
  s->tick(1.0 / 60);
  EXPECT_FALSE(s->target);
  EXPECT_FALSE(e->blocker);
}

TEST_F(SoldierTest, WalksToTheStandPointThenStrikesOnItsCooldown) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  Enemy* e = spawn("t_foe", dist_at_x(3.0));  // beyond 0.9 x reach (54 map pixels)
  s->tick(1.0 / 60);
  EXPECT_GT(s->global_position().x, 0.0f);  // walked a step, no blow yet
  EXPECT_LT(s->global_position().x, 0.1f);
  EXPECT_DOUBLE_EQ(e->hp, 1000);
  run(2.0, s);
  EXPECT_LT(e->hp, 1000);
  // It stops as soon as the enemy is within 0.9 x reach.
  EXPECT_NEAR(glm::distance(s->global_position(), e->global_position()), 0.9 * 60 / 32, 0.06);
  // One blow per cooldown.
  double hp = e->hp;
  s->_cd = 0.0;
  run(2.5, s);
  EXPECT_DOUBLE_EQ(hp - e->hp, 30);
}

TEST_F(SoldierTest, DodgeStopsBlowSplashAndPowersButSplashHitsOthers) {
  DB::get().soldiers["t_splash"] = DB::get().soldiers["t_guard"];
  DB::get().soldiers["t_splash"]["aoe"] = 64;
  json rec = plain(1000, 0);
  rec["dodge_melee"] = 1.0;
  def("t_dodger", rec);
  Soldier* s = soldier("t_splash", Vec3(0.0f));
  Enemy* dodger = spawn("t_dodger", dist_at_x(0.3));
  Enemy* side = spawn("t_foe", dist_at_x(1.0));
  s->target = dodger;
  for (int i = 0; i < 10; i++) s->_strike();
  EXPECT_DOUBLE_EQ(dodger->hp, 1000);
  EXPECT_DOUBLE_EQ(side->hp, 1000);
  int dust = 0;
  view->present();
  for (auto& bu : fx->bursts) dust += bu.kind == "dust";
  EXPECT_EQ(dust, 10);

  Enemy* main_t = spawn("t_foe", dist_at_x(0.3));
  Enemy* flyer = spawn("t_foe", dist_at_x(0.8));
  flyer->flying = true;
  s->target = main_t;
  s->_strike();
  EXPECT_DOUBLE_EQ(main_t->hp, 990);
  EXPECT_DOUBLE_EQ(side->hp, 995);  // half the rolled damage
  EXPECT_DOUBLE_EQ(flyer->hp, 1000);
  EXPECT_DOUBLE_EQ(dodger->hp, 995);  // dodging is for blows aimed at it, not another's splash
}

TEST_F(SoldierTest, ArmourCapAndBarbedArmourOnBarracksOnly) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  struct Case {
    double armor;
    const char* type;
    double taken;
  };
  for (const Case& c : {Case{0.99, "physical", 5}, Case{0.99, "explosion", 5}, Case{0.99, "magic", 100},
                        Case{0.99, "true", 100}, Case{-0.5, "physical", 100}}) {
    s->hp = 1000;
    s->armor = c.armor;
    EXPECT_NEAR(s->take_hit(100, c.type), c.taken, 1e-9) << c.type << " " << c.armor;
  }

  Meta::get().m()["ups"] = json{"barrack_barbed_armor"};

  progress_changed();
  const double f = up("barrack_barbed_armor", "spiked_armor_factor");
  ASSERT_GT(f, 0);
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  e->give_shield(1);
  s->hp = 1000;
  s->armor = 0.5;
  EXPECT_DOUBLE_EQ(s->take_hit(100, "physical", e), 50);
  EXPECT_NEAR(e->hp, 1000 - 50 * f, 1e-9);  // without effects: passes the shield
  EXPECT_EQ(e->shield_hits, 1);
  s->take_hit(100, "physical", nullptr);  // no source, nothing to answer
  EXPECT_NEAR(e->hp, 1000 - 50 * f, 1e-9);

  Soldier* g = soldier("t_guard", Vec3(0.0f), "golem");
  g->armor = 0.5;
  g->take_hit(100, "physical", e);
  EXPECT_NEAR(e->hp, 1000 - 50 * f, 1e-9);
}

TEST_F(SoldierTest, RegeneratesOnlyAfterASecondIdleAndAHitRestartsIt) {
  Soldier* s = soldier("t_guard", Vec3(0.0f));
  s->hp = 50;
  run(0.9, s);
  EXPECT_DOUBLE_EQ(s->hp, 50);
  run(1.1, s);
  EXPECT_NEAR(s->hp, 50 + 5 * 1.0, 0.2);
  s->take_hit(1, "true");
  double hp = s->hp;
  run(0.9, s);
  EXPECT_DOUBLE_EQ(s->hp, hp);
}

TEST_F(SoldierTest, DeadBarracksSoldierRevivesAfterRespawnAtItsTower) {
  Soldier* s = with_tower("t_guard", {});
  Tower* t = s->tower.get();
  s->take_hit(1e6, "true");
  EXPECT_TRUE(s->dead);
  EXPECT_EQ(b->soldiers.size(), 1u);  // stays registered while dead
  run(1.0, s);
  EXPECT_FALSE(s->visible);
  run(8.9, s);
  EXPECT_TRUE(s->dead);
  int frames = 0;
  while (s->dead && frames < 30) {
    s->tick(1.0 / 60);
    tree.step();
    frames++;
  }
  EXPECT_FALSE(s->dead);
  EXPECT_LE(frames, 8);  // 9.9 s gone already, the tenth second ends here
  EXPECT_TRUE(s->visible);
  EXPECT_DOUBLE_EQ(s->hp, s->hp_max);
  EXPECT_NEAR(glm::distance(s->global_position(), t->global_position() + Vec3(0, 0, 0.8f)), 0.0f, 1e-4f);

  // Without its tower it revives at its slot.
  t->queue_free();
  tree.step();
  s->take_hit(1e6, "true");
  frames = 0;
  while (s->dead && frames < 1000) {
    s->tick(1.0 / 60);
    tree.step();
    frames++;
  }
  EXPECT_NEAR(frames, 600, 1);
  EXPECT_NEAR(glm::distance(s->global_position(), s->slot), 0.0f, 1e-4f);
}

TEST_F(SoldierTest, ReinforcementsDieForGoodAndExpire) {
  Soldier* r = soldier("t_guard", Vec3(0.0f), "re");
  Ref<Soldier> rr(r);
  r->take_hit(1e6, "true");
  EXPECT_TRUE(b->soldiers.empty());
  run(1.1, rr);
  EXPECT_FALSE(rr);

  Soldier* t = soldier("t_guard", Vec3(0.0f), "re");
  Ref<Soldier> rt(t);
  t->life_t = 0.5;
  run(0.55, rt);
  ASSERT_TRUE(rt);
  EXPECT_TRUE(t->dead);
  EXPECT_TRUE(b->soldiers.empty());
  run(0.7, rt);
  EXPECT_FALSE(rt);
}

TEST_F(SoldierTest, HolyStrikeTwisterAndThrowingPowers) {
  json& pw_ = DB::get().towers;
  json& hs = pw_["paladin"]["powers"]["holystrike"];
  hs["chance"] = 1.0;
  hs["radius"] = 64;
  hs["dmg_min_inc"] = hs["dmg_max_inc"] = 10;
  Soldier* pal = with_tower("paladin", {{"holystrike", 2}});
  pal->dmg_min = pal->dmg_max = 0;
  Enemy* t = spawn("t_foe", dist_at_x(0.5));
  Enemy* fly = spawn("t_foe", dist_at_x(1.5));
  fly->flying = true;
  Enemy* out = spawn("t_foe", dist_at_x(3.0));
  pal->target = t;
  pal->_strike();
  EXPECT_DOUBLE_EQ(t->hp, 980);  // 10 x level 2, the target included
  EXPECT_DOUBLE_EQ(fly->hp, 980);
  EXPECT_DOUBLE_EQ(out->hp, 1000);

  json& tw = pw_["barbarian"]["powers"]["twister"];
  tw["chance"] = 0.0;
  tw["chance_inc"] = 1.0;  // level 2: 0 + 1.0 x 1
  tw["radius"] = 44;       // + 20: 2 world units around the soldier
  tw["dmg_min"] = tw["dmg_max"] = 10;
  tw["dmg_inc"] = 5;
  Soldier* bar = with_tower("barbarian", {{"twister", 2}});
  bar->set_global_position(Vec3(0.0f));
  bar->dmg_min = bar->dmg_max = 0;
  bar->target = t;
  bar->_strike();
  EXPECT_DOUBLE_EQ(t->hp, 965);
  EXPECT_DOUBLE_EQ(fly->hp, 980);  // ground only
  EXPECT_DOUBLE_EQ(out->hp, 1000);
  Soldier* lvl1 = with_tower("barbarian", {{"twister", 1}});  // chance 0 at level 1
  lvl1->dmg_min = lvl1->dmg_max = 0;
  lvl1->target = t;
  lvl1->_strike();
  EXPECT_DOUBLE_EQ(t->hp, 965);

  // Throwing at home: the enemy nearest its lane's end within range, flyers included.
  Soldier* thrower = with_tower("barbarian", {{"throwing", 1}});
  thrower->set_global_position(thrower->slot);
  size_t kids = b->child_count();
  thrower->_go_home(1.0 / 60);
  EXPECT_EQ((size_t)b->child_count(), kids + 1);
  EXPECT_DOUBLE_EQ(thrower->_rcd, jnum(pw_["barbarian"]["powers"]["throwing"], "cooldown"));
  thrower->_go_home(1.0 / 60);  // cooling down
  EXPECT_EQ((size_t)b->child_count(), kids + 1);
}

TEST_F(SoldierTest, AnIdleSoldierShotFromJustOutsideItsReachGoesAfterTheShooter) {
  // A shooter stops while a soldier is in its band; were the soldier to wait at home, neither would ever move.
  json rec = plain(60, 30);
  rec["melee"] = json{{"cooldown", 1.0}, {"min", 1}, {"max", 1}, {"type", "physical"}};
  rec["ranged"] = json{{"range", 200}, {"min_range", 30}, {"cooldown", 1.0}, {"min", 2}, {"max", 2}, {"type", "magic"}};
  def("t_slinger", rec);
  for (double at : {-4.5, -5.8}) {  // 144 map pixels: within 1.6 x engage of the slot; 186: beyond it
    Soldier* s = soldier("t_guard", Vec3(0.0f));
    Enemy* e = spawn("t_slinger", dist_at_x(at));
    run(0.2, s, e);
    ASSERT_FALSE(s->target) << at;  // out of the engage circle: not picked by itself
    s->take_hit(2, "magic", e);     // its shot lands (the battle delivers it with the shooter as source)
    run(6.0, s, e);
    if (at > -5.0) {
      EXPECT_TRUE(e->dead || s->target.get() == e) << at;
      EXPECT_LT(e->hp, 60) << at;
    } else {
      EXPECT_FALSE(s->target) << at;  // too far to chase: it keeps its post
      EXPECT_NEAR(glm::distance(s->global_position(), s->slot), 0.0f, 0.05f);
    }
    s->queue_free();
    e->queue_free();
    tree.step();
  }
}
