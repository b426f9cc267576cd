#pragma once
// The simulation's side of an animated figure (enemy, soldier, tower crew): its size, its head point, the death
// fade that ends its life, and what it shows (action, facing, health bar). The view reads the shown state to
// drive the figure's body; nothing here draws and no rule reads it back.
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/node3d.h"
#include "game/sim/ids.h"

namespace pw {

class Battle;

class Actor : public Node3D {
 public:
  explicit Actor(std::string name = "Actor") : Node3D(std::move(name)) {}

  // Never reused within one battle; 0 until the battle registers the actor.
  EntityId uid = 0;
  // The battle this figure belongs to (an ancestor, so it outlives it); may stay null.
  Battle* battle = nullptr;

  std::string look_id;
  double height = 1.0;
  double hover = 0.0;
  double _lock_t = 0.0;

  // What the figure shows; written by the rules, read by the view.
  struct Show {
    std::string action;      // "walk", "idle", "attack"...
    uint32_t serial = 0;     // bumps on every (re)start of an action
    bool forced = false;     // the last start restarts the clip even when it is already playing
    double speed = 1.0;      // clip speed of the last start
    double walk_rate = 1.0;  // speed scale of the walking clip
    Vec3 facing{0.0f};       // the last direction the figure turned towards
    uint32_t turns = 0;      // bumps on every turn
    double bar_w = 0.0;      // health bar width, 0 without a bar
    double bar_f = 1.0;
    Color bar_c{1.0f};
    bool bar_shown = true;
    bool dying = false;
  } show;

  // Size and hover from the figure table.
  void setup_figure(const std::string& look, double scale_mul = 1.0);
  void play(const std::string& action, bool force = false, double speed = 1.0);
  bool showing(const char* action) const {
    const size_t n = std::strlen(action);
    return show.action.size() == n && std::memcmp(show.action.data(), action, n) == 0;
  }
  void play(const char* action, bool force = false, double speed = 1.0) {
    // A literal's length is known here, so an action already playing costs one short comparison.
    if (!force && showing(action)) return;
    _start(action, force, speed);
  }
  void act(const std::string& action, double lock = 0.5, double speed = 1.0);
  void loop_anim(const std::string& action, double dt);
  void loop_anim(const char* action, double dt) {
    if (_lock_t > 0.0) {
      _lock_t -= dt;
      return;
    }
    play(action);
  }
  void face(const Vec3& dir);
  void make_bar(double width = 0.9);
  void set_bar(double f, const Color& c);
  void set_bar(double f, const char* hex);
  Vec3 head_pos() const;
  // Plays "die" where the model has it, shrinks away and frees the figure; the timing is part of the rules
  // (shots still home on a dying figure until it is gone).
  void die_fx(double secs = 1.1);

  // "#rrggbb" or "#rrggbbaa" (the '#' is optional); white for anything else.
  static Color color_from_hex(const std::string& hex);

 private:
  void _start(const char* action, bool force, double speed);
};

}  // namespace pw
