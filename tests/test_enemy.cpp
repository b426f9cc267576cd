// Enemies: damage through shield and armour, status effects and walking, the timed specials, death blasts.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/mesh_instance.h"
#include "game/sim/projectile.h"
#include "game/sim/tower.h"
#include "game/view/unit.h"
#include "test_enemy_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// GoogleTest builds a new fixture for each TEST_F, so the enemy list starts empty and the tests
// can count on fixed positions in it, such as enemies[1] for the first unit a special adds.
// Distances along a lane are in map pixels and node positions in world units, with 32 pixels to
// one unit.
struct EnemyTest : ::testing::Test, UnitWorld {};

}  // namespace

// The expected share of damage is 1 minus the armour left after shred, pierce and rage, with that
// armour held between 0 and 1. For example, 0.6 - 0.1 - 0.2 + 0.3 leaves 0.6, so 40 of 100 points
// get through.
TEST_F(EnemyTest, ArmourPierceShredAndRageArithmetic) {
  def("t_tank", plain(100000));
  struct Case {
    const char* type;
    // A negative rage_armor means the enemy is not enraged; factor is the share of the hit that
    // must arrive.
    double armor, marmor, shred, pierce, rage_armor, factor;
  };
  const Case cases[] = {
      {"physical", 0.6, 0.0, 0.1, 0.2, -1, 0.7},                                               // 0.6 - 0.1 - 0.2
      {"physical", 0.6, 0.0, 0.1, 0.2, 0.3, 0.4},                                              // enraged: + 0.3
      {"explosion", 0.6, 0.0, 0.1, 0.2, 0.3, 0.4}, {"physical", 0.2, 0.0, 0.5, 0.0, -1, 1.0},  // never negative
      {"physical", 0.9, 0.0, 0.0, 0.0, 0.5, 0.0},                                              // clamped at 1
      {"magic", 0.0, 0.9, 0.0, 0.5, 0.3, 0.1},  // pierce and rage leave magic alone
      {"magic", 0.0, 0.9, 0.4, 0.0, -1, 0.5},   // shred does not
      {"electric", 0.8, 0.8, 0.0, 0.0, 0.5, 1.0},  {"true", 0.8, 0.8, 0.0, 0.0, 0.5, 1.0},
      {"poison", 0.8, 0.8, 0.0, 0.0, -1, 1.0},     {"made_up", 0.8, 0.8, 0.0, 0.0, -1, 1.0},
  };
  for (const Case& c : cases) {
    // A new enemy for each case keeps shred and rage from leaking into the next one, and 100000
    // health keeps a hit of 100 from killing it.
    Enemy* e = spawn("t_tank", 10);
    e->armor = c.armor;
    e->marmor = c.marmor;
    e->armor_shred = c.shred;
    if (c.rage_armor >= 0) {
      e->rage_t = 1.0;
      e->rage_buff = json{{"armor", c.rage_armor}};
    }
    double before = e->hp;
    double dealt = e->take(100, c.type, nullptr, true, c.pierce);
    EXPECT_NEAR(dealt, 100 * c.factor, 1e-9) << c.type << " armor " << c.armor;
    // The returned amount has to match the health really lost, not only the computed figure.
    EXPECT_NEAR(before - e->hp, dealt, 1e-9);
  }
}

