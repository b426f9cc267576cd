#pragma once
// The main viewport: its drawing size in pixels and the input that reaches it. The window backend fills these;
// headless runs keep a fixed size (1920x1080 unless --capture-size says otherwise).
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/signal.h"

namespace pw {

struct InputEvent {
  enum class Type { MOUSE_DOWN, MOUSE_UP, MOUSE_MOVE, WHEEL, KEY_DOWN, KEY_UP, TOUCH_DOWN, TOUCH_UP, TOUCH_MOVE };
  Type type = Type::MOUSE_DOWN;
  glm::vec2 pos{0.0f};  // window pixels
  int button = 1;       // 1 left, 2 middle, 3 right
  int key = 0;          // SDL keycode
  bool consumed = false;
};

class Viewport {
 public:
  static Viewport& main();
  glm::ivec2 size() const { return _size; }
  void set_size(glm::ivec2 s);
  // Window content scale (HiDPI); 1 when unknown.
  float content_scale = 1.0f;
  bool has_window = false;
  // Drawing size fixed (--capture-size): window resizes no longer change size(); the window shows it scaled.
  bool keep_size = false;
  // Whether the engine writes a movie (fixed 960x540 window).
  bool writing_movie = false;

  Signal<glm::ivec2> size_changed;
  // Every input event, in arrival order; the interface layer marks what it takes as consumed.
  Signal<InputEvent&> input;
  // What no control took reaches the game shell.
  Signal<const InputEvent&> unhandled_input;

  // Screenshot of the last drawn frame; the renderer installs this. False when nothing can be captured.
  std::function<bool(const std::string& path, bool jpg, float quality)> save_screenshot;
  // Asks the platform to quit at the end of the frame.
  bool quit_requested = false;
  int exit_code = 0;

 private:
  glm::ivec2 _size{1920, 1080};
};

}  // namespace pw
