#pragma once
// What the autopilot needs of the program around it: the game shell in the game, the bare campaign runner in
// the simulation-only program. Its only way to change a battle is the battle's submit().
#include <string>

namespace pw {

class Battle;

class BotHost {
 public:
  enum class Phase { MENU, BATTLE, RESULT };
  virtual ~BotHost() = default;
  virtual Phase phase() const = 0;
  virtual Battle* current_battle() const = 0;
  virtual int start_level_id() const = 0;
  virtual bool media_mode() const = 0;
  virtual void start_level(int id) = 0;
  virtual void set_speed(int s) = 0;
  virtual void resume() = 0;
  virtual void quit() = 0;
  virtual void hide_hud() {}
  // false when there is nothing drawn to save.
  virtual bool save_screenshot(const std::string& path, bool jpg) {
    (void)path, (void)jpg;
    return false;
  }
  virtual bool can_screenshot() const { return false; }
};

}  // namespace pw
