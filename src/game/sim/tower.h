#pragma once
// A built tower on a build spot: its type and crew, its economy hooks, freezing, its per-frame step with the
// regular attack of its family, the powers bought on it, and the garrison of barracks (and the golem).
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node3d.h"
#include "engine/core/rng.h"
#include "game/sim/ids.h"

namespace pw {

using json = nlohmann::ordered_json;
class Battle;
class Holder;
class Soldier;
class Enemy;
class Actor;

class Tower : public Node3D {
 public:
  Tower() : Node3D("Tower") {}

  Battle* b = nullptr;
  EntityId uid = 0;
  Ref<Holder> holder;
  std::string id;
  json d = json::object();
  std::string family;
  int spent = 0;
  std::map<std::string, int> powers;
  Vec3 rally{0.0f};
  std::vector<Ref<Soldier>> soldiers;
  double frozen_t = 0.0;
  Rng rng;
  std::vector<Actor*> crew;  // children of this tower
  double range_px = 0.0;
  double _cd = 0.0;
  std::map<std::string, double> _pcd;
  double top = 2.0;
  // Whether the ice shows: frozen for more than a hair of time.
  bool is_frozen() const;

  void setup(Battle* battle, Holder* h, const std::string& tid);
  void set_type(const std::string& tid);
  int refund() const;
  int power_price(const std::string& pid) const;
  void buy_power(const std::string& pid);
  void remove();
  void freeze(double secs);
  void tick(double dt);
  void set_rally(const Vec3& p);

  // Level bought of a power (0 when none).
  int level_of(const std::string& pid) const;
  double range_factor() const;
  double damage_factor() const;
  Vec3 _muzzle(int i = 0) const;
  double _roll();
  void _fire(Enemy* target);
  static void _mage_mods(Enemy* e);

  // Powers.
  bool _ready_power(const std::string& pid, double cd);
  void _powers(double dt);
  void _tesla(Enemy* tgt);
  void _barracks_powers();

  // Garrison.
  void _sync_soldiers();
  Vec3 _slot(int i, int n) const;

 private:
  // The family and type as small codes, so the frame step compares no strings.
  enum Fam { F_NONE, F_ARCHER, F_BARRACKS, F_MAGE, F_ARTILLERY };
  enum Kind { K_OTHER, K_MUSKETEER, K_RANGER, K_ARCANE, K_SORCERER, K_BERTHA, K_TESLA, K_PALADIN };
  Fam _fam = F_NONE;
  Kind _kind = K_OTHER;
  // True when a power is bought and its cooldown has run out: the first half of the power gate.
  bool _may_act(const char* pid) const;
  const json& _prec(const char* pid) const;
  void _crew_idle(double dt);
  void _sniper();
  void _shrapnel();
  void _thorn();
  void _disintegrate();
  void _teleport();
  void _polymorph();
  void _missile();
  void _cluster();
  std::vector<Enemy*> _ebuf;
  std::vector<Enemy*> _struck;
};

}  // namespace pw
