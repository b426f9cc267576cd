#include "game/data/hud_zones.h"

#include <algorithm>

namespace pw::hud {

namespace {
// The camera's landscape fit: the view is this many map pixels high, centred on the look-at point.
constexpr float VIEW_H_PX = 768.0f;
constexpr float LOOK_X = 512.0f, LOOK_Y = 370.56f;
}  // namespace

float ui_scale(glm::vec2 px, float user) {
  float fit = std::min(px.x / BASE_W, px.y / BASE_H) * user;
  float floor = std::min({SCALE_FLOOR, px.x / FLOOR_CANVAS_W, px.y / FLOOR_CANVAS_H});
  return std::max({1e-3f, fit, floor});
}

const std::array<Group, GROUP_COUNT>& groups() {
  // Sizes hold the widest content: the plate with two-digit lives, four-digit gold and "00/00" waves; the
  // hero's level label above his button to the health bar below it; the advert with its coin and amount.
  static const std::array<Group, GROUP_COUNT> g = {{
      {"plate", "lives and gold plate", Corner::TOP_LEFT, {22, 18}, {640, 76}},
      {"pause_speed", "pause and speed buttons", Corner::TOP_RIGHT, {24, 18}, {236, 100}},
      {"hero_spells", "hero and spell buttons", Corner::BOTTOM_LEFT, {26, 18}, {428, 154}},
      {"bonus_gold", "bonus gold button", Corner::BOTTOM_RIGHT, {20, 46}, {210, 84}},
  }};
  return g;
}

Box on_canvas(const Group& g, glm::vec2 canvas) {
  bool left = g.corner == Corner::TOP_LEFT || g.corner == Corner::BOTTOM_LEFT;
  bool top = g.corner == Corner::TOP_LEFT || g.corner == Corner::TOP_RIGHT;
  float x0 = left ? g.inset.x : canvas.x - g.inset.x - g.size.x;
  float y0 = top ? g.inset.y : canvas.y - g.inset.y - g.size.y;
  return {x0, y0, x0 + g.size.x, y0 + g.size.y};
}

const std::array<Shape, 3>& shapes() {
  static const std::array<Shape, 3> s = {{{"16:9", {1920, 1080}}, {"4:3", {1024, 768}}, {"21:9", {2560, 1080}}}};
  return s;
}

glm::vec2 screen_to_map(glm::vec2 sp, glm::vec2 px) {
  float k = VIEW_H_PX / std::max(px.y, 1.0f);
  return {LOOK_X + (sp.x - px.x * 0.5f) * k, LOOK_Y + (px.y * 0.5f - sp.y) * k};
}

Box field_view(glm::vec2 px) {
  glm::vec2 a = screen_to_map({0, px.y}, px), b = screen_to_map({px.x, 0}, px);
  return {a.x, a.y, b.x, b.y};
}

Box on_field(const Group& g, glm::vec2 px) {
  float s = ui_scale(px);
  Box c = on_canvas(g, px / s);
  glm::vec2 a = screen_to_map(glm::vec2(c.x0, c.y1) * s, px), b = screen_to_map(glm::vec2(c.x1, c.y0) * s, px);
  return {a.x, a.y, b.x, b.y};
}

}  // namespace pw::hud
