/*
 * Handles a control's sizing, default child placement, hover and long-press notices, and the
 * transforms between its own coordinates and the canvas. global_xf chains _local_xf up through the
 * parent controls, stopping at the first parent that is not a Control, and to_local inverts the
 * result.
 */
#include "engine/ui/control.h"

#include <glm/gtx/matrix_transform_2d.hpp>

namespace pw {

glm::vec2 Control::get_combined_minimum_size() const { return glm::max(custom_minimum_size, _minimum_size()); }

void Control::set_size(glm::vec2 s) {
  s = glm::max(s, get_combined_minimum_size());
  // Layout runs every frame, so resized must fire only on a real change.
  if (s == size) return;
  size = s;
  resized.emit();
}

Control* Control::parent_control() const { return dynamic_cast<Control*>(parent()); }

bool Control::is_visible_in_tree() const {
  for (const Control* c = this; c; c = c->parent_control())
    if (!c->visible) return false;
  return true;
}

void Control::_layout() {
  // Free children keep their place; full-rect ones fill this control.
  for (auto& ch : children())
    if (auto* c = dynamic_cast<Control*>(ch.get())) {
      if (c->full_rect) {
        c->position = glm::vec2(0.0f);
        c->set_size(size);
      } else {
        // Passing the size back in grows the child if its minimum has risen; it never shrinks it.
        c->set_size(c->size);
      }
    }
}

void Control::_notify_hover(bool entered) {
  if (entered) {
    _mouse_entered();
    mouse_entered.emit();
  } else {
    _mouse_exited();
    mouse_exited.emit();
  }
}

bool Control::_notify_long_press() {
  if (long_pressed.empty()) return false;
  long_pressed.emit();
  return true;
}

glm::mat3 Control::_local_xf() const {
  glm::mat3 m(1.0f);
  // Applied to a point in reverse order, so the pivot stays put: with pivot 10 and scale 2, x 15
  // lands at position + 20.
  m = glm::translate(m, position + pivot_offset);
  m = glm::scale(m, scale * press_scale);
  m = glm::translate(m, -pivot_offset);
  return m;
}

glm::mat3 Control::global_xf() const {
  glm::mat3 m = _local_xf();
  for (Control* p = parent_control(); p; p = p->parent_control()) m = p->_local_xf() * m;
  return m;
}

glm::vec2 Control::to_local(glm::vec2 canvas_point) const {
  glm::vec3 p = glm::inverse(global_xf()) * glm::vec3(canvas_point, 1.0f);
  return glm::vec2(p);
}

glm::vec2 Control::global_position() const { return glm::vec2(global_xf() * glm::vec3(0, 0, 1)); }

void ColorRect::_draw(Canvas2D& c, const glm::vec4& mod) {
  const glm::vec4 col = color * mod;
  // The test uses the tinted colour; when dim_scene returns true the rectangle is skipped, so the
  // veil is not applied twice.
  if (veil && col.r == 0.0f && col.g == 0.0f && col.b == 0.0f && c.dim_scene({0, 0, size.x, size.y}, col.a)) return;
  c.fill_rect({0, 0, size.x, size.y}, col);
}

}  // namespace pw
