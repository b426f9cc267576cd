/*
 * Finds a subtree's bounds by walking it depth first, carrying the accumulated transform down and
 * merging each visual instance's transformed box into one result.
 */
#include "engine/scene/visual_instance.h"

namespace pw {

static void collect(const Node* n, const glm::mat4& xf, Aabb& out) {
  glm::mat4 m = xf;
  if (auto* n3 = dynamic_cast<const Node3D*>(n)) m = xf * n3->transform();
  if (auto* vi = dynamic_cast<const VisualInstance3D*>(n)) out.merge(vi->get_aabb().transformed(m));
  for (auto& c : n->children()) collect(c.get(), m, out);
}

Aabb tree_aabb(const Node* root) {
  Aabb out;
  // A null root gives a default-constructed box.
  if (!root) return out;
  if (auto* vi = dynamic_cast<const VisualInstance3D*>(root)) out.merge(vi->get_aabb());
  for (auto& c : root->children()) collect(c.get(), glm::mat4(1.0f), out);
  return out;
}

}  // namespace pw
