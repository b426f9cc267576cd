#pragma once
// One level in play, or the still backdrop of the title menu.
// (First version: the state the game shell needs; the simulation fills in around it.)
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/scene/node3d.h"

namespace pw {

using json = nlohmann::ordered_json;
class Main;
class Holder;
class Tower;
class Enemy;
class Soldier;

// One sub-lane of a road: points, cumulative lengths (single precision) and total length, in map pixels.
struct Lane {
  std::vector<Vec2> px;
  std::vector<float> cum;
  double len = 0.0;
};

class Battle : public Node3D {
 public:
  Battle() : Node3D("Battle") {}

  Main* main = nullptr;
  int level_id = 1;
  const json* lv = nullptr;
  std::vector<std::vector<Lane>> lanes;
  std::vector<Ref<Holder>> holders;
  std::vector<Ref<Tower>> towers;
  std::vector<Ref<Enemy>> enemies;
  std::vector<Ref<Soldier>> soldiers;
  Ref<Soldier> hero;
  int gold = 0;
  int lives = 20;
  int lives_max = 20;
  int next_group = 0;
  double next_t = -1.0;
  double next_t_full = 1.0;
  bool running = false;
  bool over = false;
  double t_total = 0.0;
  int kills = 0;
  Rng rng;

  Signal<bool, int> ended;
  Signal<int> hero_leveled;
  Signal<int> wave_started;

  void start(int id, bool play = true);
  const json& groups() const;
  int stars() const;
  const Lane* lane_of(int path_i, int sub_i) const;
  Enemy* spawn_enemy(const std::string& eid, int path_i, const Lane* ln, double at_dist = 0.0);
  Tower* _build(Holder* h, const std::string& tid, int price);
};

}  // namespace pw
