/*
 * Measures and paints the text, image, button and bar controls. Each control with a minimum size
 * works it out from its content, then draws into whatever size it has been given, in logical
 * pixels from its own top left corner. Text is placed on whole screen pixels with the help of the
 * layer's scale. The button also keeps hover and press flags that pointer events set and its
 * drawing reads back through state().
 */
#include "engine/ui/widgets.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/font.h"
#include "engine/ui/ui_layer.h"

namespace pw {

// Unwrapped text asks for its widest line plus the outline on both sides. Height counts at least
// one line, so an empty label still holds a row open.
glm::vec2 Label::_minimum_size() const {
  Font& f = display ? Font::display() : Font::get();
  float lh = f.line_height(font_size);
  if (autowrap) {
    // Wrapped labels take the width they are given; their height follows.
    float w = std::max(size.x, custom_minimum_size.x);
    // With no width known yet there is nothing to wrap to, so one line's height stands in.
    if (w <= 0) return glm::vec2(0, lh);
    return glm::vec2(0, lh * (float)f.wrap(text, font_size, w).size() + outline_size);
  }
  float w = 0;
  int n = 0;
  for (auto& line : f.wrap(text, font_size, 0)) {
    w = std::max(w, f.measure(line, font_size));
    n++;
  }
  return glm::vec2(std::ceil(w + outline_size * 2), lh * std::max(n, 1));
}

void Label::_draw(Canvas2D& c, const glm::vec4& mod) {
  if (text.empty()) return;
  Font& f = display ? Font::display() : Font::get();
  auto lines = f.wrap(text, font_size, autowrap ? size.x : 0.0f);
  float lh = f.line_height(font_size);
  float total = lh * lines.size();
  float y = 0;
  // Text taller than the box gives a negative y and spills out: 90 of text centred in 60 starts at
  // -15.
  if (valign == VAlign::CENTER)
    y = (size.y - total) * 0.5f;
  else if (valign == VAlign::BOTTOM)
    y = size.y - total;
  float s = UILayer::screen_scale();
  glm::vec4 col = color * mod * self_modulate;
  glm::vec4 oc = outline_color;
  oc.a *= mod.a * self_modulate.a;
  for (auto& line : lines) {
    float w = f.measure(line, font_size);
    float x = 0;
    if (align == Align::CENTER)
      x = (size.x - w) * 0.5f;
    else if (align == Align::RIGHT)
      x = size.x - w;
    // Snaps to whole screen pixels: at s = 1.5, x = 10.5 becomes 15.75, rounds to 16 and returns
    // as 10.67.
    f.draw(c, {std::round(x * s) / s, std::round((y + (lh - font_size * 1.12f) * 0.5f) * s) / s}, line, font_size, col,
           s, outline_size * 0.5f, oc);
    y += lh;
  }
}

glm::vec2 TextureRect::_minimum_size() const {
  if (expand || !texture) return glm::vec2(0.0f);
  return glm::vec2(texture->width, texture->height);
}

void TextureRect::_draw(Canvas2D& c, const glm::vec4& mod) {
  if (!texture || texture->width <= 0) return;
  Rect2 r{0, 0, size.x, size.y};
  if (keep_aspect) {
    float a = (float)texture->width / texture->height;
    float w = size.x, h = size.x / a;
    // Fits the width first, then the height if that overflows: a 100x200 image in a 100x100 box
    // gets h = 200, so it becomes 50x100 at x = 25.
    if (h > size.y) {
      h = size.y;
      w = h * a;
    }
    r = {(size.x - w) * 0.5f, (size.y - h) * 0.5f, w, h};
  }
  c.image(texture, r, {0, 0, 1, 1}, mod * self_modulate);
}

Button::State Button::state() const {
  if (disabled) return State::DISABLED;
  // A press dragged off the button loses the pressed look but keeps _down, so coming back shows it
  // again.
  if (_down && _hover) return State::PRESSED;
  if (_hover) return State::HOVER;
  return State::NORMAL;
}

// Margins come from style_normal in every state, so the size does not jump on hover. That style
// must therefore be set.
glm::vec2 Button::_minimum_size() const {
  const StyleBoxFlat& st = *style_normal;
  glm::vec2 content(0.0f);
  Font& f = display ? Font::display() : Font::get();
  if (!text.empty()) content = glm::vec2(f.measure(text, font_size) + font_outline, f.line_height(font_size));
  if (icon) {
    float iw = icon->width, ih = icon->height;
    if (icon_max_width > 0 && iw > icon_max_width) {
      // Height is scaled before iw is overwritten, as the ratio needs the original width: 100x50
      // with a limit of 40 becomes 40x20.
      ih *= icon_max_width / iw;
      iw = icon_max_width;
    }
    content.x += iw + (text.empty() ? 0 : icon_gap);
    content.y = std::max(content.y, ih);
  }
  return content + glm::vec2(st.margin.x + st.margin.z, st.margin.y + st.margin.w);
}

void Button::_draw(Canvas2D& c, const glm::vec4& mod) {
  State s = state();
  std::shared_ptr<StyleBoxFlat> st = style_normal;
  if (s == State::HOVER && style_hover) st = style_hover;
  if (s == State::PRESSED && style_pressed) st = style_pressed;
  if (s == State::DISABLED && style_disabled) st = style_disabled;
  glm::vec4 m = mod * self_modulate;
  if (st) st->draw(c, {0, 0, size.x, size.y}, m);
  const StyleBoxFlat& sn = *style_normal;
  Rect2 inner{sn.margin.x, sn.margin.y, size.x - sn.margin.x - sn.margin.z, size.y - sn.margin.y - sn.margin.w};
  Font& f = display ? Font::display() : Font::get();
  float tw = text.empty() ? 0 : f.measure(text, font_size);
  float iw = 0, ih = 0;
  if (icon && icon->width > 0) {
    iw = (float)icon->width;
    ih = (float)icon->height;
    float maxw = icon_max_width > 0 ? icon_max_width : inner.w;
    // Icons shrink to fit but never grow: 64x64 in a 200x32 space with no width limit gives k =
    // 0.5.
    float k = std::min({1.0f, maxw / iw, inner.h > 0 ? inner.h / ih : 1.0f});
    iw *= k;
    ih *= k;
  }
  float total = tw + iw + (tw > 0 && iw > 0 ? icon_gap : 0);
  float x = inner.x + (inner.w - total) * 0.5f;
  if (iw > 0) {
    glm::vec4 im = (disabled ? icon_disabled_modulate : icon_modulate) * m;
    c.image(icon, {x, inner.y + (inner.h - ih) * 0.5f, iw, ih}, {0, 0, 1, 1}, im);
    x += iw + (tw > 0 ? icon_gap : 0);
  }
  if (tw > 0) {
    float sc = UILayer::screen_scale();
    glm::vec4 fc = (disabled ? font_disabled_color : font_color) * m;
    glm::vec4 oc = font_outline_color;
    oc.a *= m.a;
    float y = inner.y + (inner.h - font_size * 1.12f) * 0.5f;
    f.draw(c, {std::round(x * sc) / sc, std::round(y * sc) / sc}, text, font_size, fc, sc, font_outline * 0.5f, oc);
  }
}

bool Button::_gui_input(const InputEvent& ev, glm::vec2 local) {
  bool inside = local.x >= 0 && local.y >= 0 && local.x <= size.x && local.y <= size.y;
  // A disabled button still takes a press inside it, so the press does not reach the game field.
  if (disabled) return ev.type == InputEvent::Type::MOUSE_DOWN && inside;
  if (ev.type == InputEvent::Type::MOUSE_DOWN && ev.button == 1 && inside) {
    _down = true;
    // Touches leave no hover, so it is set here for state() to report PRESSED.
    _hover = true;
    button_down.emit();
    return true;
  }
  // The release is taken even outside the button once a press began here, but only a release
  // inside runs the action.
  if (ev.type == InputEvent::Type::MOUSE_UP && ev.button == 1 && _down) {
    _down = false;
    button_up.emit();
    if (inside) {
      // The handler may free this button (screens rebuild themselves): copy what we need first.
      auto cb = on_pressed;
      pressed.emit();
      if (cb) cb();
    }
    return true;
  }
  return false;
}

void ProgressBar::_draw(Canvas2D& c, const glm::vec4& mod) {
  glm::vec4 m = mod * self_modulate;
  background->draw(c, {0, 0, size.x, size.y}, m);
  double span = max_value - min_value;
  // An empty or reversed range draws no fill instead of dividing by zero; values outside the range
  // are clamped.
  double k = span > 0 ? std::clamp((value - min_value) / span, 0.0, 1.0) : 0.0;
  if (k > 0) fill->draw(c, {0, 0, (float)(size.x * k), size.y}, m);
}

}  // namespace pw