TEST_F(EnemyTest, ShieldAbsorbsWholeHitsWithEffectsOnly) {
  def("t_tank", plain(1000));
  Enemy* e = spawn("t_tank", 10);
  e->give_shield(2);
  // The view is brought up to date before each lookup, because the sphere's visibility is read
  // from the node and not from shield_hits.
  auto shield = [&] {
    view->present();
    return dynamic_cast<MeshInstance3D*>(e->find_child("Shield", false));
  };
  ASSERT_NE(shield(), nullptr);
  EXPECT_TRUE(shield()->visible);
  // Ticks without effects pass and leave the count alone.
  EXPECT_DOUBLE_EQ(e->take(10, "poison", nullptr, true), 10);
  // The fourth argument decides here: true damage without effects passes the shield, while the
  // same type with the default argument is absorbed further down. Poison passes even with the
  // argument set.
  EXPECT_DOUBLE_EQ(e->take(10, "true", nullptr, false), 10);
  EXPECT_EQ(e->shield_hits, 2);
  // One charge swallows the whole hit whatever its size, so 500 points cost the shield one of its
  // two charges and the enemy nothing.
  EXPECT_DOUBLE_EQ(e->take(500, "physical"), 0);
  EXPECT_TRUE(shield()->visible);
  EXPECT_DOUBLE_EQ(e->take(300, "true"), 0);
  EXPECT_EQ(e->shield_hits, 0);
  EXPECT_FALSE(shield()->visible);
  // Only the two ticks of 10 got through: 1000 - 20.
  EXPECT_DOUBLE_EQ(e->hp, 980);
  // A new shield replaces the count and shows the same sphere again.
  MeshInstance3D* sphere = shield();
  e->give_shield(3);
  EXPECT_EQ(e->shield_hits, 3);
  EXPECT_EQ(shield(), sphere);
  EXPECT_TRUE(sphere->visible);
}

TEST_F(EnemyTest, OverkillCountsInFullAndTheDeadTakeNothing) {
  def("t_weak", plain(10));
  Enemy* e = spawn("t_weak", 10);
  // The Ref turns empty when the node is freed, whereas the raw pointer would dangle, so only the
  // Ref may be asked after the fade.
  Ref<Enemy> r(e);
  // The return value is the full 50 although only 10 health was left; it is not cut to what the
  // enemy had.
  EXPECT_DOUBLE_EQ(e->take(50, "true"), 50);
  EXPECT_TRUE(e->dead);
  EXPECT_EQ(b->kills, 1);
  // The enemy leaves the battle's list at the moment of death, while its node lives on until the
  // fade ends.
  EXPECT_TRUE(b->enemies.empty());
  EXPECT_DOUBLE_EQ(e->take(50, "true"), 0);
  e->die();  // a second death changes nothing
  EXPECT_EQ(b->kills, 1);
  run(1.3);
  EXPECT_FALSE(r);  // the death fade frees it
}

TEST_F(EnemyTest, SpeedModifiersPoisonTailAndWalkRate) {
  def("t_walker", plain(1000, 30));
  Enemy* e = spawn("t_walker", 100);
  e->rage_t = 5;
  e->rage_buff = json{{"speed", 20}};
  e->slow_t = 5;
  e->slow_f = 0.5;
  // (30 + 20) * 0.5 = 25; slowing first and adding rage afterwards would give 35.
  EXPECT_DOUBLE_EQ(e->cur_speed(), 25);  // rage adds before the slow multiplies

  // The last poison step deals a full step even with less time left.
  Enemy* p = spawn("t_walker", 100);
  // Only 0.05 s of poison is left but the step is 0.1 s long, so the damage is 100 * 0.1 = 10 and
  // not 5. The second tick then shows that nothing is left over.
  p->poison_t = 0.05;
  p->poison_dps = 100;
  p->tick(0.1);
  EXPECT_NEAR(p->hp, 990, 1e-9);
  EXPECT_LE(p->poison_t, 0);
  p->tick(0.1);
  EXPECT_NEAR(p->hp, 990, 1e-9);

  // The playback rate is not simply proportional to speed: half of 40 plays at 0.6 rather than
  // 0.5, and two and a half times 40 at 1.8 rather than 2.5.
  for (auto [speed, rate] : {std::pair{40.0, 1.0}, {20.0, 0.6}, {100.0, 1.8}}) {
    def("t_rate", plain(1000, speed));
    Enemy* w = spawn("t_rate", 100);
    // The rate is read from the view's body, so the enemy has to take a step and the view has to
    // be presented first.
    w->tick(1.0 / 60);
    view->present();
    Unit* body = view->body_of(w->uid);
    ASSERT_NE(body, nullptr);
    if (!body->anim) GTEST_SKIP() << "look has no animation player";
    EXPECT_NEAR(body->anim->speed_scale, rate, 1e-9) << speed;
  }
}

