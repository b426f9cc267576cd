#pragma once
// Game controllers through SDL: pads are found and dropped as they come and go (polled once a frame, so the
// window's event loop needs no change), the left stick moves a pointer that snaps to what can be pressed, A
// presses and releases the left button there, and the other buttons are handed to the game by name.
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/signal.h"

namespace pw {

class Gamepad {
 public:
  enum class Button { A, B, X, Y, BACK, START, LB, RB, LT, RT, UP, DOWN, LEFT, RIGHT };
  static Gamepad& get();
  // The name shown in hints: "A", "B", "Start", "LB", ...
  static const char* name(Button b);

  // Once a frame: finds and drops pads, moves the pointer from the stick and sends presses. `dt` in real
  // seconds. Does nothing until enable() was called (headless runs never touch the controller subsystem).
  void update(double dt);
  // Starts the controller subsystem (the window does this; tests may call it without a window).
  bool enable();
  bool enabled() const { return _enabled; }
  void disable();
  // Pads open now.
  int count() const { return (int)_pads.size(); }
  // True from the pad's last use until the mouse or keyboard is used again: hints show pad buttons then.
  bool in_use() const { return _in_use; }
  void pointer_used() { _in_use = false; }
  // True while the pad's own pointer events go out (listeners tell them from the mouse's).
  bool sending() const { return _sending; }

  // The pointer in viewport pixels (starts at the middle of the view).
  glm::vec2 cursor{-1.0f};
  // Full-tilt pointer speed in viewport heights per second.
  double speed = 1.0;
  // Where the pointer may come to rest, in viewport pixels (buttons, build spots); the game sets this.
  std::function<std::vector<glm::vec2>()> snap_points;
  // How far a resting pointer reaches for a snap point, in viewport heights.
  double snap_reach = 0.09;

  // Every button press but A (which is the pointer's press), for the game's own mapping.
  Signal<Button> pressed;

 private:
  struct Pad {
    void* gc = nullptr;  // SDL_GameController*
    int id = -1;         // SDL_JoystickID
    bool down[14] = {};
  };
  void _scan();
  void _send_pointer(int type);
  void _snap(glm::vec2 dir);
  std::vector<Pad> _pads;
  bool _enabled = false, _in_use = false, _moving = false, _sending = false;
};

}  // namespace pw
