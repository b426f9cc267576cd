#pragma once
// Axis-aligned box: corner `position` and `size`; an empty box has no extent and merges as nothing.
#include <glm/glm.hpp>

namespace pw {

struct Aabb {
  glm::vec3 position{0.0f};
  glm::vec3 size{0.0f};
  bool empty = true;

  Aabb() = default;
  Aabb(const glm::vec3& pos, const glm::vec3& sz) : position(pos), size(sz), empty(false) {}

  glm::vec3 end() const { return position + size; }
  glm::vec3 center() const { return position + size * 0.5f; }
  void expand(const glm::vec3& p);
  void merge(const Aabb& o);
  // The axis-aligned box around this box transformed by m.
  Aabb transformed(const glm::mat4& m) const;
};

}  // namespace pw
