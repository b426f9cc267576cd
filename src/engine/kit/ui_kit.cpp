/*
 * Builds ready-styled labels, buttons and icon rows, and runs small tween animations on controls.
 * Builders copy colours out of one process-wide theme, so set_theme has to come before the
 * controls it should affect. The animations get their tween from the control's scene tree or the
 * current one, and their steps reach the control through a Ref that is checked each time, because
 * it may be gone by then. Where no tree exists, pop_in and count_up jump straight to their end
 * state and float_text queues its label for removal.
 */
#include "engine/kit/ui_kit.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/scene_tree.h"
#include "engine/kit/kit.h"
#include "engine/platform/build_info.h"
#include "engine/platform/open_url.h"
#include "engine/ui/font.h"

namespace pw {

// "#ffd23f" parses to 0xffd23f, and shifting out the bytes 255, 210 and 63 gives about (1.0, 0.82,
// 0.25). The white fallback is opaque and ignores alpha.
glm::vec4 UIKit::hex(const std::string& h, float alpha) {
  std::string s = h;
  if (!s.empty() && s[0] == '#') s = s.substr(1);
  if (s.size() != 6) return glm::vec4(1.0f);
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 16);
  // strtoul stops at the first character that is not a hex digit, so anything left over, as in
  // "12345g", rejects the string.
  if (!end || *end) return glm::vec4(1.0f);
  return {((v >> 16) & 255) / 255.0f, ((v >> 8) & 255) / 255.0f, (v & 255) / 255.0f, alpha};
}

// Moves each channel the fraction k of its way to white: 0.2 with k 0.45 becomes 0.56. Alpha is
// kept, and k is expected within 0 to 1.
glm::vec4 UIKit::lighten(glm::vec4 c, float k) {
  glm::vec3 rgb = glm::vec3(c) + (glm::vec3(1.0f) - glm::vec3(c)) * k;
  return {rgb, c.a};
}

glm::vec4 UIKit::darken(glm::vec4 c, float k) { return {glm::vec3(c) * (1.0f - k), c.a}; }

Theme& UIKit::_theme() {
  // A local static is built on first use, so the theme is ready even for code that runs during
  // static initialisation.
  static Theme t;
  return t;
}

Theme UIKit::make_theme(const glm::vec4& accent) {
  Theme t;
  t.accent = accent;
  return t;
}

void UIKit::set_theme(Control* root, const Theme& t) {
  (void)root;
  _theme() = t;
}

const Theme& UIKit::theme() { return _theme(); }

std::unique_ptr<Label> UIKit::label(const std::string& text, float font_size, const glm::vec4& color) {
  auto l = std::make_unique<Label>(text, font_size);
  l->color = color.a < 0.0f ? theme().text : color;
  // A dark outline keeps text readable over grass, snow and sand alike.
  l->outline_size = std::max(4.0f, std::round(font_size * 0.2f));
  l->outline_color = theme().outline;
  l->align = Label::Align::CENTER;
  return l;
}

glm::vec4 UIKit::button_fill(const std::string& colour) {
  if (colour == "green") return hex("#3fa651");
  if (colour == "red") return hex("#d0433b");
  if (colour == "yellow") return hex("#e5a423");
  if (colour == "grey") return hex("#7d7f86");
  // Blue is also the answer for a misspelt name.
  return hex("#2f86cf");
}

namespace {
std::shared_ptr<StyleBoxFlat> button_box(const glm::vec4& fill, const glm::vec4& edge, float shadow_y) {
  auto s = std::make_shared<StyleBoxFlat>();
  s->bg_color = fill;
  s->corner_radius = 20;
  s->border_width = 4;
  s->border_color = edge;
  s->shadow_color = glm::vec4(0, 0, 0, 0.42f);
  s->shadow_size = 8;
  s->shadow_offset = {0, shadow_y};
  s->anti_aliasing = true;
  s->set_margins(26, 12, 26, 14);
  return s;
}

// Pivot at the centre, kept there as the control changes size.
void centre_pivot(Control* c) {
  c->pivot_offset = c->size * 0.5f;
  Ref<Control> r(c);
  c->resized.connect([r] {
    if (Control* cc = r.get()) cc->pivot_offset = cc->size * 0.5f;
  });
}

Tween* new_tween(Control* bound) {
  // A control that was just built may not be in a tree yet, so the current tree stands in. Callers
  // must handle nullptr.
  SceneTree* t = bound->tree() ? bound->tree() : SceneTree::current();
  if (!t) return nullptr;
  return &t->create_tween(bound);
}
}  // namespace

