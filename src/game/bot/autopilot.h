#pragma once
// Plays the game unattended: builds by a simple plan, calls waves, casts spells, moves the hero, spends stars,
// prints a line per level and a summary, and takes screenshots at set times.
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/rng.h"
#include "game/bot/bot_host.h"

namespace pw {

using json = nlohmann::ordered_json;
class Battle;
class Holder;

class Autopilot : public Node {
 public:
  Autopilot() : Node("Autopilot") { process_mode = ProcessMode::ALWAYS; }

  BotHost* main = nullptr;
  double limit_sec = 600.0;
  std::string shot_dir;
  std::string shot_ext = "png";
  std::string shot_prefix = "shot_";
  std::vector<double> shot_times = {3.0, 8.0, 15.0, 30.0};
  double _t = 0.0;
  int _shot_i = 0;
  std::vector<json> _runs;
  double _think = 0.0;
  std::map<Holder*, std::string> _plan;
  std::vector<Ref<Holder>> _order;
  Rng _rng{2024};
  int _level = 1;
  double _wait = 0.0;

  // Reads "--autotest[=N]" and the shot options from the shell's arguments.
  void configure(const std::vector<std::string>& args);

  void enter_tree() override;
  void process(double dt) override;

  void _start();
  void _play(double dt);
  void _make_plan();
  void _spend(Battle* b);
  void _spells(Battle* b);
  void _hero(Battle* b);
  void _spend_stars();
  void _log_level(const std::string& note = "");
  void _report();
  void _shoot();

  // The screenshot file for index i (without writing it).
  std::string shot_path(int i) const;

 private:
  bool _set_up = false;
  bool _done = false;
  bool _warned_shot = false;
  std::vector<class Enemy*> _near;
};

}  // namespace pw
