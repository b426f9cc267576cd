// Spells: meteor cooldown and rock timing, blasts and burning ground, reinforcement ids and rows.
#include <cmath>

#include "game/sim/enemy.h"
#include "game/sim/projectile.h"
#include "game/sim/soldier.h"
#include "test_battle_support.h"

using namespace pw;
using pwtest::BattleFixture;

namespace {
// Swaps a spell record key for the test's lifetime.
struct SpellOverride {
  json old;
  std::string spell, key;
  SpellOverride(std::string s, std::string k, json v) : spell(std::move(s)), key(std::move(k)) {
    old = DB::get().spells[spell][key];
    DB::get().spells[spell][key] = std::move(v);
  }
  ~SpellOverride() { DB::get().spells[spell][key] = old; }
};

Enemy* still_enemy(Battle* b, const char* id, double dist, double hp = 100000.0) {
  Enemy* e = b->spawn_enemy(id, 0, b->lane_of(0, 1), dist);
  e->speed = 0.0;
  e->hp = e->hp_max = hp;
  return e;
}
int rocks(Battle* b) {
  int n = 0;
  for (auto& c : b->children())
    if (auto* p = dynamic_cast<Projectile*>(c.get())) n += p->kind == "rock" && !p->is_queued_for_deletion();
  return n;
}
}  // namespace

TEST_F(BattleFixture, MeteorCooldownLessBothReductions) {
  start("empty", false);
  SpellOverride cd("meteor", "cooldown", 80);
  EXPECT_DOUBLE_EQ(b->meteor_cd(), 80.0);
  set_ups({"rain_bigger_and_meaner", "rain_blazing_earth"});
  EXPECT_DOUBLE_EQ(b->meteor_cd(), 60.0);
  b->cast_meteor(Vec3(0));
  EXPECT_DOUBLE_EQ(b->spell_cd["meteor"], 60.0);
}

TEST_F(BattleFixture, CataclysmRocksComeLastOnEnemiesAndEveryRockIsDeferred) {
  start("loss", false);
  b->running = true;  // running, and no hero to fight the targets
  SpellOverride iv("meteor", "interval", 0.2);
  SpellOverride sp("meteor", "spread", 0.0);
  set_ups({"rain_cataclysm"});
  // Two enemies far from the cast point: only the cataclysm rocks reach them.
  Enemy* a = still_enemy(b, "goblin", 100.0);
  Enemy* c = still_enemy(b, "goblin", 1100.0);
  b->cast_meteor(DB::px_to_world(512, 700));
  ASSERT_EQ(b->_later.size(), 8u);
  for (size_t i = 0; i < 8; i++) EXPECT_NEAR(b->_later[i].first, 0.2 * i, 1e-12);
  EXPECT_EQ(rocks(b), 0) << "even the first rock waits for the battle's step";
  steps(1);
  EXPECT_EQ(rocks(b), 1);
  // The first cataclysm rock starts at 0.6 s and lands 0.55 s later.
  double t_land = 0.6 + 0.55;
  while (b->t_total < t_land - 0.02) steps(1);
  EXPECT_EQ(a->hp + c->hp, 200000.0);
  while (b->t_total < 1.4 + 0.55 + 0.02) steps(1);
  // Five rocks on the two targets (repeats allowed), each 30..60 plus the cataclysm's 10.
  double dealt = 200000.0 - a->hp - c->hp;
  EXPECT_GE(dealt, 5 * (30.0 + 10.0));
  EXPECT_LE(dealt, 5 * (60.0 + 10.0));

  // No enemies: only the "count" rocks.
  b->enemies.clear();
  b->_later.clear();
  b->cast_meteor(Vec3(0));
  EXPECT_EQ(b->_later.size(), 3u);
}

