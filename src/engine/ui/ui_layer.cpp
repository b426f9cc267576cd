#include "engine/ui/ui_layer.h"

#include <algorithm>

#include "engine/core/scene_tree.h"

namespace pw {

UILayer::UILayer() : Node("UILayer") {
  process_mode = ProcessMode::ALWAYS;
  root = make_child<Control>("Root");
  root->mouse_filter = Control::MouseFilter::PASS;
  _draw_conn = ui_draw_signal().connect([this](Canvas2D& c) { draw(c); });
  _input_conn = Viewport::main().input.connect([this](InputEvent& ev) {
    if (!ev.consumed && input(ev)) ev.consumed = true;
  });
}

UILayer::~UILayer() {
  ui_draw_signal().disconnect(_draw_conn);
  Viewport::main().input.disconnect(_input_conn);
}

float UILayer::screen_scale() {
  return scale_for(glm::vec2(Viewport::main().size()), user_scale, scale_floor, floor_canvas);
}

float UILayer::scale_for(glm::vec2 vp, float user, float floor_scale, glm::vec2 floor_at) {
  float fit = std::min(vp.x / BASE_W, vp.y / BASE_H) * user;
  float floor = std::min({floor_scale, vp.x / floor_at.x, vp.y / floor_at.y});
  return std::max({1e-3f, fit, floor});
}

glm::vec2 UILayer::logical_size() { return glm::vec2(Viewport::main().size()) / screen_scale(); }

void UILayer::process(double) {
  layout();
  _check_long_press();
}

double UILayer::_now() const {
  const SceneTree* t = tree() ? tree() : SceneTree::current();
  return t ? t->real_time() : 0.0;
}

void UILayer::_set_hover(Control* h) {
  if (h == _hover.get()) return;
  if (Control* old = _hover.get()) old->_notify_hover(false);
  _hover = Ref<Control>(h);
  if (h) h->_notify_hover(true);
}

void UILayer::_check_long_press() {
  Control* cap = _capture.get();
  // Only a finger: the mouse has its hover to show more, and a click held long is still a click.
  if (!cap || !_press_touch || _press_long || _press_since < 0.0 || _now() - _press_since < Control::LONG_PRESS) return;
  _press_long = cap->_notify_long_press();
  if (!_press_long) _press_since = -1.0;  // nobody listens: an ordinary press
}

// Nothing reads the layout of a run that never draws.
void UILayer::layout() {
  if (!SceneTree::drawn) return;
  root->position = glm::vec2(0.0f);
  root->set_size(logical_size());
  root->size = logical_size();  // the canvas, even if content asks for more
  _layout_rec(root);
}

void UILayer::_layout_rec(Control* c) {
  c->_layout();
  for (auto& ch : c->children())
    if (auto* cc = dynamic_cast<Control*>(ch.get()); cc && cc->visible) _layout_rec(cc);
}

void UILayer::draw(Canvas2D& c) {
  if (!root) return;
  layout();
  float s = screen_scale();
  glm::mat3 m(1.0f);
  m[0][0] = s;
  m[1][1] = s;
  c.push_transform(m);
  _draw_rec(c, root, glm::vec4(1.0f));
  c.pop_transform();
}

void UILayer::_draw_rec(Canvas2D& c, Control* ctl, glm::vec4 mod) {
  if (!ctl->visible || ctl->is_queued_for_deletion()) return;
  mod *= ctl->modulate;
  if (mod.a <= 0.002f) return;
  c.push_transform(ctl->_local_xf());
  ctl->_draw(c, mod);
  for (auto& ch : ctl->children())
    if (auto* cc = dynamic_cast<Control*>(ch.get())) _draw_rec(c, cc, mod);
  c.pop_transform();
}

Control* UILayer::_hit(Control* c, glm::vec2 p) const {
  if (!c->visible || c->is_queued_for_deletion() || c->modulate.a <= 0.002f) return nullptr;
  // p is in the parent's coordinates.
  glm::vec3 q = glm::inverse(c->_local_xf()) * glm::vec3(p, 1.0f);
  glm::vec2 local(q);
  auto& ch = c->children();
  for (size_t i = ch.size(); i-- > 0;)
    if (auto* cc = dynamic_cast<Control*>(ch[i].get()))
      if (Control* h = _hit(cc, local)) return h;
  bool inside = local.x >= 0 && local.y >= 0 && local.x < c->size.x && local.y < c->size.y;
  if (inside && c->mouse_filter == Control::MouseFilter::STOP) return c;
  return nullptr;
}

Control* UILayer::control_at(glm::vec2 logical) const { return root ? _hit(root, logical) : nullptr; }

bool UILayer::input(InputEvent& ev) {
  using T = InputEvent::Type;
  float s = screen_scale();
  glm::vec2 p = ev.pos / s;
  InputEvent e = ev;
  if (ev.type == T::MOUSE_MOVE || ev.type == T::MOUSE_DOWN || ev.type == T::MOUSE_UP) _pointer = p;
  // Touches act as the left button for the controls.
  if (e.type == T::TOUCH_DOWN) e.type = T::MOUSE_DOWN, e.button = 1;
  if (e.type == T::TOUCH_UP) e.type = T::MOUSE_UP, e.button = 1;
  if (e.type == T::TOUCH_MOVE) e.type = T::MOUSE_MOVE;
  switch (e.type) {
    case T::MOUSE_MOVE: {
      Control* h = _capture ? _capture.get() : control_at(p);
      _set_hover(h);
      if (_capture && !_press_long && glm::length(p - _press_at) > Control::LONG_PRESS_SLOP) _press_since = -1.0;
      if (Control* cap = _capture.get()) cap->_gui_input(e, cap->to_local(p));
      return _hover.valid();
    }
    case T::MOUSE_DOWN: {
      Control* h = control_at(p);
      if (!h) return false;
      _set_hover(h);
      // A touch arrives twice (as a touch and as a left press): the second keeps the first one's clock.
      if (h != _capture.get()) {
        _press_since = _now();
        _press_at = p;
        _press_long = false;
        _press_touch = ev.type == T::TOUCH_DOWN;
      }
      h->_gui_input(e, h->to_local(p));
      _capture = Ref<Control>(h);
      return true;  // a control that stops the pointer takes the press even if it does nothing with it
    }
    case T::MOUSE_UP: {
      Control* cap = _capture.get();
      _capture.reset();
      bool was_long = _press_long;
      _press_since = -1.0;
      _press_long = false;
      if (!cap) return control_at(p) != nullptr;
      // After a long press the release counts as one off the control: no press.
      cap->_gui_input(e, was_long ? glm::vec2(-1e9f) : cap->to_local(p));
      if (ev.type == T::TOUCH_UP) {
        // A finger leaves no hover behind.
        _set_hover(nullptr);
      }
      return true;
    }
    default: {
      Control* h = _hover.get();
      return h ? h->_gui_input(e, h->to_local(p)) : false;
    }
  }
}

}  // namespace pw
