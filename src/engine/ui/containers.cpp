/*
 * Measures and places the children of rows, columns, panels, centring boxes and margin boxes. In
 * each container _minimum_size works out what the visible children need, and _layout sets their
 * position and size in the container's own coordinates. _layout reads the container's size, so
 * that must be set first. A child can end up larger than the space offered, because set_size never
 * goes below its combined minimum.
 */
#include "engine/ui/containers.h"

#include <algorithm>

namespace pw {

glm::vec2 BoxContainer::_minimum_size() const {
  glm::vec2 m(0.0f);
  int n = 0;
  for_each_child_control(*this, [&](Control& c) {
    glm::vec2 s = c.get_combined_minimum_size();
    if (vertical) {
      m.y += s.y;
      m.x = std::max(m.x, s.x);
    } else {
      m.x += s.x;
      m.y = std::max(m.y, s.y);
    }
    n++;
  });
  // Gaps lie only between children: three of length 20 with separation 8 need 76. Without the
  // check an empty box would subtract a gap.
  if (n > 1) (vertical ? m.y : m.x) += separation * (n - 1);
  return m;
}

void BoxContainer::_layout() {
  int axis = vertical ? 1 : 0, cross = 1 - axis;
  float total = 0, expand = 0;
  int n = 0;
  for_each_child_control(*this, [&](Control& c) {
    total += c.get_combined_minimum_size()[axis];
    if ((vertical ? c.size_flags_v : c.size_flags_h) & EXPAND) expand += 1;
    n++;
  });
  if (n == 0) return;
  total += separation * (n - 1);
  float extra = std::max(0.0f, size[axis] - total);
  float pos = 0;
  // Expanding children use up all the extra, so alignment matters only when there are none.
  if (expand == 0) {
    if (alignment == Align::CENTER)
      pos = extra * 0.5f;
    else if (alignment == Align::END)
      pos = extra;
  }
  for_each_child_control(*this, [&](Control& c) {
    glm::vec2 mn = c.get_combined_minimum_size();
    float len = mn[axis];
    // Equal shares on top of each minimum: size 200, minimums 40 and 60 and separation 8 leave 92,
    // so two expanding children get 86 and 106.
    if ((vertical ? c.size_flags_v : c.size_flags_h) & EXPAND) len += extra / expand;
    int cf = vertical ? c.size_flags_h : c.size_flags_v;
    float clen = size[cross], cpos = 0;
    // Centring wins if both shrink flags are set; with neither, the child fills the cross axis.
    if (cf & (SHRINK_CENTER | SHRINK_END)) {
      clen = mn[cross];
      cpos = (cf & SHRINK_CENTER) ? (size[cross] - clen) * 0.5f : size[cross] - clen;
    }
    glm::vec2 p, s;
    p[axis] = pos;
    p[cross] = cpos;
    s[axis] = len;
    s[cross] = clen;
    c.position = p;
    c.set_size(s);
    pos += len + separation;
  });
}

glm::vec2 PanelContainer::_minimum_size() const {
  glm::vec2 m(0.0f);
  for_each_child_control(*this, [&](Control& c) { m = glm::max(m, c.get_combined_minimum_size()); });
  return m + glm::vec2(style->margin.x + style->margin.z, style->margin.y + style->margin.w);
}

void PanelContainer::_layout() {
  glm::vec2 p(style->margin.x, style->margin.y);
  glm::vec2 s = size - glm::vec2(style->margin.x + style->margin.z, style->margin.y + style->margin.w);
  for_each_child_control(*this, [&](Control& c) {
    c.position = p;
    c.set_size(glm::max(s, glm::vec2(0.0f)));
  });
}

void PanelContainer::_draw(Canvas2D& c, const glm::vec4& mod) { style->draw(c, {0, 0, size.x, size.y}, mod); }

glm::vec2 CenterContainer::_minimum_size() const {
  glm::vec2 m(0.0f);
  for_each_child_control(*this, [&](Control& c) { m = glm::max(m, c.get_combined_minimum_size()); });
  return m;
}

void CenterContainer::_layout() {
  for_each_child_control(*this, [&](Control& c) {
    glm::vec2 s = c.get_combined_minimum_size();
    // Whole logical pixels; a child larger than the container gets a negative offset and overhangs
    // both sides.
    c.position = glm::floor((size - s) * 0.5f);
    c.set_size(s);
  });
}

glm::vec2 MarginContainer::_minimum_size() const {
  glm::vec2 m(0.0f);
  for_each_child_control(*this, [&](Control& c) { m = glm::max(m, c.get_combined_minimum_size()); });
  return m + glm::vec2(margin.x + margin.z, margin.y + margin.w);
}

void MarginContainer::_layout() {
  for_each_child_control(*this, [&](Control& c) {
    c.position = glm::vec2(margin.x, margin.y);
    c.set_size(glm::max(size - glm::vec2(margin.x + margin.z, margin.y + margin.w), glm::vec2(0.0f)));
  });
}

}  // namespace pw
