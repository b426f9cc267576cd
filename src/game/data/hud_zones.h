#pragma once
// The battle HUD's four groups: where each stands on the screen (logical pixels from its corner) and the part of
// the field it covers on the screen shapes the levels are laid out for. The interface places the groups from
// here; the level check keeps build spots, rally points and road gates out from under them.
#include <array>
#include <string>

#include <glm/vec2.hpp>

namespace pw::hud {

// Ring labels must stay this tall on screen, so the interface never shrinks below LABEL_MIN_PX / RING_LABEL_FONT
// screen pixels per logical pixel; only a window too small to hold a FLOOR_CANVAS of logical pixels at that scale
// shrinks it further (every screen still fits).
constexpr float RING_LABEL_FONT = 24.0f, LABEL_MIN_PX = 16.0f;
constexpr float SCALE_FLOOR = LABEL_MIN_PX / RING_LABEL_FONT;
constexpr float FLOOR_CANVAS_W = 1280.0f, FLOOR_CANVAS_H = 720.0f;
constexpr float BASE_W = 1920.0f, BASE_H = 1080.0f;  // the interface's design canvas

// Screen pixels per logical pixel for a window of `px` pixels and the player's scale `user` (1 = the fit).
float ui_scale(glm::vec2 px, float user = 1.0f);

enum class Corner { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT };

struct Group {
  const char* id;    // "plate", "pause_speed", "hero_spells", "bonus_gold"
  const char* name;  // as the level check names it
  Corner corner;
  glm::vec2 inset;  // logical pixels from the corner's two edges to the group's nearest corner
  glm::vec2 size;   // logical pixels, room for its widest content
};
enum GroupId { PLATE, PAUSE_SPEED, HERO_SPELLS, BONUS_GOLD, GROUP_COUNT };
const std::array<Group, GROUP_COUNT>& groups();

// A rectangle; on the canvas x grows right and y down, on the field (map pixels) x grows right and y up.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool contains(glm::vec2 p, float pad = 0.0f) const {
    return p.x > x0 - pad && p.x < x1 + pad && p.y > y0 - pad && p.y < y1 + pad;
  }
};

// The group's rectangle on a logical canvas of `canvas` pixels.
Box on_canvas(const Group& g, glm::vec2 canvas);

// Screen shapes the levels are laid out for (landscape, the interface at the player's scale 1).
struct Shape {
  const char* name;  // "16:9"
  glm::vec2 px;
};
const std::array<Shape, 3>& shapes();

// The map pixels seen at a landscape screen shape (the camera's fit: 768 map pixels high, centred on the
// look-at point), and the map point under a screen pixel.
Box field_view(glm::vec2 px);
glm::vec2 screen_to_map(glm::vec2 screen_px, glm::vec2 px);
// The part of the field (map pixels) under group g at screen shape px.
Box on_field(const Group& g, glm::vec2 px);

}  // namespace pw::hud
