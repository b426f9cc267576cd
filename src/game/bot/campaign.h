#pragma once
// The bare campaign runner of the simulation-only program: what the game shell does around a battle for the
// autopilot (start a level, keep the speed, hear the end, record the stars, save), with no window, view,
// interface or sound. Its battles, their seeds and the autopilot's lines are the game's own.
#include <string>
#include <vector>

#include "engine/core/node.h"
#include "game/bot/bot_host.h"
#include "game/sim/event.h"

namespace pw {

class Battle;
class Autopilot;

class Campaign : public Node, public BotHost {
 public:
  explicit Campaign(std::vector<std::string> args);
  void enter_tree() override;

  Phase phase() const override { return _phase; }
  Battle* current_battle() const override;
  int start_level_id() const override { return _level; }
  bool media_mode() const override { return _media; }
  void start_level(int id) override;
  void set_speed(int s) override;
  void resume() override {}
  void quit() override { quit_requested = true; }

  // The battle's events, heard after each step (as the game's view hears them).
  void on_event(const BattleEvent& ev);

  bool quit_requested = false;
  std::string record_path;
  class SaveStore* store = nullptr;  // saved after every battle, as the game does
  // Writes the battle under way to the record file; the runner calls it before it goes.
  void finish();

 private:
  void _clear_battle();
  std::vector<std::string> _args;
  Phase _phase = Phase::MENU;
  int _level = 1;
  bool _media = false;
  Ref<Node> _battle, _tap;
};

}  // namespace pw
