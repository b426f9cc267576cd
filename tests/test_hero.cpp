// The hero: stats by level, experience with several levels at once, courage, counter-attack, moves and respawn.
#include <gtest/gtest.h>

#include "game/view/unit.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Runs the hero in the battle world of UnitWorld, with the tuning tables in DB overwritten so that
// expected values can be worked out by hand. One point of damage gives one point of experience,
// and levels come at 100, 300 and 600. Tests either set a level directly with set_level or earn it
// through gain_xp, and the levels announced by hero_leveled collect in told. Tables must be
// changed before the call or tick that reads them.
struct HeroTest : ::testing::Test, UnitWorld {
  Soldier* h = nullptr;
  std::vector<int> told;
  HeroTest() {
    json& hero = DB::get().hero;
    hero["xp_thresholds"] = json{100, 300, 600};
    hero["xp_per_damage"] = 1.0;
    def("t_foe", plain(100000, 0));
    h = soldier("hero", Vec3(0.0f), "hero");
    b->hero = h;
    b->hero_leveled.connect([this](int lv) { told.push_back(lv); });
  }
  void set_level(int lv) {
    h->level = lv;
    h->apply_stats();
    h->hp = h->hp_max;
  }
};

}  // namespace

TEST_F(HeroTest, StatsComeFromTheLevelTables) {
  const json& lv = DB::get().hero["levels"];
  const double f = Meta::get().diff_factor("soldier_hp");
  // The tables start at index 0 for level 1. The difficulty factor scales health but not
  // regeneration, which is a tenth of its table value.
  for (int level : {1, 4, 10}) {
    set_level(level);
    EXPECT_DOUBLE_EQ(h->hp_max, lv["hp_max"][level - 1].get<double>() * f);
    EXPECT_DOUBLE_EQ(h->regen, lv["regen_health"][level - 1].get<double>() / 10);
    EXPECT_DOUBLE_EQ(h->engage, 110);
    EXPECT_DOUBLE_EQ(h->speed, DB::get().hero["speed"].get<double>() * 1.4);
  }
  // The view marks the hero with a ring at its feet.
  view->present();
  ASSERT_NE(view->body_of(h->uid), nullptr);
  EXPECT_NE(view->body_of(h->uid)->find_child("Ring"), nullptr);
}

