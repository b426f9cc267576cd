#include "engine/platform/app_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <SDL.h>

#include "engine/core/scene_tree.h"
#include "engine/platform/viewport.h"

namespace pw {

AppWindow* AppWindow::_current = nullptr;

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

AppWindow::~AppWindow() { close(); }

static bool has_display() {
  const char* d = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (d && *d) || (w && *w);
}

// Offscreen drawing asked for by name, through the environment or by open() below.
static bool offscreen_asked() {
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return (drv && std::string(drv) == "offscreen") || (hint && std::string(hint) == "offscreen");
}

bool AppWindow::open(const WindowOptions& opts) {
  if (_window) return true;
  _error.clear();
  const char* drv = std::getenv("SDL_VIDEODRIVER");
  bool chosen = drv && *drv;
  // A driver picked by an earlier window of this process is not a choice for this one.
  if (!chosen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (!chosen && !has_display()) {
    if (!opts.allow_offscreen) {
      _error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are unset)";
      return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return _open(opts);
  }
  // Only an X display named: ask for X alone, so that a display that cannot be reached fails here instead of
  // SDL probing Wayland (which complains on stderr) and settling on its offscreen driver.
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if (!chosen && !(w && *w)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (_open(opts)) return true;
  if (!chosen && !(w && *w))
    _error = "the display " + std::string(std::getenv("DISPLAY")) + " cannot be reached (" + _error + ")";
  if (chosen || !opts.allow_offscreen) return false;
  // A display that cannot be reached (a stale DISPLAY): work that only needs pictures can still draw offscreen.
  std::string first = _error;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (_open(opts)) return true;
  _error = first + "; offscreen: " + _error;
  return false;
}

bool AppWindow::_open(const WindowOptions& opts) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Touches arrive as touch events only; the game turns them into taps itself.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    _error = std::string("SDL video init failed: ") + SDL_GetError();
    return false;
  }
  _driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // SDL walks on to its offscreen driver by itself when the display named cannot be reached.
  if (_driver == "offscreen" && !opts.allow_offscreen && !offscreen_asked()) {
    const char* d = std::getenv("DISPLAY");
    _error = std::string("the display ") + (d && *d ? d : "named by WAYLAND_DISPLAY") + " cannot be reached";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // the renderer draws into its own buffers
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (opts.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (opts.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (opts.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* win = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width,
                                     opts.height, flags);
  if (!win) {
    _error = "cannot create a window (" + _driver + "): " + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  SDL_GLContext gl = SDL_GL_CreateContext(win);
  if (!gl) {
    _error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
    SDL_DestroyWindow(win);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  SDL_GL_MakeCurrent(win, gl);
  // Vsync where the driver has it; adaptive first so a late frame does not halve the rate.
  if (opts.vsync) {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  _window = win;
  _gl = gl;
  _fullscreen = opts.fullscreen;
  _current = this;
  auto& vp = Viewport::main();
  vp.has_window = true;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win, &ww, &wh);
  glm::ivec2 ds = drawable_size();
  vp.content_scale = ww > 0 ? float(ds.x) / float(ww) : 1.0f;
  if (!vp.keep_size) vp.set_size(ds);
  return true;
}

void AppWindow::close() {
  if (!_window) return;
  SDL_GL_DeleteContext((SDL_GLContext)_gl);
  SDL_DestroyWindow((SDL_Window*)_window);
  _window = nullptr;
  _gl = nullptr;
  if (_current == this) _current = nullptr;
  Viewport::main().has_window = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 AppWindow::drawable_size() const {
  if (!_window) return Viewport::main().size();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize((SDL_Window*)_window, &w, &h);
  return {std::max(w, 1), std::max(h, 1)};
}

void AppWindow::swap() {
  if (_window) SDL_GL_SwapWindow((SDL_Window*)_window);
}

void AppWindow::toggle_fullscreen() {
  if (!_window) return;
  _fullscreen = !_fullscreen;
  SDL_SetWindowFullscreen((SDL_Window*)_window, _fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void AppWindow::set_size(int w, int h) {
  if (!_window || w < 1 || h < 1) return;
  if (_fullscreen) toggle_fullscreen();
  SDL_SetWindowSize((SDL_Window*)_window, w, h);
  auto& vp = Viewport::main();
  if (!vp.keep_size) vp.set_size(drawable_size());
}

// Window pixels -> viewport pixels: the viewport may be drawn at a fixed size and shown scaled (letterboxed).
static glm::vec2 to_viewport(SDL_Window* win, float x, float y) {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(win, &ww, &wh);
  glm::vec2 vs = glm::vec2(Viewport::main().size());
  float s = std::min(ww / vs.x, wh / vs.y);
  glm::vec2 off((ww - vs.x * s) * 0.5f, (wh - vs.y * s) * 0.5f);
  return (glm::vec2(x, y) - off) / std::max(s, 1e-6f);
}

static void send(InputEvent ev) {
  auto& vp = Viewport::main();
  vp.input.emit(ev);
  if (!ev.consumed) vp.unhandled_input.emit(ev);
}

bool AppWindow::pump_events(SceneTree* tree) {
  auto& vp = Viewport::main();
  SDL_Event e;
  SDL_Window* win = (SDL_Window*)_window;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        vp.quit_requested = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
      case SDL_APP_DIDENTERBACKGROUND:
        if (tree) tree->app_paused.emit();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          if (!vp.keep_size) vp.set_size(drawable_size());
        } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
          // A desktop window being minimised is the nearest thing to going to the background.
          if (tree) tree->app_paused.emit();
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          vp.quit_requested = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
          toggle_fullscreen();
          break;
        }
        InputEvent ev;
        ev.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KEY_DOWN : InputEvent::Type::KEY_UP;
        ev.key = e.key.keysym.sym;
        send(ev);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // touches come as their own events
        InputEvent ev;
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Type::MOUSE_DOWN : InputEvent::Type::MOUSE_UP;
        ev.pos = to_viewport(win, float(e.button.x), float(e.button.y));
        ev.button = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : 3;
        send(ev);
        break;
      }
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        InputEvent ev;
        ev.type = InputEvent::Type::MOUSE_MOVE;
        ev.pos = to_viewport(win, float(e.motion.x), float(e.motion.y));
        send(ev);
        break;
      }
      case SDL_MOUSEWHEEL: {
        InputEvent ev;
        ev.type = InputEvent::Type::WHEEL;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        ev.pos = to_viewport(win, float(mx), float(my));
        ev.button = e.wheel.y > 0 ? 4 : 5;
        send(ev);
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION: {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(win, &ww, &wh);
        glm::vec2 p = to_viewport(win, e.tfinger.x * ww, e.tfinger.y * wh);
        InputEvent ev;
        ev.pos = p;
        ev.type = e.type == SDL_FINGERDOWN ? InputEvent::Type::TOUCH_DOWN
                  : e.type == SDL_FINGERUP ? InputEvent::Type::TOUCH_UP
                                           : InputEvent::Type::TOUCH_MOVE;
        send(ev);
        // A touch press is a tap: the field and the controls take it as a left press and release.
        if (e.type != SDL_FINGERMOTION) {
          InputEvent tap;
          tap.type = e.type == SDL_FINGERDOWN ? InputEvent::Type::MOUSE_DOWN : InputEvent::Type::MOUSE_UP;
          tap.pos = p;
          tap.button = 1;
          send(tap);
        }
        break;
      }
      default:
        break;
    }
  }
  return !vp.quit_requested;
}

}  // namespace pw
