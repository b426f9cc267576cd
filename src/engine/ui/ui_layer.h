#pragma once
// The interface layer's host: a tree of controls laid out in logical pixels (1920x1080 base, the short side
// keeps its size and the long side grows), drawn over the 3D view, taking the pointer events it wants.
// What no control takes goes on to the viewport's unhandled input (the game field).
#include "engine/core/node.h"
#include "engine/ui/control.h"

namespace pw {

class UILayer : public Node {
 public:
  static constexpr float BASE_W = 1920.0f, BASE_H = 1080.0f;
  UILayer();
  ~UILayer() override;

  // The root control: the whole logical canvas.
  Control* root = nullptr;

  // Logical canvas size, and screen pixels per logical pixel, for the current viewport.
  static glm::vec2 logical_size();
  static float screen_scale();
  // The same for a viewport of `vp` pixels with these settings (worked out ahead of any layer).
  static float scale_for(glm::vec2 vp, float user, float floor, glm::vec2 floor_at);
  // The player's interface scale (1 = the fit to the window); captures keep 1.
  static inline float user_scale = 1.0f;
  // The least screen pixels per logical pixel (0: none), held while the window can show at least
  // floor_canvas logical pixels at it; the game sets it so its smallest texts stay readable.
  static inline float scale_floor = 0.0f;
  static inline glm::vec2 floor_canvas{1280.0f, 720.0f};

  void process(double dt) override;
  // Lays out the whole tree now (also done every frame).
  void layout();
  void draw(Canvas2D& c);
  // Routes one event (viewport pixels); returns true when a control took it.
  bool input(InputEvent& ev);

  // The topmost control that stops the pointer at a logical point, or null.
  Control* control_at(glm::vec2 logical) const;
  // The control under the mouse now (null for touches, which leave no hover) and the pointer's logical point.
  Control* hovered() const { return _hover.get(); }
  glm::vec2 pointer() const { return _pointer; }

 private:
  void _layout_rec(Control* c);
  void _draw_rec(Canvas2D& c, Control* ctl, glm::vec4 mod);
  Control* _hit(Control* c, glm::vec2 p) const;
  void _set_hover(Control* h);
  // Runs the long press of a press held long enough on the captured control.
  void _check_long_press();
  double _now() const;
  Ref<Control> _hover, _capture;
  glm::vec2 _pointer{-1.0f};
  // The press under way: when and where it went down, whether by a finger, and whether it has become a long
  // press.
  double _press_since = -1.0;
  glm::vec2 _press_at{0.0f};
  bool _press_long = false, _press_touch = false;
  int _draw_conn = -1, _input_conn = -1;
};

}  // namespace pw
