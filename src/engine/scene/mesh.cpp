/*
 * Keeps bounds and version in step with vertex data. Adding a surface only grows the mesh box,
 * while commit rebuilds it from empty, so it can shrink after edits.
 */
#include "engine/scene/mesh.h"

namespace pw {

static Aabb surface_bounds(const Surface& s) {
  Aabb b;
  for (auto& p : s.positions) b.expand(p);
  return b;
}

int Mesh::add_surface(Surface s) {
  s.aabb = surface_bounds(s);
  _aabb.merge(s.aabb);
  surfaces.push_back(std::move(s));
  version++;
  return (int)surfaces.size() - 1;
}

void Mesh::commit() {
  _aabb = Aabb();
  for (auto& s : surfaces) {
    s.aabb = surface_bounds(s);
    _aabb.merge(s.aabb);
  }
  version++;
}

bool Mesh::skinned() const {
  for (auto& s : surfaces)
    if (s.skinned()) return true;
  return false;
}

}  // namespace pw