TEST_F(EnemyTest, BlockedRootedAndEscapingEnemies) {
  def("t_walker", plain(1000, 60));
  Enemy* e = spawn("t_walker", 300);
  Soldier* s = soldier("militia", e->global_position() + Vec3(0.5f, 0, 0));
  e->blocker = s;
  Vec3 here = e->global_position();
  // A held enemy is predicted to stay where it is, however far ahead the question looks.
  EXPECT_EQ(e->predict(2.0), here);
  e->blocker.reset();
  // 60 pixels a second for 2 s is 120 pixels, or 3.75 world units along x.
  EXPECT_NEAR(e->predict(2.0).x, here.x + 120.0 / 32.0, 1e-4);
  e->root_t = 1.0;
  EXPECT_EQ(e->predict(2.0), here);
  e->tick(0.5);
  EXPECT_DOUBLE_EQ(e->dist, 300);  // rooted: stands

  // Escape in the frame the lane ends, before moving.
  Enemy* x = spawn("t_walker", 1020);
  Vec3 before = x->global_position();
  int lives = b->lives;
  x->tick(0.1);
  EXPECT_TRUE(x->dead);
  EXPECT_EQ(b->lives, lives - 1);
  EXPECT_EQ(x->global_position(), before);
}

TEST_F(EnemyTest, RangedEnemyStandsWhileASoldierIsInItsBand) {
  json rec = plain(1000, 60);
  rec["ranged"] =
      json{{"range", 100}, {"min_range", 20}, {"cooldown", 1.0}, {"min", 5}, {"max", 5}, {"type", "physical"}};
  def("t_archer", rec);
  Enemy* e = spawn("t_archer", 300);
  // 2 world units are 64 pixels, inside the band from 20 to 100.
  Soldier* s = soldier("militia", e->global_position() + Vec3(2.0f, 0, 0));  // 64 map pixels away
  e->tick(0.1);
  EXPECT_DOUBLE_EQ(e->dist, 300);
  // The cooldown is set to its full value in the step that starts it, without taking off the 0.1 s
  // of that step.
  EXPECT_DOUBLE_EQ(e->_ranged_cd, 1.0);
  e->tick(0.5);
  EXPECT_DOUBLE_EQ(e->_ranged_cd, 0.5);  // cooling, still standing
  EXPECT_DOUBLE_EQ(e->dist, 300);
  // Rooted: neither walks nor shoots.
  e->_ranged_cd = 0;
  e->root_t = 1.0;
  e->tick(0.1);
  // The countdown still runs while rooted, and since no shot sets it anew it falls below zero.
  EXPECT_LT(e->_ranged_cd, 0);
  e->root_t = 0;
  // Out of the band: walks on in the same frame.
  s->set_global_position(e->global_position() + Vec3(0.3f, 0, 0));
  e->tick(0.1);
  EXPECT_NEAR(e->dist, 306, 1e-9);
}

