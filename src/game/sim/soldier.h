#pragma once
// A defending foot figure: holds a home point, blocks and fights the best ground enemy near it, throws axes,
// walks home and regenerates, dies and comes back. Kinds: "barracks", "golem", "re", "ally" and "hero"; the hero
// also levels up from the damage it deals, rallies with courage and counters blows.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rng.h"
#include "game/sim/actor.h"

namespace pw {

using json = nlohmann::ordered_json;
class Battle;
class Enemy;
class Tower;

class Soldier : public Actor {
 public:
  Soldier();

  Battle* b = nullptr;
  std::string kind = "barracks";
  std::string sid;
  Ref<Tower> tower;
  Vec3 slot{0.0f};
  double hp = 50.0, hp_max = 50.0;
  double armor = 0.0;
  double dmg_min = 1.0, dmg_max = 3.0;
  double cooldown = 1.0;
  double reach = 60.0;
  double engage = 100.0;
  double speed = 75.0;
  double regen = 5.0;
  double respawn = 10.0;
  bool dead = false;
  Ref<Enemy> target;
  double life_t = -1.0;
  json ranged = json::object();
  double aoe = 0.0;
  Rng rng;
  double _cd = 0.0;
  double _rcd = 0.0;
  double _idle_t = 0.0;
  double _dead_t = 0.0;

  // Hero only.
  int level = 1;
  double xp = 0.0;
  double _courage_t = 4.0;
  double courage_t = 0.0;

  void setup(Battle* battle, const std::string& soldier_id, const std::string& look_id, const Vec3& at,
             const std::string& k = "barracks");
  void apply_stats();
  void tick(double dt);
  void set_slot(const Vec3& p);
  void release();
  // Returns the damage that reached the soldier's health.
  double take_hit(double amount, const std::string& type, Node* src = nullptr);
  void heal(double amount);
  void target_died(Enemy* e);
  void revive();

  void move_to(const Vec3& p);
  void gain_xp(double v);

  bool is_hero() const { return kind == "hero"; }
  // Level of a power bought on the owning tower, 0 without a tower or purchase.
  int _power(const char* pid) const;
  bool _has_tower() const;

  void _find_target();
  void _fight(double dt);
  void _strike();
  void _throw(Enemy* prefer);
  void _go_home(double dt);
  void _die();
  void _hero_step(double dt);
  void _update_bar();
  // Walks a step of speed x dt towards p, never past it.
  void _step_to(const Vec3& p, double dt);

 private:
  std::vector<Enemy*> _ebuf;
  std::vector<Soldier*> _sbuf;
  uint64_t _life_gen = 0;  // bumps on every death, so a pending hide of an earlier death does nothing
};

}  // namespace pw
