// Construction: prices with upgrade factors, locks, builds, upgrades, powers and sales.
#include "game/sim/holder.h"
#include "game/sim/tower.h"
#include "test_battle_support.h"

using namespace pw;
using pwtest::BattleFixture;

namespace {
// Sets an upgrade parameter in the catalogue for the test's lifetime.
struct ParamOverride {
  // Points straight into the shared catalogue, so its meta records must not be reloaded or
  // rearranged while an override is alive.
  json* slot = nullptr;
  json old;
  // The upgrade id has to exist in one of the classes, because slot is set only on a match.
  ParamOverride(const std::string& up, const std::string& key, double v) {
    for (auto& c : DB::get().meta["classes"])
      for (auto& it : c["items"])
        if (it["id"] == up) slot = &it["params"][key];
    old = *slot;
    *slot = v;
  }
  // Runs on an early return from a failed ASSERT as well, so a changed parameter does not leak
  // into other tests.
  ~ParamOverride() { *slot = old; }
};
}  // namespace

TEST_F(BattleFixture, PricesTakeTheFamilyFactorsAndRoundHalvesAwayFromZero) {
  start("empty", false);
  EXPECT_EQ(b->price_of("artillery_1"), 125);
  set_ups({"engineer_field_logistics", "mage_hermetic_study"});
  // The factors are fixed here so that the expected prices do not move with the shipped balance.
  // For artillery_1, 125 x 0.5 = 62.5 goes up to 63.
  ParamOverride art("engineer_field_logistics", "cost_factor", 0.5);
  ParamOverride mag("mage_hermetic_study", "cost_factor", 0.9);
  struct C {
    const char* tid;
    int want;
  } cases[] = {{"artillery_1", 63},   // 62.5
               {"artillery_2", 173},  // 172.5: not banker's rounding
               {"mage_2", 234},       // 260 x 0.9
               {"archer_1", 70},      // other families pay the catalogue price
               {"barracks_2", 180}};
  for (auto c : cases) EXPECT_EQ(b->price_of(c.tid), c.want) << c.tid;

  // An upgrade costs the full factored price of the target.
  b->gold = 90 + 234;
  Tower* t = nullptr;
  ASSERT_TRUE(b->build(b->holders[0].get(), "mage_1"));
  t = b->holders[0]->tower.get();
  ASSERT_TRUE(b->upgrade(t, "mage_2"));
  EXPECT_EQ(b->gold, 0);
  EXPECT_EQ(t->spent, 90 + 234);
}

TEST_F(BattleFixture, BuildNeedsTheGoldAndAFreeSpot) {
  start("empty", false);
  Holder* h = b->holders[0].get();
  // One short of the price of 70: the refusal must neither take gold nor leave a tower behind.
  b->gold = 69;
  EXPECT_FALSE(b->build(h, "archer_1"));
  EXPECT_EQ(b->gold, 69);
  EXPECT_TRUE(b->towers.empty());
  b->gold = 70;
  ASSERT_TRUE(b->build(h, "archer_1"));
  EXPECT_EQ(b->gold, 0);
  Tower* t = h->tower.get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->spent, 70);
  EXPECT_EQ(t->holder.get(), h);
  EXPECT_EQ(b->towers.size(), 1u);
  // A built spot hides its flag but keeps its pad; selling brings the flag back, as the sale test
  // checks.
  EXPECT_FALSE(flag_shown(h));
  EXPECT_TRUE(part(h, "Pad")->visible);
  b->gold = 1000;
  EXPECT_FALSE(b->build(h, "archer_1")) << "the spot already holds a tower";
  EXPECT_EQ(b->gold, 1000);
}

TEST_F(BattleFixture, LocksByFamilyAndIdWhilePrebuiltOfALockedFamilyStands) {
  start("locks", false);
  ASSERT_EQ(b->towers.size(), 1u);
  Tower* pre = b->holders[0]->tower.get();
  ASSERT_NE(pre, nullptr);
  EXPECT_EQ(pre->id, "mage_1");
  EXPECT_EQ(pre->spent, 0);
  EXPECT_EQ(b->gold, 500) << "prebuilt towers are free";

  struct C {
    const char* tid;
    bool ok;
  } cases[] = {{"mage_1", false},  {"sorcerer", false}, {"archer_2", false},
               {"archer_1", true}, {"archer_3", true},  {"artillery_1", true}};
  // archer_2 is refused while archer_1 and archer_3 pass, so a lock can hold a single id without
  // closing its family.
  for (auto c : cases) EXPECT_EQ(b->can_build(c.tid), c.ok) << c.tid;

  // Far more than any price used here, so a refusal can only come from the locks. The one accepted
  // build is the only charge at the end.
  b->gold = 10000;
  EXPECT_FALSE(b->build(b->holders[1].get(), "mage_1"));
  EXPECT_FALSE(b->upgrade(pre, "mage_2")) << "upgrades into a locked family are refused too";
  ASSERT_TRUE(b->build(b->holders[1].get(), "archer_1"));
  Tower* a = b->holders[1]->tower.get();
  EXPECT_FALSE(b->upgrade(a, "archer_2"));
  EXPECT_EQ(a->id, "archer_1");
  EXPECT_EQ(b->gold, 10000 - 70);
}