// The first countdown is drawn between half and the whole of a base value: cooldown if present,
// else min_cd, else 6. So heal starts within 5 to 10, eggs within 4 to 8 and missile within 3 to
// 6.
TEST_F(EnemyTest, FirstCountdownsFollowCooldownThenMinCdThenSix) {
  json rec = plain();
  rec["heal"] = json{{"cooldown", 10}, {"range", 50}, {"count", 1}, {"amount", 1}};
  rec["eggs"] = json{{"min_cd", 8}, {"max_cd", 12}, {"count", 1}, {"spawn", "t_none"}};
  rec["missile"] = json{{"radius", 10}, {"min", 1}, {"max", 1}};
  def("t_spec", rec);
  // The starting values vary from spawn to spawn, so the bounds are tried on twenty enemies.
  for (int i = 0; i < 20; i++) {
    Enemy* e = spawn("t_spec", 10);
    ASSERT_EQ(e->_spec_t.size(), 3u);
    EXPECT_EQ(e->_spec_t[0].first, "heal");
    EXPECT_EQ(e->_spec_t[1].first, "eggs");
    EXPECT_EQ(e->_spec_t[2].first, "missile");
    EXPECT_GE(e->_spec_t[0].second, 5.0);
    EXPECT_LE(e->_spec_t[0].second, 10.0);
    EXPECT_GE(e->_spec_t[1].second, 4.0);
    EXPECT_LE(e->_spec_t[1].second, 8.0);
    EXPECT_GE(e->_spec_t[2].second, 3.0);
    EXPECT_LE(e->_spec_t[2].second, 6.0);
  }
}

TEST_F(EnemyTest, SummonCapIsTestedOnceBeforeTheBatch) {
  def("t_minion", plain(50));
  json rec = plain();
  rec["summon"] = json{{"cooldown", 5}, {"spawn", "t_minion"}, {"cap", 6}, {"count", 3}};
  def("t_summoner", rec);
  Enemy* boss = spawn("t_summoner", 500);
  for (int i = 0; i < 5; i++) spawn("t_minion", 100);
  // A step of 100 s runs out any countdown used here, so the special fires in this one call.
  boss->_specials(100);
  // Five minions are under the cap of 6, so the whole batch of three comes and the total reaches
  // 8. The cap is not tested again for each minion.
  EXPECT_EQ(b->count_enemies(std::vector<std::string>{"t_minion"}), 8);
  EXPECT_DOUBLE_EQ(boss->_spec_t[0].second, 5.0);
  // The three new ones stand on sub-lanes 0, 1, 2 within 40 of the summoner.
  for (int i = 0; i < 3; i++) {
    // Index 0 is the summoner and 1 to 5 are the minions placed by hand, so the new ones start at
    // 6.
    Enemy* m = b->enemies[6 + i].get();
    EXPECT_EQ(m->lane, b->lane_of(0, i));
    EXPECT_GE(m->dist, 460);
    EXPECT_LE(m->dist, 540);
  }
  boss->_specials(100);  // at the cap now
  EXPECT_EQ(b->count_enemies(std::vector<std::string>{"t_minion"}), 8);
}

TEST_F(EnemyTest, EggsLieBehindAndMissingIdsSpawnNothing) {
  def("t_egg", plain(50));
  json rec = plain();
  rec["eggs"] = json{{"min_cd", 6}, {"max_cd", 10}, {"count", 3}, {"spawn", "t_egg"}};
  def("t_brood", rec);
  Enemy* mom = spawn("t_brood", 20, 2);
  mom->_specials(100);
  ASSERT_EQ(b->enemies.size(), 4u);
  // The first two eggs lie 10 and 18 pixels behind the mother at 20; the third is held at the
  // lane's start instead of going negative.
  const double want[] = {10, 2, 0};
  for (int i = 0; i < 3; i++) {
    EXPECT_DOUBLE_EQ(b->enemies[1 + i]->dist, want[i]);
    EXPECT_EQ(b->enemies[1 + i]->lane, mom->lane);
  }
  // After the first laying, the countdown is drawn from the full min_cd to max_cd range, not from
  // half of min_cd upwards.
  EXPECT_GE(mom->_spec_t[0].second, 6);
  EXPECT_LE(mom->_spec_t[0].second, 10);

  rec["eggs"]["spawn"] = "t_not_in_catalogue";
  def("t_brood2", rec);
  Enemy* other = spawn("t_brood2", 20);
  size_t n = b->enemies.size();
  other->_specials(100);
  EXPECT_EQ(b->enemies.size(), n);
  // The countdown is set anew even when nothing could be spawned, so an unknown id is not tried
  // again at every step.
  EXPECT_GT(other->_spec_t[0].second, 0);
}

