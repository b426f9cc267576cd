/*
 * Draws a flat box in one pass, shadow first so that the box covers it.
 */
#include "engine/ui/style_box.h"

#include <algorithm>

namespace pw {

void StyleBoxFlat::draw(Canvas2D& c, const Rect2& r, const glm::vec4& mod) const {
  if (empty) return;
  // At most half the shorter side: 20 on a 60 by 24 box becomes 12.
  float rad = std::min(corner_radius, std::min(r.w, r.h) * 0.5f);
  if (shadow_color.a > 0.0f && shadow_size > 0.0f) {
    glm::vec4 sc = shadow_color;
    sc.a *= mod.a;
    c.shadow({r.x + shadow_offset.x, r.y + shadow_offset.y, r.w, r.h}, rad, shadow_size, sc);
  }
  glm::vec4 bg = bg_color * mod, bc = border_color * mod;
  c.rounded_rect(r, bg, rad, border_width, bc, anti_aliasing ? 1.0f : 0.0f);
}

}  // namespace pw
