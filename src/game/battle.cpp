/*
 * Sets up a level's gold, lives and random seed from its data, and rates the lives left in stars.
 */
#include "game/battle.h"

#include "game/db.h"

namespace pw {

void Battle::start(int id, bool play) {
  level_id = id;
  lv = &DB::get().level(id);
  // The seed depends only on the level, so level 3 starts from 780 each time.
  rng.set_seed(777 + id);
  gold = jint(*lv, "cash", 0);
  lives = jint(*lv, "lives", 20);
  lives_max = lives;
  running = play;
  next_group = 0;
  next_t = -1.0;
}

const json& Battle::groups() const { return lv ? jget(*lv, "groups") : jget(json(), "groups"); }

int Battle::stars() const {
  const json& s = jget(DB::get().rules, "stars");
  // By default 18 lives earn three stars, 10 two.
  if (lives >= jint(s, "three", 18)) return 3;
  if (lives >= jint(s, "two", 10)) return 2;
  return 1;
}

const Lane* Battle::lane_of(int, int) const { return nullptr; }
Enemy* Battle::spawn_enemy(const std::string&, int, const Lane*, double) { return nullptr; }
Tower* Battle::_build(Holder*, const std::string&, int) { return nullptr; }

}  // namespace pw
