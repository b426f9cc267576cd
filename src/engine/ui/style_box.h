#pragma once
// A flat box: background, round corners, border, drop shadow and content margins.
#include <glm/glm.hpp>

#include "engine/render/canvas2d.h"

namespace pw {

struct StyleBoxFlat {
  glm::vec4 bg_color{0.2f, 0.2f, 0.2f, 1.0f};
  float corner_radius = 0.0f;
  float border_width = 0.0f;
  glm::vec4 border_color{0.8f, 0.8f, 0.8f, 1.0f};
  glm::vec4 shadow_color{0.0f, 0.0f, 0.0f, 0.0f};
  float shadow_size = 0.0f;
  glm::vec2 shadow_offset{0.0f};
  bool anti_aliasing = true;
  // Content margins left, top, right, bottom.
  glm::vec4 margin{0.0f};
  bool empty = false;  // draws nothing (a focus style that shows no frame)

  void set_margins(float l, float t, float r, float b) { margin = {l, t, r, b}; }
  void set_margin_all(float m) { margin = glm::vec4(m); }
  // `mod` multiplies every colour (fades and tints of the control drawing it).
  void draw(Canvas2D& c, const Rect2& r, const glm::vec4& mod = glm::vec4(1.0f)) const;
};

}  // namespace pw
