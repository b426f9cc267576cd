#pragma once
// The game shell: owns the camera, the interface layer, the battle and the autopilot; runs the menu -> battle ->
// result state machine, applies speed and pause, records outcomes.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/kit/kit.h"
#include "engine/scene/camera3d.h"
#include "game/bot/bot_host.h"
#include "game/sim/event.h"
#include "game/sim/replay.h"

namespace pw {

class Battle;
class BattleView;
class UI;
class Autopilot;

class Main : public Node3D, public BotHost {
 public:
  enum class State { MENU, BATTLE, RESULT };
  static constexpr double PITCH = 44.427;
  static constexpr double VIEW_H = 24.0;

  // args: the user arguments of the command line, in their order.
  explicit Main(std::vector<std::string> args = {});
  ~Main() override;

  State state = State::MENU;
  Ref<Battle> battle;
  Ref<BattleView> view;
  Camera3D* cam = nullptr;
  UI* ui = nullptr;
  int level_id = 1;
  bool media = false;
  Ref<Autopilot> bot;
  bool revived = false;
  LookRecord _look;
  Vec2 _fit_vp{0.0f, 0.0f};
  // A drawn level start, until its first frame and its full ground were shown (the log says when).
  double _started_at = 0.0;
  bool _start_shown = false, _coarse_ground = false;
  void _report_start();

  void enter_tree() override;
  void process(double dt) override;

  void to_menu();
  void start_level(int id);
  void set_speed(int s);
  void pause();
  void resume();
  void revive();
  int next_level() const;
  // The title menu stands over this level's field.
  static constexpr int MENU_LEVEL = 1;
  // A level the player is likely to start next: its ground is painted ahead while a menu is shown.
  void expect_level(int id);

  // The autopilot's view of the shell.
  Phase phase() const override;
  Battle* current_battle() const override;
  int start_level_id() const override { return level_id; }
  bool media_mode() const override { return media; }
  void quit() override;
  void hide_hud() override;
  bool save_screenshot(const std::string& path, bool jpg) override;
  bool can_screenshot() const override;

  // What the shell does with the battle's events after the view has shown them.
  void _on_event(const BattleEvent& ev);
  // A new battle (and its view) under the shell; play = false for the menu's still backdrop.
  Battle* _new_battle(int id, bool play);
  void _fit_camera();
  void _load_sounds();
  void _clear_battle();
  void _menu_showcase();
  // ev: the end as the battle announced it (null: the battle as it stands now).
  void _on_ended(bool win, int stars, const BattleEvent* ev = nullptr);
  void _on_app_paused();
  void _on_input(const struct InputEvent& ev);

  // The names of the sounds registered at start-up, in order.
  static const std::vector<std::string>& SOUNDS();
  // "WIDTHxHEIGHT" with nothing after it, each 1 to 16384.
  static bool parse_size(const std::string& v, int& w, int& h);

  // Supplies the interface layer (the default draws nothing); set before the shell enters the tree.
  static UI* (*make_ui)();
  // Hook for the second pass over the arguments (autopilot, previews); set by the app.
  std::function<void(Main&)> second_pass;

  const std::vector<std::string>& args() const { return _args; }
  std::string capture_size;  // "--capture-size=" value, applied by the platform
  std::string record_path;   // "--record=": every battle played is appended to it when it ends
  // Writes the current battle to the record file (once), if one was asked for.
  void _record_battle();
  // "--replay=" in a window: plays the file's battles one after another, then prints the result and quits.
  void _replay_next();

 private:
  std::vector<std::string> _args;
  std::vector<ReplayBattle> _replay;
  size_t _replay_i = 0;
  Ref<ReplayDriver> _driver;
  ReplayResult _replay_result;
  bool _started = false;
  int _tap_conn = -1, _pause_conn = -1, _size_conn = -1;
};

}  // namespace pw