TEST_F(EnemyTest, HealRageAndShieldPickTheirTargets) {
  def("t_ally", plain(100));
  json rec = plain();
  rec["heal"] = json{{"cooldown", 8}, {"range", 100}, {"count", 1}, {"amount", 30}};
  rec["rage"] = json{{"cooldown", 9}, {"range", 100}, {"count", 5},   {"targets", {"t_ally"}}, {"duration", 4},
                     {"speed", 10},   {"dmg_min", 1}, {"dmg_max", 2}, {"armor", 0.2}};
  rec["shield"] = json{{"cooldown", 7}, {"range", 100}, {"count", 1}, {"targets", {"t_ally"}}, {"hits", 3}};
  def("t_caster", rec);
  Enemy* c = spawn("t_caster", 300);
  // At 10 health the caster is the most hurt of all, which would make it the first choice if it
  // could pick itself.
  c->hp = 10;  // the healer never heals itself
  Enemy* full = spawn("t_ally", 310);
  Enemy* hurt1 = spawn("t_ally", 320);
  Enemy* hurt2 = spawn("t_ally", 330);
  Enemy* far = spawn("t_ally", 800);
  hurt1->hp = 50;
  hurt2->hp = 50;
  full->give_shield(1);
  // All three specials fire in this one call. The allies at 310 to 330 are within the range of
  // 100, and the one at 800 is not.
  c->_specials(100);
  EXPECT_DOUBLE_EQ(c->hp, 10);
  EXPECT_DOUBLE_EQ(hurt1->hp, 80);
  // Both hurt allies have 50 health; the one spawned first gets the single heal.
  EXPECT_DOUBLE_EQ(hurt2->hp, 50);  // count 1
  for (Enemy* e : {full, hurt1, hurt2}) EXPECT_DOUBLE_EQ(e->rage_t, 4);
  EXPECT_DOUBLE_EQ(c->rage_t, 0);  // not in its own targets
  EXPECT_DOUBLE_EQ(far->rage_t, 0);
  // The shielded ally is skipped and does not use up the count.
  EXPECT_EQ(full->shield_hits, 1);
  // With a count of 1, the shield goes to hurt1 because full already has one.
  EXPECT_EQ(hurt1->shield_hits, 3);
  EXPECT_EQ(hurt2->shield_hits, 0);
  EXPECT_EQ(c->shield_hits, 0);
}

TEST_F(EnemyTest, DeathBlastHitsSoldiersInRadiusAndBossFadeTakesTwoSeconds) {
  json rec = plain(10);
  rec["boss"] = true;
  rec["death_blast"] = json{{"radius", 64}, {"min", 30}, {"max", 30}};
  def("t_boss", rec);
  Enemy* e = spawn("t_boss", 300);
  Ref<Enemy> r(e);
  // The radius of 64 pixels is 2 world units, so the soldiers stand just inside and just outside
  // it.
  Soldier* near = soldier("militia", e->global_position() + Vec3(0, 0, 1.9f));
  Soldier* far = soldier("militia", e->global_position() + Vec3(0, 0, 2.1f));
  // Without armour the fixed blast of 30 shows up in full in the soldier's health.
  near->armor = far->armor = 0;
  double nh = near->hp, fh = far->hp;
  e->take(100, "true");
  // The blast goes off within the killing take() call; no step has to run first.
  EXPECT_DOUBLE_EQ(near->hp, nh - 30);
  EXPECT_DOUBLE_EQ(far->hp, fh);
  run(1.9);
  EXPECT_TRUE(r);
  run(0.2);
  EXPECT_FALSE(r);
}

