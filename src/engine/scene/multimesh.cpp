/*
 * Edits the per-instance transforms and colours of a repeated mesh, bumping the version on each
 * accepted edit, and merges the mesh's bounds over its instances.
 */
#include "engine/scene/multimesh.h"

namespace pw {

void MultiMesh::set_instance_count(int n) {
  n = std::max(n, 0);
  transforms.resize(n, glm::mat4(1.0f));
  colors.resize(n, glm::vec4(1.0f));
  changed();
}

void MultiMesh::set_instance_transform(int i, const glm::mat4& m) {
  if (i < 0 || i >= (int)transforms.size()) return;
  transforms[i] = m;
  changed();
}

void MultiMesh::set_instance_color(int i, const glm::vec4& c) {
  if (i < 0) return;
  // The vectors can be edited directly, so colours are matched to the transform count before the
  // index is checked again.
  if ((int)colors.size() <= i) colors.resize(transforms.size(), glm::vec4(1.0f));
  if (i >= (int)colors.size()) return;
  colors[i] = c;
  changed();
}

Aabb MultiMesh::get_aabb() const {
  Aabb out;
  if (!mesh) return out;
  const Aabb& b = mesh->get_aabb();
  for (auto& t : transforms) out.merge(b.transformed(t));
  return out;
}

}  // namespace pw
