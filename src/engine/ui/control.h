#pragma once
// The interface's building block: a rectangle in logical pixels with a minimum size, a pivot, scale and
// colour modulation, a mouse filter, and a draw/input hook. Containers place their children; other controls
// keep the position and size they are given (grown to their minimum size).
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/platform/viewport.h"
#include "engine/render/canvas2d.h"

namespace pw {

class Control : public Node {
 public:
  enum class MouseFilter { STOP, PASS, IGNORE };
  // How a container treats the child along each axis.
  enum SizeFlags { FILL = 1, EXPAND = 2, SHRINK_CENTER = 4, SHRINK_END = 8 };

  explicit Control(std::string name = "Control") : Node(std::move(name)) { process_mode = ProcessMode::INHERIT; }

  glm::vec2 position{0.0f};
  glm::vec2 size{0.0f};
  glm::vec2 custom_minimum_size{0.0f};
  glm::vec2 pivot_offset{0.0f};
  glm::vec2 scale{1.0f};
  // Multiplied into `scale` about the same pivot: press feedback lives here so that it composes with the
  // attention animations (pulse, pop-in) that drive `scale`, instead of the two fighting over one value.
  glm::vec2 press_scale{1.0f};
  glm::vec4 modulate{1.0f};       // applies to children too
  glm::vec4 self_modulate{1.0f};  // this control only
  bool visible = true;
  MouseFilter mouse_filter = MouseFilter::STOP;
  int size_flags_h = FILL, size_flags_v = FILL;
  // Fills its parent's rectangle (the "full rect" anchor preset).
  bool full_rect = false;
  std::string tooltip;

  Signal<> resized;
  // The pointer came over / left the control (a finger enters with its press and leaves when lifted).
  Signal<> mouse_entered, mouse_exited;
  // A finger held still on the control for LONG_PRESS seconds (the mouse has its hover instead). When anyone
  // listens, the release that follows is no press: a long press shows more about a button without pressing it.
  Signal<> long_pressed;
  static constexpr double LONG_PRESS = 0.5;
  // Pointer travel in logical pixels that turns a held press into a drag (no long press).
  static constexpr float LONG_PRESS_SLOP = 14.0f;

  // Minimum size: the larger of the custom one and what the content needs.
  glm::vec2 get_combined_minimum_size() const;
  virtual glm::vec2 _minimum_size() const { return glm::vec2(0.0f); }
  void set_size(glm::vec2 s);
  void set_position(glm::vec2 p) { position = p; }
  Rect2 rect() const { return {position.x, position.y, size.x, size.y}; }
  Control* parent_control() const;
  bool is_visible_in_tree() const;

  // Placement of children (containers override); called top-down every frame before drawing.
  virtual void _layout();
  // Draws the control itself in its own coordinates (0,0 to size), under the given transform.
  virtual void _draw(Canvas2D& c, const glm::vec4& mod) { (void)c, (void)mod; }
  // Input in the control's own coordinates. Return true to take the event.
  virtual bool _gui_input(const InputEvent& ev, glm::vec2 local) {
    (void)ev, (void)local;
    return false;
  }
  virtual void _mouse_exited() {}
  virtual void _mouse_entered() {}
  // What the layer calls: the hook above, then the signal.
  void _notify_hover(bool entered);
  // True when a listener took the long press.
  bool _notify_long_press();

  // The transform from this control's coordinates to the canvas (logical pixels).
  glm::mat3 _local_xf() const;
  glm::mat3 global_xf() const;
  glm::vec2 to_local(glm::vec2 canvas_point) const;
  // Top-left of the control in canvas coordinates.
  glm::vec2 global_position() const;
};

// A plain coloured rectangle.
class ColorRect : public Control {
 public:
  explicit ColorRect(glm::vec4 c = glm::vec4(1.0f)) : Control("ColorRect"), color(c) {}
  glm::vec4 color;
  // A black full-screen veil: the renderer may darken the scene under it instead (Canvas2D::dim_scene).
  bool veil = false;
  void _draw(Canvas2D& c, const glm::vec4& mod) override;
};

}  // namespace pw