std::unique_ptr<Button> UIKit::button(const std::string& text, std::function<void()> action, float width,
                                      const std::string& colour) {
  auto b = std::make_unique<Button>(text);
  glm::vec4 fill = button_fill(colour);
  glm::vec4 edge = lighten(fill, 0.45f);
  b->style_normal = button_box(fill, edge, 6);
  b->style_hover = button_box(lighten(fill, 0.1f), lighten(fill, 0.55f), 6);
  // The pressed box is darker and its shadow drops from 6 to 2, which makes the button look pushed
  // down.
  b->style_pressed = button_box(darken(fill, 0.18f), edge, 2);
  b->style_disabled = button_box(glm::vec4(0.36f, 0.34f, 0.33f, 1.0f), glm::vec4(0.55f, 0.53f, 0.5f, 1.0f), 4);
  b->style_focus = std::make_shared<StyleBoxFlat>();
  b->style_focus->empty = true;
  b->font_size = 36;
  b->font_color = glm::vec4(1.0f, 0.98f, 0.92f, 1.0f);
  b->font_disabled_color = glm::vec4(0.78f, 0.76f, 0.72f, 1.0f);
  b->font_outline = 8;
  b->font_outline_color = glm::vec4(glm::vec3(darken(fill, 0.72f)), 0.95f);
  b->custom_minimum_size = {width > 0 ? width : 0.0f, 84.0f};
  b->on_pressed = [action = std::move(action)] {
    Kit::get().sound->play("click");
    // Calling an empty std::function would throw; a button without an action just clicks.
    if (action) action();
  };
  centre_pivot(b.get());
  // The pointer stays good when the unique_ptr is returned, since the button itself does not move.
  // Presses write press_scale, not scale, so they do not fight pulse or pop_in over the same
  // field.
  Button* raw = b.get();
  b->button_down.connect([raw] { raw->press_scale = glm::vec2(0.95f); });
  b->button_up.connect([raw] { raw->press_scale = glm::vec2(1.0f); });
  return b;
}

std::unique_ptr<HBoxContainer> UIKit::icon_text(std::shared_ptr<Texture2D> icon, const std::string& text,
                                                float font_size, const glm::vec4& color) {
  auto row = std::make_unique<HBoxContainer>();
  row->set_name("IconText");
  row->separation = std::round(font_size * 0.2f);
  // The row is only decoration and must not take the mouse from the control it sits on.
  row->mouse_filter = Control::MouseFilter::IGNORE;
  auto* ic = row->make_child<TextureRect>(std::move(icon));
  ic->set_name("Icon");
  // The icon is slightly taller than the text: font size 32 gives a 37 pixel square and a gap of
  // 6.
  float s = std::round(font_size * 1.15f);
  ic->custom_minimum_size = {s, s};
  ic->size_flags_v = Control::SHRINK_CENTER;
  auto l = label(text, font_size, color);
  l->set_name("Text");
  // label() centres its text; here it has to start right beside the icon.
  l->align = Label::Align::LEFT;
  l->size_flags_v = Control::SHRINK_CENTER;
  row->add_child(std::move(l));
  return row;
}

void UIKit::pulse(Control* c) {
  if (!c) return;
  centre_pivot(c);
  Tween* t = new_tween(c);
  if (!t) return;
  Ref<Control> r(c);
  // Small buttons grow by 8%; wide ones by about 28 pixels at most, so a pulsing button that fills a panel
  // (the battle and continue buttons) stays inside its frame.
  auto set = [r](const double& k) {
    Control* cc = r.get();
    if (!cc) return;
    float longest = std::max(cc->size.x, cc->size.y);
    // Up to 350 pixels the growth is 8%; 560 pixels gives 5%, which is 28 pixels; from about 933
    // on the 3% floor applies. The size is read at each step, so a resize during the pulse is
    // followed.
    float amp = longest > 0.0f ? std::clamp(28.0f / longest, 0.03f, 0.08f) : 0.08f;
    cc->scale = glm::vec2(1.0f + amp * (float)k);
  };
  t->set_loops(0);
  // The two steps run one after the other and end where they began, so the 0.9 second cycle
  // repeats without a jump.
  t->tween_method(set, 0.0, 1.0, 0.45).set_trans(Trans::SINE).set_ease(Ease::IN_OUT);
  t->tween_method(set, 1.0, 0.0, 0.45).set_trans(Trans::SINE).set_ease(Ease::IN_OUT);
}

