/*
 * Keeps one list of suns and one of environments, which nodes join on entering the tree and leave
 * on exit or destruction. A lookup returns the earliest sun that is visible, but the latest
 * environment.
 */
#include "engine/scene/light.h"

#include <algorithm>
#include <vector>

namespace pw {

namespace {
std::vector<Ref<DirectionalLight3D>> g_suns;
std::vector<Ref<Environment3D>> g_envs;

template <class T>
void drop(std::vector<Ref<T>>& v, T* n) {
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Ref<T>& r) { return !r || r.get() == n; }), v.end());
}
}  // namespace

DirectionalLight3D::~DirectionalLight3D() { drop(g_suns, this); }

Vec3 DirectionalLight3D::direction() const {
  Mat4 m = global_transform();
  // The third column is the node's z axis in world space, still carrying scale, hence the division
  // below. A zero scale gives straight down.
  Vec3 d = -Vec3(m[2]);
  float l = glm::length(d);
  return l > 1e-8f ? d / l : Vec3(0, -1, 0);
}

DirectionalLight3D* DirectionalLight3D::first() {
  for (auto& r : g_suns)
    if (r && r->visible) return r.get();
  return nullptr;
}

void DirectionalLight3D::enter_tree() { g_suns.push_back(Ref<DirectionalLight3D>(this)); }
void DirectionalLight3D::exit_tree() { drop(g_suns, this); }

Environment3D::~Environment3D() { drop(g_envs, this); }

Environment3D* Environment3D::current() {
  for (auto it = g_envs.rbegin(); it != g_envs.rend(); ++it)
    if (*it) return it->get();
  return nullptr;
}

void Environment3D::enter_tree() { g_envs.push_back(Ref<Environment3D>(this)); }
void Environment3D::exit_tree() { drop(g_envs, this); }

}  // namespace pw