TEST_F(BattleFixture, RocksHitFlyersAndShieldsButBurningGroundSparesBoth) {
  start("loss", false);
  b->running = true;
  SpellOverride sp("meteor", "spread", 0.0);
  SpellOverride cnt("meteor", "count", 1);
  Enemy* walker = still_enemy(b, "goblin", 612.0);
  Enemy* flyer = still_enemy(b, "stingbee", 612.0);
  Enemy* shielded = still_enemy(b, "goblin", 612.0);
  shielded->give_shield(1);
  ASSERT_TRUE(flyer->flying);
  Vec3 at = walker->position;

  // Without scorched earth nothing burns, whatever else is owned.
  set_ups({"rain_blazing_earth", "rain_bigger_and_meaner"});
  b->cast_meteor(at);
  steps(40);
  EXPECT_TRUE(b->scorches.empty());
  EXPECT_LT(walker->hp, 100000.0);
  EXPECT_LT(flyer->hp, 100000.0);
  EXPECT_EQ(shielded->hp, 100000.0) << "the rock is absorbed by the shield";
  EXPECT_EQ(shielded->shield_hits, 0);

  set_ups({"rain_scorched_earth"});
  shielded->give_shield(1);
  double w0 = walker->hp, f0 = flyer->hp, s0 = shielded->hp;
  b->cast_meteor(at);
  steps(36);  // starts in the first frame, lands 0.55 s later
  ASSERT_EQ(b->scorches.size(), 1u);
  const Scorch sc = b->scorches[0];
  EXPECT_GE(sc.dps, 4.0);
  EXPECT_LE(sc.dps, 8.0);
  EXPECT_GT(sc.t, 3.9);  // "secs" of the plain record, less the frames burnt since the landing
  double w1 = walker->hp, f1 = flyer->hp;
  EXPECT_LT(w1, w0);
  EXPECT_LT(f1, f0);
  EXPECT_EQ(shielded->shield_hits, 0);
  EXPECT_NEAR(shielded->hp, s0 - sc.dps * (4.0 - sc.t), 1e-6) << "the rock took the shield, the burning the rest";
  steps(60);
  EXPECT_NEAR(w1 - walker->hp, sc.dps * 1.0, 1e-6);
  EXPECT_EQ(flyer->hp, f1) << "flyers never burn";
  EXPECT_LT(shielded->hp, s0) << "burning ground passes shields";
  // It still burns in the frame its time runs out, then is gone.
  steps(4 * 60);
  EXPECT_TRUE(b->scorches.empty());
  EXPECT_NEAR(s0 - shielded->hp, sc.dps * 4.0, sc.dps * 1.5 / 60.0) << "all of the shielded one's loss is burning";
}

TEST_F(BattleFixture, ReinforcementIdsAndRowOffsets) {
  start("empty", false);
  struct C {
    std::initializer_list<const char*> ups;
    const char* want;
  } cases[] = {{{}, "re_0"},
               {{"reinforcement_level_3"}, "re_3"},
               {{"reinforcement_level_1", "reinforcement_level_4"}, "re_4"},
               {{"reinforcement_level_5", "reinforcement_level_2"}, "re_5"}};
  for (auto& c : cases) {
    set_ups(c.ups);
    EXPECT_EQ(b->reinforce_id(), c.want);
  }
  set_ups({"reinforcement_level_2"});
  for (int count : {2, 3}) {
    SpellOverride n("reinforce", "count", count);
    b->soldiers.clear();
    Vec3 at(1.0f, 0.0f, -2.0f);
    b->cast_reinforce(at);
    ASSERT_EQ((int)b->soldiers.size(), count);
    for (int i = 0; i < count; i++) {
      Soldier* s = b->soldiers[i].get();
      EXPECT_EQ(s->sid, "re_2");
      EXPECT_EQ(s->kind, "re");
      EXPECT_NEAR(s->slot.x, at.x - 0.45f + 0.9f * i, 1e-5) << count << " " << i;
      EXPECT_NEAR(s->slot.z, at.z, 1e-5);
      EXPECT_DOUBLE_EQ(s->life_t, jnum(DB::get().soldiers["re_2"], "duration", 0.0));
    }
    EXPECT_DOUBLE_EQ(b->spell_cd["reinforce"], jnum(DB::get().spells["reinforce"], "cooldown"));
  }
}
