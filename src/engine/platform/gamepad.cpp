/*
 * Turns polled controller state into pointer events on the main viewport and a signal for the
 * remaining buttons. Each update refreshes SDL's state and the list of open pads, moves the cursor
 * from the stick, then compares every button with its state from the previous call, so that only
 * changes are sent. Stick and D-pad share one cursor: letting the stick go or pressing a D-pad
 * direction makes it jump to a snap point. Updates do nothing until the subsystem is enabled.
 */
#include "engine/platform/gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/viewport.h"

namespace pw {

namespace {
// Share of full tilt that counts as rest. update() rescales what lies beyond it, so the speed
// grows from zero at the edge instead of jumping.
constexpr double DEADZONE = 0.22;
// SDL trigger axes run from 0 to 32767, so a trigger counts as pressed just short of half its
// travel.
constexpr int TRIGGER_ON = 16000;
// How each of our buttons reads from an SDL controller (the triggers are axes).
constexpr int SDL_OF[] = {SDL_CONTROLLER_BUTTON_A,
                          SDL_CONTROLLER_BUTTON_B,
                          SDL_CONTROLLER_BUTTON_X,
                          SDL_CONTROLLER_BUTTON_Y,
                          SDL_CONTROLLER_BUTTON_BACK,
                          SDL_CONTROLLER_BUTTON_START,
                          SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                          SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                          -1,
                          -1,
                          SDL_CONTROLLER_BUTTON_DPAD_UP,
                          SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                          SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                          SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
}  // namespace

Gamepad& Gamepad::get() {
  static Gamepad g;
  return g;
}

const char* Gamepad::name(Button b) {
  // Indexed by the enum's value, so the order must follow Button.
  static const char* const N[] = {"A",  "B",  "X",  "Y",  "Back", "Start", "LB",
                                  "RB", "LT", "RT", "Up", "Down", "Left",  "Right"};
  return N[(int)b];
}

bool Gamepad::enable() {
  // SDL counts subsystem starts; starting once here lets the single quit in disable() balance it.
  if (_enabled) return true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  _enabled = true;
  return true;
}

void Gamepad::disable() {
  if (!_enabled) return;
  // The handles belong to the subsystem, so they are closed before it shuts down.
  for (Pad& p : _pads) SDL_GameControllerClose((SDL_GameController*)p.gc);
  _pads.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  _enabled = false;
  _in_use = false;
}

void Gamepad::_scan() {
  // Unplugged pads go; their held buttons go with them.
  _pads.erase(std::remove_if(_pads.begin(), _pads.end(),
                             [](Pad& p) {
                               if (SDL_GameControllerGetAttached((SDL_GameController*)p.gc)) return false;
                               SDL_GameControllerClose((SDL_GameController*)p.gc);
                               return true;
                             }),
              _pads.end());
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n; i++) {
    if (!SDL_IsGameController(i)) continue;
    // Device indices shift as pads come and go, while the instance id stays with a connected pad,
    // so the id decides whether a pad is already open.
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    bool have = std::any_of(_pads.begin(), _pads.end(), [id](const Pad& p) { return p.id == id; });
    if (have) continue;
    // A pad that fails to open is not stored, so the next scan tries it again.
    if (SDL_GameController* gc = SDL_GameControllerOpen(i)) {
      Pad p;
      p.gc = gc;
      p.id = id;
      _pads.push_back(p);
    }
  }
}

void Gamepad::_send_pointer(int type) {
  Viewport& vp = Viewport::main();
  InputEvent ev;
  ev.type = (InputEvent::Type)type;
  ev.pos = cursor;
  ev.button = 1;
  // The flag spans both emits. The second one runs only if no input listener consumed the event.
  _sending = true;
  vp.input.emit(ev);
  if (!ev.consumed) vp.unhandled_input.emit(ev);
  _sending = false;
}

// Puts the pointer on the nearest snap point: any within reach when `dir` is zero, else the nearest one that
// lies that way (a D-pad step through a menu).
void Gamepad::_snap(glm::vec2 dir) {
  if (!snap_points) return;
  std::vector<glm::vec2> pts = snap_points();
  glm::vec2 vs = glm::vec2(Viewport::main().size());
  // With the default snap_reach of 0.09 and a view 1080 pixels high, the reach is 97.2 pixels.
  double reach = snap_reach * vs.y;
  const glm::vec2* best = nullptr;
  double best_score = 1e30;
  for (const glm::vec2& p : pts) {
    glm::vec2 d = p - cursor;
    double dist = glm::length(d);
    double score = dist;
    if (dir == glm::vec2(0.0f)) {
      if (dist > reach) continue;
    } else {
      // The D-pad passes unit vectors, so `along` is the distance ahead and `across` the distance
      // to the side.
      double along = glm::dot(d, dir);
      double across = std::fabs(d.x * dir.y - d.y * dir.x);
      // Only what lies that way (within 60 degrees); the next row beats one further on straight ahead.
      if (along < 4.0 || across > 1.73 * along) continue;
      // A point 100 ahead and 40 aside scores 120 and beats one straight ahead at 130.
      score = along + 0.5 * across;
    }
    if (score < best_score) best_score = score, best = &p;
  }
  // A pointer already within half a pixel of the chosen point stays put and sends no move event.
  if (!best || glm::length(*best - cursor) < 0.5f) return;
  cursor = *best;
  _send_pointer((int)InputEvent::Type::MOUSE_MOVE);
}

void Gamepad::update(double dt) {
  if (!_enabled) return;
  // A NaN, infinite or negative step would otherwise reach the cursor through the stick's motion.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // Must run first: the attachment checks and the axis and button reads below use the state it
  // refreshes.
  SDL_GameControllerUpdate();
  _scan();
  glm::vec2 vs = glm::vec2(Viewport::main().size());
  // Negative coordinates mean the cursor has not been placed yet; stick motion is clamped and
  // cannot bring them back.
  if (cursor.x < 0.0f || cursor.y < 0.0f) cursor = vs * 0.5f;

  // The stick: the strongest push of any pad, with a dead zone and a curve for fine aiming.
  glm::dvec2 stick(0.0);
  for (const Pad& p : _pads) {
    auto* gc = (SDL_GameController*)p.gc;
    glm::dvec2 s(SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0,
                 SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0);
    if (glm::length(s) > glm::length(stick)) stick = s;
  }
  // Capped so that k below stays at or under 1, even where a diagonal push is longer than 1.
  double mag = std::min(1.0, glm::length(stick));
  if (mag > DEADZONE) {
    // Example: a tilt of 0.61 gives k = 0.5, and squared a quarter of full speed, or 270 pixels
    // per second at speed 1 on a 1080-pixel-high view.
    double k = (mag - DEADZONE) / (1.0 - DEADZONE);
    glm::dvec2 v = stick / mag * (k * k * speed * vs.y);
    cursor = glm::clamp(cursor + glm::vec2(v * dt), glm::vec2(0.0f), vs - 1.0f);
    _moving = true;
    _in_use = true;
    _send_pointer((int)InputEvent::Type::MOUSE_MOVE);
  } else if (_moving) {
    // Cleared before snapping, so the pointer settles once per release and is not pulled again on
    // each idle frame.
    _moving = false;
    _snap(glm::vec2(0.0f));
  }

  for (Pad& p : _pads) {
    auto* gc = (SDL_GameController*)p.gc;
    // 14 is the number of Button values and the length of SDL_OF and Pad::down; they have to
    // change together.
    for (int b = 0; b < 14; b++) {
      bool now;
      // The triggers hold -1 in SDL_OF, so they must be handled before the table lookup.
      if (b == (int)Button::LT)
        now = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_ON;
      else if (b == (int)Button::RT)
        now = SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_ON;
      else
        now = SDL_GameControllerGetButton(gc, (SDL_GameControllerButton)SDL_OF[b]) != 0;
      bool was = p.down[b];
      p.down[b] = now;
      if (now == was) continue;
      _in_use = true;
      Button btn = (Button)b;
      // A sends both press and release, which lets listeners follow a held button. The others
      // report only the press, and a D-pad direction first moves the pointer and then emits
      // `pressed` as well.
      if (btn == Button::A) {
        _send_pointer((int)(now ? InputEvent::Type::MOUSE_DOWN : InputEvent::Type::MOUSE_UP));
      } else if (now) {
        if (btn == Button::UP) _snap({0.0f, -1.0f});
        if (btn == Button::DOWN) _snap({0.0f, 1.0f});
        if (btn == Button::LEFT) _snap({-1.0f, 0.0f});
        if (btn == Button::RIGHT) _snap({1.0f, 0.0f});
        pressed.emit(btn);
      }
    }
  }
}

}  // namespace pw