TEST_F(HeroTest, OneBlowCanRaiseSeveralLevelsAndTellsOnce) {
  h->gain_xp(50);
  EXPECT_EQ(h->level, 1);
  h->gain_xp(650);  // 700: past 100, 300 and 600
  EXPECT_EQ(h->level, 4);
  EXPECT_EQ(told, std::vector<int>{4});
  // Unsorted thresholds count each entry reached; the level stops at 10.
  DB::get().hero["xp_thresholds"] = json{900, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // The total is now 701: 900 is not reached, but the eleven entries after it are. That would make
  // level 12, so this checks both the cap and that counting does not stop at the first unreached
  // entry.
  h->gain_xp(1);
  EXPECT_EQ(h->level, 10);
  EXPECT_EQ(told.back(), 10);
}

TEST_F(HeroTest, LevelUpKeepsTheHealthFractionButAtLeastHalf) {
  for (auto [frac, want] : {std::pair{0.2, 0.5}, {0.8, 0.8}}) {
    set_level(1);
    h->xp = 0;
    h->hp = h->hp_max * frac;
    h->gain_xp(100);
    ASSERT_EQ(h->level, 2);
    EXPECT_NEAR(h->hp / h->hp_max, want, 1e-9);
  }
}

TEST_F(HeroTest, BlowsGiveExperienceFromDamageDealt) {
  Enemy* e = spawn("t_foe", dist_at_x(0.3));
  e->armor = 0.5;
  h->target = e;
  // Equal bounds take the chance out of the blow: 40 less half for armour is 20 damage, so 20
  // experience.
  h->dmg_min = h->dmg_max = 40;
  h->_strike();
  EXPECT_NEAR(h->xp, 20, 1e-9);  // after armour
  e->give_shield(1);
  h->_strike();
  EXPECT_NEAR(h->xp, 20, 1e-9);  // absorbed: nothing
}

TEST_F(HeroTest, CounterChanceGrowsEveryTwoLevels) {
  json& c = DB::get().hero["counter"];
  c["from_level"] = 3;
  c["chance_per_skill"] = 0.1;
  c["reflect"] = 0.5;
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  // The chance gains one step at from_level and another every two levels after: level 10 is 7 past
  // 3, so 1 + 7 / 2 = 4 steps, or 0.4. With 4000 hits the standard deviation is below 0.008, well
  // inside the 0.03 allowed.
  const int N = 4000;
  for (auto [level, chance] :
       {std::pair{2, 0.0}, {3, 0.1}, {4, 0.1}, {5, 0.2}, {6, 0.2}, {7, 0.3}, {9, 0.4}, {10, 0.4}}) {
    set_level(level);
    // Enough health to outlast thousands of hits; set_level puts the real figures back on the next
    // pass.
    h->hp = h->hp_max = 1e9;
    int countered = 0;
    for (int i = 0; i < N; i++) countered += h->take_hit(1, "true", e) == 0.0;
    EXPECT_NEAR(countered / double(N), chance, 0.03) << "level " << level;
    // Hits without an enemy source are never countered.
    int blind = 0;
    for (int i = 0; i < 200; i++) blind += h->take_hit(1, "true", nullptr) == 0.0;
    EXPECT_EQ(blind, 0);
  }
}

TEST_F(HeroTest, ACounteredBlowReflectsTwiceTheReflectShareBeforeArmour) {
  json& c = DB::get().hero["counter"];
  c["from_level"] = 3;
  c["chance_per_skill"] = 1.0;
  c["reflect"] = 0.5;
  set_level(3);
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  e->armor = 0.25;
  double hp = h->hp;
  EXPECT_DOUBLE_EQ(h->take_hit(80, "physical", e), 0);
  EXPECT_DOUBLE_EQ(h->hp, hp);
  // Twice 0.5 of the 80 is 80 sent back, and the enemy's armour of 0.25 leaves 60.
  EXPECT_DOUBLE_EQ(e->hp, 100000 - 80 * 0.75);
  EXPECT_DOUBLE_EQ(h->xp, 0);  // a counter gives no experience
}

TEST_F(HeroTest, CourageWaitsForATargetThenHealsAndHardens) {
  json& cr = DB::get().hero["courage"];
  cr["from_level"] = 2;
  cr["cooldown"] = 20;
  cr["duration"] = 6;
  // At 32 map pixels to a unit this reaches 2 units, so the guard at 1.5 is healed and the one at
  // 2.5 is not.
  cr["range"] = 64;
  cr["heal_factor"] = 0.25;
  cr["dmg_inc"] = 1;
  cr["armor_inc"] = 0.1;
  DB::get().soldiers["t_guard"] = DB::get().soldiers["militia"];
  Soldier* near = soldier("t_guard", Vec3(1.5f, 0, 0));
  Soldier* far = soldier("t_guard", Vec3(0, 0, 2.5f));
  near->hp = far->hp = 1;
  // Below from_level the countdown does not run.
  run(5, h);
  EXPECT_DOUBLE_EQ(h->_courage_t, 4.0);
  set_level(2);
  run(5, h);  // run out, but no target: waits
  EXPECT_LE(h->_courage_t, 0);
  EXPECT_DOUBLE_EQ(h->courage_t, 0);
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  // The first tick only finds the target; the second sees it and starts courage, setting the
  // cooldown and the duration together.
  h->tick(1.0 / 60);
  ASSERT_EQ(h->target.get(), e);
  h->tick(1.0 / 60);
  EXPECT_DOUBLE_EQ(h->_courage_t, 20);
  EXPECT_DOUBLE_EQ(h->courage_t, 6);
  EXPECT_NEAR(near->hp, 1 + near->hp_max * 0.25, 1e-9);
  EXPECT_DOUBLE_EQ(far->hp, 1);
  // Armour rises by armor_inc x level while courage lasts.
  h->armor = 0.0;
  h->hp = h->hp_max;
  DB::get().hero["counter"]["from_level"] = 99;
  // Level 2 times 0.1 gives 0.2 armour, so 80 of the 100 get through.
  EXPECT_NEAR(h->take_hit(100, "physical"), 80, 1e-9);
}

TEST_F(HeroTest, MoveReleasesAtOnceAndRespawnsAtTheLastSlot) {
  Enemy* e = spawn("t_foe", dist_at_x(0.5));
  h->tick(1.0 / 60);
  ASSERT_EQ(h->target.get(), e);
  const Vec3 away(8.0f, 0, 0);
  h->move_to(away);
  // The hold is recorded on both sides, and both must be cleared before the next tick.
  EXPECT_FALSE(h->target);
  EXPECT_FALSE(e->blocker);
  EXPECT_EQ(h->slot, away);
  h->tick(1.0 / 60);
  EXPECT_FALSE(h->target);  // 7.5 away from the new slot: beyond 110 map pixels
  h->take_hit(1e9, "true");
  ASSERT_TRUE(h->dead);
  run(DB::get().hero["respawn"].get<double>() + 0.05, h);
  EXPECT_FALSE(h->dead);
  EXPECT_DOUBLE_EQ(h->hp, h->hp_max);
  EXPECT_LT(glm::distance(h->global_position(), away), 0.2f);
}
