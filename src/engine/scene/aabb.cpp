/*
 * Grows, joins and transforms axis-aligned boxes, all by way of expand, whose first point turns an
 * empty box into one of zero size.
 */
#include "engine/scene/aabb.h"

#include <algorithm>

namespace pw {

void Aabb::expand(const glm::vec3& p) {
  if (empty) {
    position = p;
    size = glm::vec3(0.0f);
    empty = false;
    return;
  }
  // The far corner is taken before position changes, since end() depends on it.
  glm::vec3 lo = glm::min(position, p), hi = glm::max(end(), p);
  position = lo;
  size = hi - lo;
}

void Aabb::merge(const Aabb& o) {
  if (o.empty) return;
  expand(o.position);
  expand(o.end());
}

Aabb Aabb::transformed(const glm::mat4& m) const {
  if (empty) return Aabb();
  Aabb out;
  for (int i = 0; i < 8; i++) {
    // The bits of i choose the corner: i = 5 takes far x, near y and far z.
    glm::vec3 c(i & 1 ? end().x : position.x, i & 2 ? end().y : position.y, i & 4 ? end().z : position.z);
    out.expand(glm::vec3(m * glm::vec4(c, 1.0f)));
  }
  return out;
}

}  // namespace pw
