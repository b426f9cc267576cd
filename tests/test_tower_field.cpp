// Every tower type with every power at its top level, on a field crowded with every kind of enemy (bosses that
// freeze and shoot included), stepped through the battle's own frame: nothing breaks and every active power gets
// used.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "engine/core/scene_tree.h"
#include "game/data/db.h"
#include "game/data/meta.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "game/sim/holder.h"
#include "game/sim/soldier.h"
#include "game/sim/tower.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Two straight roads of three sub-lanes with twelve spots along each, rallying onto the road.
json field_level() {
  json paths = json::array(), holders = json::array();
  for (int p = 0; p < 2; p++) {
    double y0 = 250.0 + p * 280.0;
    json path = json::array();
    for (int s = 0; s < 3; s++)
      path.push_back(json::array({{-60.0, y0 + (s - 1) * 22.0}, {1090.0, y0 + (s - 1) * 22.0}}));
    paths.push_back(path);
    for (int i = 0; i < 12; i++) {
      double x = 60.0 + i * 82.0, side = (i % 2) ? 75.0 : -75.0;
      holders.push_back({{"id", std::to_string(p * 12 + i)}, {"x", x}, {"y", y0 + side}, {"rx", x}, {"ry", y0}});
    }
  }
  return json{{"id", 992},
              {"cash", 0},
              {"lives", 100000},
              {"paths", paths},
              {"holders", holders},
              {"exits", json::array()},
              {"flags", json::array()},
              {"groups", json::array({json{{"waves", json::array()}}})}};
}

}  // namespace

TEST(TowerField, AllTypesAllPowersAgainstEveryEnemy) {
  load_shipped_data();
  Meta::get().m() = json{{"difficulty", "normal"}, {"ups", json::array()}};
  // Every upgrade owned, so every factor and hit effect is on the path too.
  for (auto& c : DB::get().meta["classes"])
    for (auto& it : c["items"]) Meta::get().m()["ups"].push_back(it["id"]);
  DB::get()._level_cache[992] = field_level();
  Rng::seed_process(7);

  SceneTree tree;
  Battle* b = tree.root()->make_child<Battle>();
  b->start(992, true);
  b->gold = 100000000;
  std::vector<std::string> types;
  for (auto it = DB::get().towers.begin(); it != DB::get().towers.end(); ++it) types.push_back(it.key());
  ASSERT_EQ(types.size(), 20u);
  for (size_t i = 0; i < b->holders.size(); i++) {
    Holder* h = b->holders[i].get();
    ASSERT_TRUE(b->build(h, types[i % types.size()]));
    Tower* t = h->tower.get();
    const json& ps = jget(t->d, "powers");
    for (auto it = ps.begin(); ps.is_object() && it != ps.end(); ++it)
      while (b->buy_power(t, it.key())) {
      }
  }

  std::vector<std::string> kinds;
  for (auto it = DB::get().enemies.begin(); it != DB::get().enemies.end(); ++it) kinds.push_back(it.key());
  // Power uses seen: a cooldown that jumps up means the power acted.
  std::map<std::pair<Tower*, std::string>, double> last;
  std::set<std::string> used;
  int spawned = 0;
  for (int frame = 0; frame < 60 * 90; frame++) {
    if (frame % 30 == 0)
      for (int k = 0; k < 8 && b->enemies.size() < 250; k++, spawned++)
        b->spawn_enemy(kinds[(size_t)spawned % kinds.size()], spawned % 2, b->lane_of(spawned % 2, spawned % 3), 0.0);
    tree.step();
    for (auto& r : b->towers)
      if (Tower* t = r.get())
        for (auto& [pid, cd] : t->_pcd) {
          auto key = std::make_pair(t, pid);
          auto it = last.find(key);
          if (it != last.end() && cd > it->second + 1e-6) used.insert(pid);
          last[key] = cd;
        }
  }
  EXPECT_FALSE(b->over);
  EXPECT_EQ(b->towers.size(), 24u);
  EXPECT_GT(b->kills, 100);
  for (const char* pid :
       {"sniper", "shrapnel", "thorn", "disintegrate", "teleport", "polymorph", "missile", "cluster", "healing"})
    EXPECT_TRUE(used.count(pid)) << pid << " never acted";
  // Every garrison is still complete in number (dead ones wait to come back).
  for (auto& r : b->towers) {
    Tower* t = r.get();
    int want = t->id == "sorcerer" ? 1 : jint(t->d, "soldiers", 0);
    EXPECT_EQ((int)t->soldiers.size(), want) << t->id;
    for (auto& s : t->soldiers) EXPECT_TRUE(s.valid()) << t->id;
  }
}
