// A whole shipped level played headless through the player's operations only: waves called (early too), towers
// built, upgraded along their branches, powers bought, one tower sold and its spot rebuilt, both spells cast and the
// hero sent to the front, until the battle ends.
#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "game/view/battle_view.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

struct CountingSound : SoundPlayer {
  std::map<std::string, int> plays;
  void play(const std::string& name, double, double) override { plays[name]++; }
};

// What the test's player builds, in order, on the spots closest to the road first.
const char* PLAN[] = {"barracks_1", "archer_1", "mage_1", "archer_1", "barracks_1",
                      "mage_1",     "archer_1", "mage_1", "archer_1"};

// Map distance from a point to the nearest centre lane.
double road_gap(const Battle* b, Vec2 p) {
  double best = 1e9;
  for (size_t pi = 0; pi < b->lanes.size(); pi++) {
    const Lane* ln = b->lane_of((int)pi, 1);
    for (size_t i = 0; ln && i + 1 < ln->px.size(); i++) {
      Vec2 a = ln->px[i], c = ln->px[i + 1], ab = c - a;
      float t = glm::dot(ab, ab) > 0 ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
      best = std::min(best, (double)glm::distance(p, a + ab * t));
    }
  }
  return best;
}

struct Player {
  Battle* b;
  std::vector<Holder*> spots;  // nearest to the road first
  void rank_spots() {
    for (auto& r : b->holders) spots.push_back(r.get());
    std::stable_sort(spots.begin(), spots.end(), [&](Holder* x, Holder* y) {
      return road_gap(b, DB::world_to_px(x->position)) < road_gap(b, DB::world_to_px(y->position));
    });
  }
  bool sold = false;
  int bought_powers = 0, upgrades = 0, builds = 0, meteors = 0, reinforcements = 0, early_calls = 0;
  std::set<std::string> types_seen;

  Enemy* leader() const {
    Enemy* best = nullptr;
    for (auto& r : b->enemies)
      if (Enemy* e = r.get(); e && !e->dead && (!best || e->remaining() < best->remaining())) best = e;
    return best;
  }

  void decide() {
    if (b->over) return;
    if (b->can_call_wave() && (b->next_group == 0 || b->enemies.size() < 4)) {
      if (b->next_group > 0) early_calls++;
      b->call_wave();
    }
    // Four towers first, then the cheapest upgrade along the branches (alternating the top choices between
    // spots), and further spots only while upgrades are out of reach.
    Tower* up_t = nullptr;
    std::string up_id;
    for (size_t i = 0; i < b->towers.size(); i++) {
      Tower* t = b->towers[i].get();
      const json& next = jget(t->d, "next");
      if (!t || !next.is_array() || next.empty()) continue;
      std::string tid = next[i % next.size()].get<std::string>();
      if (!up_t || b->price_of(tid) < b->price_of(up_id)) {
        up_t = t;
        up_id = tid;
      }
    }
    bool build_now = b->towers.size() < 4 || !up_t || b->price_of(up_id) > 300;
    if (up_t && !build_now && b->upgrade(up_t, up_id)) {
      upgrades++;
      types_seen.insert(up_id);
    }
    for (size_t i = 0; build_now && i < spots.size(); i++) {
      Holder* h = spots[i];
      if (!h || h->tower) continue;
      if (b->build(h, PLAN[i % 9])) builds++;
      break;  // one spot at a time, in order
    }
    if (build_now && up_t && b->towers.size() >= 4 && b->upgrade(up_t, up_id)) {
      upgrades++;
      types_seen.insert(up_id);
    }
    // Powers on the top towers.
    for (auto& r : b->towers) {
      Tower* t = r.get();
      const json& ps = jget(t->d, "powers");
      if (!ps.is_object()) continue;
      for (auto it = ps.begin(); it != ps.end(); ++it)
        if (b->buy_power(t, it.key())) bought_powers++;
    }
    // Once the field is well built, sell the first archer; its spot gets rebuilt by the plan.
    if (!sold && b->towers.size() >= 3 && b->next_group >= 3)
      for (auto& r : b->towers)
        if (Tower* t = r.get(); t && t->family == "archer") {
          b->sell(t);
          sold = true;
          break;
        }
    Enemy* lead = leader();
    if (lead) {
      Vec3 at = lead->global_position();
      if (!b->spell_locked[0] && b->spell_cd["meteor"] <= 0.0) {
        b->cast_meteor(lead->predict(1.0));
        meteors++;
      }
      if (!b->spell_locked[1] && b->spell_cd["reinforce"] <= 0.0 && !lead->flying) {
        b->cast_reinforce(at);
        reinforcements++;
      }
      if (Soldier* h = b->hero.get(); h && !h->dead && !h->target.valid()) h->move_to(at);
    }
  }
};

}  // namespace

TEST(FullLevel, Level01PlaysToAnEndWithEveryoneTakingPart) {
  load_shipped_data();
  // Veteran, so that the soldiers and the first mage at the entry do not finish every wave alone and the
  // towers further down the road get their share.
  Meta::get().m() = json{{"difficulty", "veteran"}, {"ups", json::array()}};
  Rng::seed_process(2024);
  auto rec = std::make_unique<CountingSound>();
  CountingSound* snd = rec.get();
  Kit::get().sound = std::move(rec);

  SceneTree tree;
  Battle* b = tree.root()->make_child<Battle>();
  b->setup.progress = Progress(Meta::get().m());
  b->start(1, true);
  tree.root()->make_child<BattleView>()->attach(b);
  ASSERT_TRUE(b->running);
  int ends = 0;
  bool won = false;
  b->ended.connect([&](bool w, int) {
    ends++;
    won = w;
  });

  Player pl{b};
  pl.rank_spots();
  bool barracks_blocked = false;
  const int max_frames = 60 * 60 * 15;
  int frame = 0;
  for (; frame < max_frames && !b->over; frame++) {
    if (frame % 21 == 0) pl.decide();
    tree.step();
    if (!barracks_blocked)
      for (auto& r : b->enemies)
        if (Enemy* e = r.get(); e && e->blocker && e->blocker->kind == "barracks") barracks_blocked = true;
  }

  ASSERT_TRUE(b->over) << "still running after " << frame / 60 << " s";
  EXPECT_EQ(ends, 1);
  EXPECT_GE(b->next_group, won ? b->group_count() : 1);
  EXPECT_GT(b->kills, 20);
  EXPECT_GE(pl.builds, 5);  // the sold spot rebuilt included
  EXPECT_GE(pl.upgrades, 1);
  EXPECT_TRUE(pl.sold);
  EXPECT_GT(pl.meteors, 0);
  EXPECT_GT(pl.reinforcements, 0);
  EXPECT_GT(pl.early_calls, 0);
  // Everyone took part: the families' shots, barracks soldiers holding the road, a hero that gained experience.
  EXPECT_GT(snd->plays["arrow"] + snd->plays["magic"] + snd->plays["shoot"] + snd->plays["zap"], 20);
  EXPECT_TRUE(barracks_blocked);
  ASSERT_TRUE(b->hero.valid());
  EXPECT_GT(b->hero->xp, 0.0);
  std::printf("level 1 %s after %.1f s with %d lives, %d kills, %d gold left; types reached:", won ? "won" : "lost",
              b->t_total, b->lives, b->kills, b->gold);
  for (auto& t : pl.types_seen) std::printf(" %s", t.c_str());
  std::printf("; shots: %d arrows, %d bolts\n", snd->plays["arrow"], snd->plays["magic"]);
  Kit::get().sound = std::make_unique<SoundPlayer>();
}
