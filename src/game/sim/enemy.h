#pragma once
// An attacking figure: walks its lane, suffers status effects, fights the soldier that blocks it, shoots,
// takes damage through shield and armour, and uses its timed special abilities.
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rng.h"
#include "game/sim/actor.h"

namespace pw {

using json = nlohmann::ordered_json;
class Battle;
class Soldier;
struct Lane;

class Enemy : public Actor {
 public:
  Enemy();
  // Waves and transformations make enemies during steps: their memory is reused (each is still built fresh).
  static void* operator new(std::size_t n);
  static void operator delete(void* p, std::size_t n);

  Battle* b = nullptr;
  std::string id;
  // The catalogue record as it was at the spawn; enemies of a kind share one copy while the record is unchanged.
  std::shared_ptr<const json> rec;
  const json& d() const { return *rec; }
  double hp = 1.0;
  double hp_max = 1.0;
  double armor = 0.0;
  double marmor = 0.0;
  double speed = 30.0;
  bool flying = false;
  bool boss = false;
  int gold = 0;
  int lives = 1;
  int path_i = 0;
  const Lane* lane = nullptr;
  double dist = 0.0;
  bool dead = false;
  Ref<Soldier> blocker;
  Rng rng;
  double slow_t = 0.0;
  double slow_f = 1.0;
  double root_t = 0.0;
  double root_dps = 0.0;
  double poison_t = 0.0;
  double poison_dps = 0.0;
  double rage_t = 0.0;
  json rage_buff;  // null until a rage is given (read only through jnum)
  int shield_hits = 0;
  double armor_shred = 0.0;
  double _melee_cd = 0.0;
  double _ranged_cd = 0.0;
  // Seconds held with nothing hurting it; past STALL_SECS the enemy walks on (until a blow lands again): a
  // battle where no blow can ever land on a held enemy would otherwise never end. Every fight of the shipped
  // levels lands a blow well inside that time (their LEVEL lines are the same with and without this).
  static constexpr double STALL_SECS = 40.0;
  double _stall_t = 0.0;
  bool walking_on() const { return _stall_t > STALL_SECS; }
  // Countdown per special, always in the fixed processing order.
  std::vector<std::pair<std::string, double>> _spec_t;

  static const char* const SPECIALS[8];

  void setup(Battle* battle, const std::string& eid, int p_i, const Lane* sub_lane, double start_dist = 0.0);
  void tick(double dt);
  double remaining() const;
  Vec3 predict(double t) const;
  double cur_speed() const;
  void _place();
  // Map point at distance s along a lane (clamped to its ends). `seg` remembers the segment between calls; the
  // answer is the same with or without it.
  static Vec2 sample(const Lane& ln, double s, size_t* seg = nullptr);

  double take(double amount, const std::string& type, Node* src = nullptr, bool fx = true, double pierce = 0.0);
  void heal(double amount);
  void give_shield(int hits);
  void die(Node* src = nullptr);
  void release_blocker();
  void _bar();
  void _specials(double dt);

  void _fight(double dt);
  bool _ranged(double dt);

 private:
  void _run_special(const std::string& key, double& countdown);
  // Typed copies of the record's hot keys, read once at set-up.
  bool _has_melee = false, _has_ranged = false, _has_regen = false;
  double _regen = 0.0;
  double _melee_cool = 1.0, _melee_min = 0.0, _melee_max = 0.0;
  std::string _melee_type = "physical";
  double _rng_range = 0.0, _rng_min_range = 0.0, _rng_cool = 1.0, _rng_min = 0.0, _rng_max = 0.0;
  std::string _rng_type = "physical";
  std::vector<Enemy*> _ebuf;
  std::vector<Soldier*> _sbuf;
  size_t _seg = 0;
};

}  // namespace pw