void UIKit::pop_in(Control* c) {
  if (!c) return;
  centre_pivot(c);
  c->scale = glm::vec2(0.7f);
  c->modulate.a = 0.0f;
  Tween* t = new_tween(c);
  // The control is already shrunk and transparent here, so without a tween it must be restored or
  // it would stay invisible.
  if (!t) {
    c->scale = glm::vec2(1.0f);
    c->modulate.a = 1.0f;
    return;
  }
  Ref<Control> r(c);
  // Fade and growth start together; the control is opaque after 0.16 seconds while the scale still
  // settles until 0.28.
  t->set_parallel(true);
  t->tween_value<glm::vec2>([r] { return r ? r->scale : glm::vec2(1.0f); },
                            [r](const glm::vec2& v) {
                              if (Control* cc = r.get()) cc->scale = v;
                            },
                            glm::vec2(1.0f), 0.28)
      .set_trans(Trans::BACK)
      .set_ease(Ease::OUT);
  t->tween_value<double>([r] { return r ? (double)r->modulate.a : 1.0; },
                         [r](const double& v) {
                           if (Control* cc = r.get()) cc->modulate.a = (float)v;
                         },
                         1.0, 0.16);
}

// The parent owns the label, which removes itself after about a second, so callers must not keep
// the returned pointer.
Label* UIKit::float_text(Control* parent, const std::string& text, glm::vec2 pos, const glm::vec4& color,
                         float font_size) {
  if (!parent) return nullptr;
  auto lp = label(text, font_size, color);
  Label* l = parent->add_child(std::move(lp));
  l->set_name("FloatText");
  glm::vec2 sz = l->get_combined_minimum_size();
  l->size = sz;
  // pos is the text's centre: at (400, 300) an 80 by 40 label is placed at (360, 280) and rises to
  // (360, 210).
  l->position = pos - sz * 0.5f;
  Tween* t = new_tween(l);
  if (!t) {
    l->queue_free();
    return l;
  }
  Ref<Control> r(l);
  glm::vec2 to = l->position - glm::vec2(0.0f, 70.0f);
  t->set_parallel(true);
  t->tween_value<glm::vec2>([r] { return r ? r->position : glm::vec2(0.0f); },
                            [r](const glm::vec2& v) {
                              if (Control* cc = r.get()) cc->position = v;
                            },
                            to, 0.95)
      .set_trans(Trans::QUAD)
      .set_ease(Ease::OUT);
  t->tween_value<double>([r] { return r ? (double)r->modulate.a : 1.0; },
                         [r](const double& v) {
                           if (Control* cc = r.get()) cc->modulate.a = (float)v;
                         },
                         0.0, 0.45)
      .set_delay(0.5);
  // Leaves parallel mode, so the callback waits for both animations instead of freeing the label
  // at the start.
  t->chain();
  t->tween_callback([r] {
    if (Control* cc = r.get()) cc->queue_free();
  });
  return l;
}

void UIKit::count_up(Label* l, int from, int to, double seconds) {
  if (!l) return;
  // Shows the starting number at once, before the tween takes its first step.
  l->text = std::to_string(from);
  Tween* t = new_tween(l);
  if (!t) {
    l->text = std::to_string(to);
    return;
  }
  Ref<Control> r(l);
  t->tween_method(
       [r](const double& v) {
         // The Ref is to a Control, so the cast gets the Label back, and also yields null once it
         // is gone. Rounding makes the last step show exactly the target; counting down works the
         // same way.
         if (auto* lab = dynamic_cast<Label*>(r.get())) lab->text = std::to_string((int)std::lround(v));
       },
       (double)from, (double)to, seconds)
      .set_trans(Trans::CUBIC)
      .set_ease(Ease::OUT);
}

std::unique_ptr<Label> UIKit::brand_line(float font_size) {
  auto l = label("PATHWARDEN", font_size, theme().accent);
  l->set_name("Brand");
  return l;
}

std::string UIKit::site_url(const std::string& source) {
  std::string tag;
  // Keeps only characters that need no escaping in a query: "main menu!" becomes "mainmenu".
  for (char c : source)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') tag += c;
  // The address is set at build time; a build without one has no site to open.
  std::string url = build_info::website();
  // Return before the tag is added, so callers can test for an empty string.
  if (url.empty()) return url;
  // Joins with & when the address already has a query; a source with no usable characters adds
  // nothing.
  if (!tag.empty()) url += (url.find('?') == std::string::npos ? "?from=" : "&from=") + tag;
  return url;
}

bool UIKit::open_url(const std::string& url) { return platform::open_url(url); }

void UIKit::vibrate(int milliseconds) { (void)milliseconds; }

}  // namespace pw
