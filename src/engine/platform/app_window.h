#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context, its event pump and the frame pacing.
// With no display (no DISPLAY/WAYLAND_DISPLAY and SDL_VIDEODRIVER unset) it opens on SDL's offscreen driver
// only when allowed (runs that save pictures), so a game started without a screen says so instead of running
// unseen. The renderer lives one module up; see engine/kit/app_runner.h
// for the loop that ties window, renderer and kit backends together.
#include <functional>
#include <string>

#include <glm/glm.hpp>

namespace pw {

class SceneTree;

struct WindowOptions {
  std::string title = "Pathwarden";
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool resizable = true;
  bool vsync = true;
  int msaa = 4;  // samples of the scene pass (the renderer's own buffer; 0 or 1 turns it off, so does its low tier)
  bool hidden = false;          // no visible window (tests); the offscreen driver never shows one anyway
  bool allow_offscreen = true;  // without a reachable display, draw on SDL's offscreen driver instead of failing
};

class AppWindow {
 public:
  AppWindow() = default;
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Opens the window and its GL context and makes it current. False on failure, the reason in last_error().
  bool open(const WindowOptions& opts);
  const std::string& last_error() const { return _error; }
  void close();
  bool is_open() const { return _window != nullptr; }
  static AppWindow* current() { return _current; }

  // Drains SDL's queue into the main viewport (size, input signals) and the tree (app_paused).
  // Returns false once the window was asked to close (the viewport's quit flag is set too).
  bool pump_events(SceneTree* tree);
  void swap();
  void toggle_fullscreen();
  void set_size(int w, int h);

  glm::ivec2 drawable_size() const;
  const std::string& video_driver() const { return _driver; }
  bool offscreen() const { return _driver == "offscreen"; }
  void* sdl_window() const { return _window; }

 private:
  bool _open(const WindowOptions& opts);
  std::string _error;
  void* _window = nullptr;  // SDL_Window
  void* _gl = nullptr;      // SDL_GLContext
  std::string _driver;
  bool _fullscreen = false;
  static AppWindow* _current;
};

// Seconds on a steady clock, for frame timing.
double now_seconds();

}  // namespace pw