TEST(EnemySample, EndsExactPointsAndDegenerateLanes) {
  Lane ln;
  ln.px = {Vec2(0, 0), Vec2(10, 0), Vec2(10, 0), Vec2(10, 20)};
  // cum holds the path length up to each point. The repeated point makes a stretch of zero length
  // from 10 to 10, which interpolation must not divide by. At 20 the sample is halfway from 10 to
  // 30, giving (10, 10).
  ln.cum = {0, 10, 10, 30};
  ln.len = 30;
  EXPECT_EQ(Enemy::sample(ln, -5), Vec2(0, 0));
  EXPECT_EQ(Enemy::sample(ln, 0), Vec2(0, 0));
  EXPECT_EQ(Enemy::sample(ln, 10), Vec2(10, 0));
  EXPECT_EQ(Enemy::sample(ln, 20), Vec2(10, 10));
  EXPECT_EQ(Enemy::sample(ln, 30), Vec2(10, 20));
  EXPECT_EQ(Enemy::sample(ln, 99), Vec2(10, 20));
  Lane one;
  one.px = {Vec2(3, 4)};
  one.cum = {0};
  for (double s : {-1.0, 0.0, 5.0}) EXPECT_EQ(Enemy::sample(one, s), Vec2(3, 4));
  Lane empty;
  Enemy::sample(empty, 3);  // answers something, does not crash
}

// A listed health is taken as it stands: casual gives 10, not 10 * 0.5. Without a list the base is
// multiplied, 100 * 0.5 = 50. For an unknown difficulty the list gives its first entry, while the
// factor is that of normal.
TEST_F(EnemyTest, HealthByDifficultyReplacesTheFactor) {
  json& diffs = DB::get().rules["difficulty"];
  diffs["casual"]["enemy_hp"] = 0.5;
  diffs["veteran"]["enemy_hp"] = 2.0;
  json listed = plain(100);
  listed["hp_by_difficulty"] = json{10, 20, 30};
  def("t_listed", listed);
  def("t_plain", plain(100));
  struct Case {
    const char* diff;
    double listed, plain;
  };
  for (const Case& c :
       {Case{"casual", 10, 50}, Case{"normal", 20, 100 * jnum(diffs["normal"], "enemy_hp", 1.0)},
        Case{"veteran", 30, 200}, Case{"nightmare", 10, 100 * jnum(diffs["normal"], "enemy_hp", 1.0)}}) {
    Meta::get().m()["difficulty"] = c.diff;
    progress_changed();
    EXPECT_DOUBLE_EQ(spawn("t_listed", 10)->hp_max, c.listed) << c.diff;
    EXPECT_DOUBLE_EQ(spawn("t_plain", 10)->hp_max, c.plain) << c.diff;
  }
}

TEST_F(EnemyTest, HeldEnemyStrikesAtOnceWithRageAndWithoutMeleeOnlyIdles) {
  json rec = plain(1000, 60);
  rec["melee"] = json{{"cooldown", 1.0}, {"min", 10}, {"max", 10}, {"type", "magic"}};
  def("t_brute", rec);
  def("t_meek", plain(1000, 60));
  Enemy* e = spawn("t_brute", 300);
  Soldier* s = soldier("militia", e->global_position() + Vec3(0.5f, 0, 0));
  double hp = s->hp_max;
  s->hp = hp;
  e->_melee_cd = -3;  // ran down while walking
  e->rage_t = 2;
  e->rage_buff = json{{"dmg_min", 5}, {"dmg_max", 5}};
  e->blocker = s;
  e->tick(0.1);
  // The magic blow of 10 plus the rage bonus of 5 lands in the first step, because the countdown
  // had already run out.
  EXPECT_DOUBLE_EQ(s->hp, hp - 15);
  EXPECT_DOUBLE_EQ(e->_melee_cd, 1.0);  // set anew, not added to the overshoot
  EXPECT_DOUBLE_EQ(e->dist, 300);

  Enemy* m = spawn("t_meek", 300);
  m->blocker = s;
  m->tick(0.1);
  // Without a melee record the enemy stands at its blocker and deals no damage.
  EXPECT_DOUBLE_EQ(s->hp, hp - 15);
  EXPECT_DOUBLE_EQ(m->dist, 300);
  // A blocker that died is dropped and the enemy walks on in the same step.
  s->take_hit(1e9, "true");
  m->tick(0.1);
  EXPECT_FALSE(m->blocker);
  EXPECT_NEAR(m->dist, 306, 1e-9);
}