TEST_F(BattleFixture, SellPaysTheRefundShareOfEverythingSpent) {
  start("locks", false);
  Tower* pre = b->holders[0]->tower.get();
  int g = b->gold;
  b->sell(pre);
  EXPECT_EQ(b->gold, g) << "a prebuilt tower cost nothing and pays nothing";
  EXPECT_TRUE(b->towers.empty());
  EXPECT_EQ(b->holders[0]->tower.get(), nullptr);
  EXPECT_TRUE(flag_shown(b->holders[0].get()));

  // Built and upgraded: the refund share of build and upgrade prices together.
  b->locked.clear();
  b->gold = 70 + 180;
  Holder* h = b->holders[1].get();
  ASSERT_TRUE(b->build(h, "archer_1"));
  Tower* t = h->tower.get();
  // Refused for want of gold, and the tower and the 180 must survive it, since the next line
  // spends them.
  ASSERT_TRUE(b->upgrade(t, "archer_3") == false);  // 340 is more than the 180 left
  ASSERT_TRUE(b->upgrade(t, "archer_2"));
  EXPECT_EQ(t->spent, 250);
  b->sell(t);
  EXPECT_EQ(b->gold, 150);  // 0.6 x 250

  // Prebuilt, then upgraded: pays back a share of the upgrade only.
  Tower* p = b->_build(b->holders[2].get(), "archer_1", 0);
  // The last argument of _build was 0, so the tower starts with nothing spent and these 180 become
  // its whole record.
  b->gold = 180;
  ASSERT_TRUE(b->upgrade(p, "archer_2"));
  b->sell(p);
  // 0.6 x 180 = 108; the prebuilt part adds nothing.
  EXPECT_EQ(b->gold, 108);
  EXPECT_TRUE(b->towers.empty());
}

TEST_F(BattleFixture, PowersStopAtTheirMaxWhateverTheGold) {
  start("empty", false);
  Holder* h = b->holders[0].get();
  // Placed directly with 0 spent, so t->spent below holds the powers alone.
  Tower* t = b->_build(h, "musketeer", 0);
  ASSERT_NE(t, nullptr);
  b->gold = 100000;
  int spent = 0;
  for (int i = 0; i < 3; i++) {
    // Read before buying, because the price depends on the level already owned: 250, then 400,
    // then 550.
    int price = t->power_price("sniper");
    ASSERT_TRUE(b->buy_power(t, "sniper")) << i;
    spent += price;
  }
  EXPECT_EQ(t->powers["sniper"], 3);
  EXPECT_EQ(t->spent, spent);
  EXPECT_EQ(spent, 250 + 400 + 550);
  // 98800 gold is left, so the fourth purchase fails on the maximum and not on the price.
  EXPECT_FALSE(b->buy_power(t, "sniper"));
  EXPECT_EQ(b->gold, 100000 - spent);
  // Now the reverse case: the level is free, but one gold is missing.
  b->gold = t->power_price("shrapnel") - 1;
  EXPECT_FALSE(b->buy_power(t, "shrapnel"));
  EXPECT_EQ(t->spent, spent);
}

TEST_F(BattleFixture, ASoldTowerCannotBeSoldOrPaidIntoAgainAndUnknownIdsAreRefused) {
  start("empty", false);
  b->gold = 70;
  Holder* h = b->holders[0].get();
  ASSERT_TRUE(b->build(h, "archer_1"));
  Tower* t = h->tower.get();
  b->sell(t);  // freed at the end of the frame, still reachable until then
  // 0.6 x 70 = 42.
  EXPECT_EQ(b->gold, 42);
  b->sell(t);
  EXPECT_EQ(b->gold, 42) << "a second sale in the same frame pays nothing";
  // Plenty of gold, so the refusals below come from the tower being sold or the id being unknown.
  // All of this happens without a step, while t can still be reached.
  b->gold = 100000;
  EXPECT_FALSE(b->upgrade(t, "archer_2"));
  EXPECT_FALSE(b->buy_power(t, "sniper"));
  EXPECT_EQ(b->gold, 100000);
  EXPECT_FALSE(b->build(h, "no_such_tower"));
  // The spot was freed by the sale, and a refused build must leave it empty.
  EXPECT_EQ(h->tower.get(), nullptr);
  EXPECT_EQ(b->gold, 100000);
}
