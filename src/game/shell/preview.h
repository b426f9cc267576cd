#pragma once
// Preview capture: "--menushot=PATH" with any number of "--screen=NAME" stages those screens in order, waits
// 1.6 s (a timer that runs during a pause and follows the time scale), waits for one drawn frame, saves a PNG
// and quits. The "win" and "lose" screens go through the shell's whole end of a battle, so they record,
// send analytics and save like a real one.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/node.h"

namespace pw {

class Main;

class Preview : public Node {
 public:
  static constexpr double WAIT = 1.6;
  static constexpr double BATTLE_WAIT = 0.3;
  // The screen names a preview can stage.
  static const std::vector<std::string>& SCREENS();

  // Reads the shell's arguments; creates the capture as the shell's child when "--menushot=" is given
  // (the last one wins), else returns null.
  static Preview* start(Main& m);

  // Stages one screen, then runs `done` (at once, or after its own wait). Unknown names stage nothing.
  static void _dev_screen(Main& m, const std::string& name, std::function<void()> done);
  // Every tower type on the level's spots and a line of enemies on its roads, all standing still.
  static void tower_parade(Main& m);

  Preview();
  ~Preview() override;
  void process(double dt) override;

  std::string path;
  std::vector<std::string> screens;
  // "staging", "waiting", "drawing", "done"
  std::string phase = "staging";

 private:
  void _stage(size_t i);
  Main* _main = nullptr;
  int _draw_conn = -1;
  bool _drawn = false;
  // Guards callbacks of timers that outlive the capture.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace pw