TEST_F(EnemyTest, MissileSpawnBombAndFreezeTowersSpecials) {
  json rec = plain();
  rec["missile"] = json{{"cooldown", 9}, {"radius", 60}, {"min", 1}, {"max", 2}};
  rec["spawn_bomb"] = json{{"cooldown", 10}, {"spawn", "t_bomb"}};
  rec["freeze_towers"] = json{{"cooldown", 12}, {"range", 160}, {"count", 1}, {"secs", 3}};
  def("t_caster", rec);
  def("t_bomb", plain(10));
  Enemy* e = spawn("t_caster", 1000);
  // Shots are counted as Projectile children of the battle, since a missile shows up there when
  // fired.
  auto count_shots = [&] {
    int n = 0;
    for (auto& c : b->children()) n += dynamic_cast<Projectile*>(c.get()) != nullptr;
    return n;
  };
  // No soldier within 9 world units: no missile, countdown set anyway.
  soldier("militia", e->global_position() + Vec3(0, 0, 9.5f));
  auto* near = b->make_child<Tower>();
  near->family = "mage";
  near->position = e->global_position() + Vec3(0, 0, 4.0f);
  auto* far = b->make_child<Tower>();
  far->family = "mage";
  // The freeze range of 160 pixels is 5 world units, so the tower at 4 is in reach and the one at
  // 6 is not.
  far->position = e->global_position() + Vec3(0, 0, 6.0f);
  b->towers = {Ref<Tower>(near), Ref<Tower>(far)};
  e->_specials(100);
  EXPECT_EQ(count_shots(), 0);
  // A missile that finds no target still starts its full cooldown.
  EXPECT_DOUBLE_EQ(e->_spec_t[0].second, 9);
  // The bomb goes 60 ahead but stays short of its sub-lane's end.
  ASSERT_EQ(b->enemies.size(), 2u);
  // 60 ahead of 1000 would be 1060, so the distance is cut to 1023.
  EXPECT_DOUBLE_EQ(b->enemies[1]->dist, 1023);
  EXPECT_DOUBLE_EQ(near->frozen_t, 3);
  EXPECT_DOUBLE_EQ(far->frozen_t, 0);
  soldier("militia", e->global_position() + Vec3(0, 0, 8.5f));
  e->_specials(100);
  EXPECT_EQ(count_shots(), 1);
}

// Held with nothing hurting it (a blocker whose blows never land): past the stall time it walks on, and a blow
// that lands makes it stop and fight again.
TEST_F(EnemyTest, AStalledEnemyWalksOnUntilABlowLands) {
  def("t_still", plain(1000, 30));
  Enemy* e = spawn("t_still", dist_at_x(0.0));
  Soldier* s = soldier("militia", e->position);
  e->blocker = s;
  double at = e->dist;
  run(Enemy::STALL_SECS - 1.0, e);
  EXPECT_TRUE(e->blocker.valid());
  EXPECT_DOUBLE_EQ(e->dist, at);
  e->blocker = s;
  // Together the two runs last one second longer than STALL_SECS, with the same blocker set again
  // in between.
  run(2.0, e);
  EXPECT_TRUE(e->walking_on());
  EXPECT_GT(e->dist, at);
  e->take(5, "true");
  EXPECT_FALSE(e->walking_on());
}
